/*
 * Applies a fixed table of operation and element pairs to one generated picture and saves each
 * result as a PNG, followed by a panel of them all. Each pass of the loop parses the step's names,
 * chooses a kernel, computes the result once for saving and then times separate runs, so that file
 * writing stays out of the measurement. The results are kept until the panel is composed, because
 * its tiles only point at them.
 */
#include "demo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <system_error>

#include "demo_picture.h"
#include "error.h"
#include "image_files.h"
#include "morphology.h"
#include "output_file.h"
#include "panel.h"
#include "png_format.h"
#include "structuring_element.h"

namespace morphop {
namespace {

constexpr int kTimedRuns = 5;
constexpr int kPanelColumns = 3;
constexpr int kPanelShrink = 4;

struct Step {
  const char* operation;
  const char* element;
};

// The 3-by-3 element runs on the ones33 kernel, the disk on the twod one.
constexpr Step kSteps[] = {
    {"dilate", "ones33"}, {"erode", "ones33"}, {"open", "ones33"}, {"close", "ones33"},
    {"dilate", "disk:3"}, {"erode", "disk:3"}, {"open", "disk:3"}, {"close", "disk:3"},
};

// Drops the colon from the element's name: "dilate" with "disk:3" gives dilate-disk3.png.
std::string file_name(const Step& step) {
  std::string name = std::string(step.operation) + "-" + step.element + ".png";
  name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
  return name;
}

// Pads the path to 40 characters so that the descriptions line up; a longer path still gets one
// space.
void print_line(std::ostream& out, const std::string& path, const std::string& what) {
  out << "wrote " << path << std::string(path.size() < 40 ? 40 - path.size() : 1, ' ') << what
      << "\n";
}

}  // namespace

void run_demo(const std::string& folder, std::ostream& out) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that already exists sets no error, so the demo can be run again into the same place.
  if (error) throw Error("cannot create " + folder + ": " + error.message());
  const std::string prefix = folder + "/";

  const Image picture = demo_picture();
  write_image(prefix + "input.png", picture);
  print_line(out, prefix + "input.png", "the built-in picture, 1024 x 1024");

  std::list<Image> results;  // stable addresses for the panel's tiles
  std::vector<PanelTile> tiles = {{"input", &picture}};
  for (const Step& step : kSteps) {
    const Operation operation = parse_operation(step.operation);
    const StructuringElement se = parse_structuring_element(step.element, 2);
    const Kernel kernel = choose_kernel(Kernel::kAuto, picture.size, se);
    results.push_back({picture.size, apply(operation, kernel, picture, se), {}});
    // One iteration per run; with five runs the median is the third smallest time, so a single
    // slow run does not shift it much.
    const double seconds = median_seconds(operation, kernel, picture, se, 1, kTimedRuns);
    const std::string path = prefix + file_name(step);
    write_image(path, results.back());
    char timing[96];
    std::snprintf(timing, sizeof timing, "%-6s %-6s %6s kernel %8.3f ms", step.operation,
                  step.element, kernel_name(kernel), seconds * 1e3);
    print_line(out, path, timing);
    tiles.push_back({std::string(step.operation) + " " + step.element, &results.back()});
  }

  const Canvas panel = compose_panel(tiles, kPanelColumns, kPanelShrink);
  write_file_atomically(prefix + "panel.png",
                        encode_gray_png(panel.pixels, static_cast<std::uint32_t>(panel.width),
                                        static_cast<std::uint32_t>(panel.height)));
  print_line(out, prefix + "panel.png", "all of them side by side, shrunk 4 times");
  out << "times: median of " << kTimedRuns << " runs of the library calls alone\n";
}

}  // namespace morphop
