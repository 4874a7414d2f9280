// morphop run as a user runs it: results equal the brute-force reference,
// the output keeps the input's shape and style, and bad input ends with one
// line on standard error, exit status 2 and no file written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "image_files.h"
#include "morphology.h"
#include "reference.h"
#include "structuring_element.h"

namespace {

namespace fs = std::filesystem;
using morphop::Bytes;
using morphop::Image;
using morphop::Sizes;

// What one run left behind. Status is the exit status, or -1 if the program did not exit by
// itself, as after a signal; 127 means that the child could not be set up or started. The last
// field is the peak memory of that child, in KiB as Linux reports it.
struct Outcome {
  int status;
  std::string out;
  std::string err;
  long max_resident_kib;
};

// Reads in binary, since standard output may carry an image. A file that cannot be opened gives an
// empty string, not an error.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, inside the build tree.
fs::path fresh_folder() {
  // Takes the folder's name from the running test, so this must be called inside a test body. Test
  // names must differ, or one test would delete the folder of another. Leftovers of an earlier run
  // are removed first.
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::path(MORPHOP_TEST_DIR) / info->name();
  fs::remove_all(folder);
  fs::create_directories(folder / "files");
  return folder;
}

// The path may be passed to morphop, which starts in another folder, so MORPHOP_FIXTURES has to be
// an absolute path.
fs::path fixture(const char* name) {
  return fs::path(MORPHOP_FIXTURES) / name;
}

// How the child runs beyond its arguments.
struct RunOptions {
  // Reading /dev/null ends at once, so a run that reads standard input by mistake sees an empty
  // file and does not wait for a terminal.
  fs::path standard_input = "/dev/null";
  rlim_t address_space = RLIM_INFINITY;
  bool as_nobody = false;  // when the tests run as root, which open() never refuses
};

// Runs morphop in `folder`/files; its output streams go beside that folder.
Outcome run_morphop(const fs::path& folder, const std::vector<std::string>& args,
                    const RunOptions& options = {}) {
  // Both files lie outside `files`, so comparing the contents of that folder before and after a
  // run does not see them.
  const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
  // Built before fork: the child only calls functions that are safe there.
  std::vector<char*> argv{const_cast<char*>(MORPHOP_PATH)};
  // The pointers refer to the caller's strings, which outlive the call. execv takes pointers to
  // non-const characters but does not change them, hence the casts, and it needs the null pointer
  // at the end.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const fs::path files = folder / "files";
  // Without root there is nothing to give up and the child keeps the user it has.
  const bool drop_root = options.as_nobody && geteuid() == 0;
  // Soft and hard limit are the same, so the child cannot raise its limit again. It is set in the
  // child alone and leaves the tests' own process as it was.
  const rlimit address_space{options.address_space, options.address_space};
  const pid_t pid = fork();
  if (pid == 0) {
    // The streams are opened before the folder changes and before root is given up. Their paths
    // may thus be relative to the tests' folder, and the unprivileged user needs no right to
    // create files there.
    const int in_fd = open(options.standard_input.c_str(), O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(files.c_str()) != 0 ||
        setrlimit(RLIMIT_AS, &address_space) != 0)
      _exit(127);
    // The group goes first: once the user is no longer root, the process may not change its group
    // any more.
    if (drop_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(127);
    execv(MORPHOP_PATH, argv.data());
    // Reached only if execv failed, since it does not return otherwise. _exit ends the child
    // without running the exit handlers or flushing the stream buffers it copied from the tests.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child. The total over children that getrusage offers would
  // keep the peak of the largest earlier run.
  wait4(pid, &status, 0, &usage);
  // The streams are read after the child has ended, so they are complete.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err),
          usage.ru_maxrss};
}

// Every entry of `folder` with the contents of its files.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Subfolders are not entered: a comparison notices that one appears or vanishes, but not a
  // change inside it. Links are followed, so a link to a file shows the contents of its target.
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename()] = entry.is_directory() ? "(folder)" : read_text(entry.path());
  return files;
}

// The elements are 0 or 1, drawn in storage order, and the style stays at its defaults. The same
// generator state gives the same image, so the order of calls in a test matters.
Image random_image(Sizes size, double density, std::mt19937& rng) {
  Image image;
  image.size = std::move(size);
  std::bernoulli_distribution is_true(density);
  for (std::uint64_t i = 0; i < reference::element_count(image.size); ++i)
    image.data.push_back(is_true(rng));
  return image;
}

// Composes the reference's dilation and erosion as morphop composes the
// library's: open erodes `iterations` times, then dilates as many times.
Bytes reference_result(const std::string& operation, const Image& image,
                       const morphop::StructuringElement& se, int iterations = 1) {
  // Feeds each result into the next step. The data is taken by value, so the caller's image stays
  // as it was for the next operation.
  const auto repeat = [&](Bytes data, bool dilate) {
    for (int i = 0; i < iterations; ++i) {
      data = dilate ? reference::dilate(data, image.size, se.mask, se.size)
                    : reference::erode(data, image.size, se.mask, se.size);
    }
    return data;
  };
  if (operation == "dilate") return repeat(image.data, true);
  if (operation == "erode") return repeat(image.data, false);
  if (operation == "open") return repeat(repeat(image.data, false), true);
  // Whatever is not one of the three names above counts as close: first the dilations, then the
  // erosions.
  return repeat(repeat(image.data, true), false);
}

// Runs the four operations with a built-in element of fixed size, two parsed shapes and a mask
// read from a file, through the kernels listed for each. The kernels must agree with the one
// expected result, so it is computed once per operation.
TEST(Morphop, TwoDimensionalResultsMatchTheReferenceOnEveryKernel) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(11);
  const Image image = random_image({37, 53}, 0.4, rng);
  morphop::write_image(files / "in.pbm", image);
  // Drawn after the image from the same generator. An asymmetric mask tells dilation's reflected
  // neighbors from erosion's, and an even side shows where the center is placed.
  const Image mask = random_image({3, 4}, 0.6, rng);  // asymmetric, even columns
  morphop::write_image(files / "mask.pgm", mask);

  const struct {
    const char* se;
    // ones33 is listed for its own element alone; with another element morphop refuses that
    // kernel, which the test of bad input covers.
    std::vector<const char*> kernels;
  } kElements[] = {
      {"ones33", {"auto", "nd", "twod", "ones33"}},
      {"disk:2", {"auto", "nd", "twod"}},
      {"rect:2x5", {"auto", "nd", "twod"}},
      {"file:mask.pgm", {"auto", "nd", "twod"}},
  };
  for (const auto& e : kElements) {
    const std::string se_text = e.se;
    // morphop reads mask.pgm from its own folder; the test has it in memory.
    const morphop::StructuringElement se = se_text.rfind("file:", 0) == 0
                                               ? morphop::StructuringElement{mask.size, mask.data}
                                               : morphop::parse_structuring_element(se_text, 2);
    for (const char* operation : {"dilate", "erode", "open", "close"}) {
      const Bytes expected = reference_result(operation, image, se);
      for (const char* kernel : e.kernels) {
        SCOPED_TRACE(std::string(operation) + " --se " + se_text + " --kernel " + kernel);
        const Outcome run = run_morphop(
            folder, {operation, "in.pbm", "out.npy", "--se", se_text, "--kernel", kernel});
        // Stops the test here, because out.npy is reused: after a failed run the file of the run
        // before would be read and compared.
        ASSERT_EQ(run.status, 0) << run.err;
        const Image out = morphop::read_image(files / "out.npy");
        EXPECT_EQ(out.size, image.size);
        EXPECT_EQ(out.data, expected);
      }
    }
  }
}

TEST(Morphop, VolumesKeepTheirShapeAndOrder) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(12);
  // Three different extents, so that exchanged axes change the shape and do not pass unnoticed.
  Image volume = random_image({9, 8, 7}, 0.5, rng);
  // Set before writing, so that the input file is in Fortran order and the output can be checked
  // for keeping it.
  volume.style.fortran_order = true;
  morphop::write_image(files / "in.npy", volume);
  for (const char* se_text : {"ball:1", "cross:3", "ones33"}) {
    const morphop::StructuringElement se = morphop::parse_structuring_element(se_text, 3);
    for (const char* operation : {"dilate", "erode", "open", "close"}) {
      SCOPED_TRACE(std::string(operation) + " --se " + se_text);
      const Outcome run = run_morphop(folder, {operation, "in.npy", "out.npy", "--se", se_text});
      ASSERT_EQ(run.status, 0) << run.err;
      const Image out = morphop::read_image(files / "out.npy");
      EXPECT_EQ(out.size, volume.size);
      EXPECT_TRUE(out.style.fortran_order);
      EXPECT_EQ(out.data, reference_result(operation, volume, se));
    }
  }
}

// Covers one to four iterations with elements of different kinds, and compares each run with the
// reference repeated as often.
TEST(Morphop, IterationsRepeatEachOperation) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(18);
  const Image image = random_image({41, 29}, 0.45, rng);
  morphop::write_image(files / "in.pbm", image);
  const struct {
    const char* se;
    int iterations;
  } kCases[] = {
      {"ones33", 1},  // the kernel of its own
      {"ones33", 2},
      {"disk:1", 3},  // twod
      {"cross:3", 4},
  };
  for (const auto& c : kCases) {
    const morphop::StructuringElement se = morphop::parse_structuring_element(c.se, 2);
    for (const char* operation : {"dilate", "erode", "open", "close"}) {
      const std::string iterations = std::to_string(c.iterations);
      SCOPED_TRACE(std::string(operation) + " --se " + c.se + " --iterations " + iterations);
      const Outcome run = run_morphop(
          folder, {operation, "in.pbm", "out.npy", "--se", c.se, "--iterations", iterations});
      ASSERT_EQ(run.status, 0) << run.err;
      // The order of the steps matters for open and close. Three iterations of open are three
      // erosions and then three dilations; repeating the whole opening would change nothing after
      // the first time and give another image.
      EXPECT_EQ(morphop::read_image(files / "out.npy").data,
                reference_result(operation, image, se, c.iterations));
    }
  }
}

// "-" reads standard input and writes standard output in the format --format names.
TEST(Morphop, DashIsStandardInputOrOutput) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(19);
  Image image = random_image({12, 17}, 0.5, rng);
  morphop::write_image(files / "in.pbm", image);
  // Fortran order is set after the PBM is written, so it affects the NPY file alone. Both files
  // hold the same elements, which is why one expected result serves the cases.
  image.style.fortran_order = true;
  morphop::write_image(files / "in.npy", image);
  const Bytes expected =
      reference_result("close", image, morphop::parse_structuring_element("disk:2", 2));
  const struct {
    std::vector<std::string> args;
    // Null if the input is a named file; the child then reads /dev/null.
    const char* standard_input;
    morphop::FileFormat written;  // standard output holds the result in this format
  } kCases[] = {
      {{"-", "out.npy", "--format", "pbm"}, "in.pbm", morphop::FileFormat::kNpy},
      {{"in.pbm", "-", "--format=png"}, nullptr, morphop::FileFormat::kPng},
      {{"-", "-", "--format", "npy"}, "in.npy", morphop::FileFormat::kNpy},
      {{"-", "-", "--format", "pgm"}, "in.pbm", morphop::FileFormat::kPgm},  // PBM is no PGM
  };
  for (const auto& c : kCases) {
    std::vector<std::string> args = {"close"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--se", "disk:2"});
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    RunOptions options;
    if (c.standard_input != nullptr) options.standard_input = files / c.standard_input;
    const Outcome run = run_morphop(folder, args, options);
    // This format marks the one case that must fail: the format given for '-' is believed over the
    // contents, so a PBM on standard input is refused as a PGM. The message names standard input
    // in place of a file.
    if (c.written == morphop::FileFormat::kPgm) {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, "morphop: standard input: PGM file: not P2 or P5\n");
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    // The result is decoded from the captured bytes if it went to standard output, and read from
    // the named file otherwise.
    const Image out = c.args[1] == "-"
                          ? morphop::decode_image(c.written, Bytes(run.out.begin(), run.out.end()))
                          : morphop::read_image(files / c.args[1]);
    EXPECT_EQ(out.size, image.size);
    EXPECT_EQ(out.data, expected);
    // Keeps a later case from reading this result. Removing a file that is not there is no error,
    // as after the cases that write to standard output.
    fs::remove(files / "out.npy");
  }
}

// A multi-page TIFF is a volume; written back it has one page per plane,
// 1-bit or, with --tiff-8bit, 8-bit.
TEST(Morphop, TiffPagesAreProcessedAsAVolume) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  // The fixture is read through morphop's own reader, so the test checks the operation and the
  // writing; the size below pins the shape to 30 rows, 45 columns and 2 pages.
  const Image volume = morphop::read_image(fixture("tiff-two-pages.tif"));
  const morphop::StructuringElement se = morphop::parse_structuring_element("ball:1", 3);
  for (const char* bits : {"", "--tiff-8bit"}) {
    SCOPED_TRACE(bits);
    std::vector<std::string> args = {"open", fixture("tiff-two-pages.tif"), "out.tiff", "--se",
                                     "ball:1"};
    // The empty string stands for no option. Passed on, it would reach morphop as an argument of
    // its own.
    if (*bits) args.push_back(bits);
    const Outcome run = run_morphop(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Image out = morphop::read_image(files / "out.tiff");
    EXPECT_EQ(out.size, (Sizes{30, 45, 2}));
    // Both bit depths must read back as the same elements.
    EXPECT_EQ(out.data, reference_result("open", volume, se));
  }
}

TEST(Morphop, PlainInputGivesPlainOutputAndOptionsWork) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(13);
  Image image = random_image({20, 30}, 0.5, rng);
  // Makes write_image produce the text form of PBM, whose first line is P1; the output is checked
  // for the same start.
  image.style.plain_text = true;
  morphop::write_image(files / "in.pbm", image);
  const Bytes expected =
      reference_result("close", image, morphop::parse_structuring_element("diamond:2", 2));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--se", "diamond:2", "--threads", "1"},
        {"--se", "diamond:2", "--quiet", "--threads=3", "--time"},
        {"--se=diamond:2"}}) {
    std::vector<std::string> args = {"close", "in.pbm", "out.pbm"};
    args.insert(args.end(), options.begin(), options.end());
    SCOPED_TRACE(options.back());
    const Outcome run = run_morphop(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_text(files / "out.pbm").substr(0, 3), "P1\n");
    EXPECT_EQ(morphop::read_image(files / "out.pbm").data, expected);
    // The last option decides whether a timing line is expected, so --time has to stay at the end
    // of its list.
    const bool timed = options.back() == "--time";
    // regex_match covers the whole output, so with --time there may be nothing but this line. It
    // also pins the kernel that is chosen for diamond:2 when no --kernel is given.
    EXPECT_EQ(std::regex_match(run.out, std::regex("close with the twod kernel: median "
                                                   "[0-9]+\\.[0-9]{3} ms of [0-9]+ runs\n")),
              timed)
        << run.out;
  }
}

// Prepares inputs that are valid, damaged or too large, then runs one faulty command after another
// in the same folder. None may change it, so the cases do not depend on their order.
TEST(Morphop, BadInputFailsWithStatus2AndWritesNothing) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(14);
  morphop::write_image(files / "in.pbm", random_image({6, 9}, 0.5, rng));
  morphop::write_image(files / "volume.npy", random_image({4, 4, 4}, 0.5, rng));
  // 65536 x 65536 is exactly 2^32, the smallest count the message refuses.
  const std::string huge_npy_header =
      "{'descr': '|u1', 'fortran_order': False, 'shape': (65536, 65536), }\n";
  // The strings with a zero byte or a fixed cut are given with their lengths. The PBM of 16 x 2
  // pixels needs two bytes for each of two rows but has one byte. In the NPY file the header's
  // length follows as two bytes, low byte first; the high one is zero, so the header must stay
  // shorter than 256 bytes.
  const std::map<std::string, std::string> kBadFiles = {
      {"truncated.pbm", std::string("P4 16 2\n\x01", 9)},
      {"header.pgm", "P5 3 x 255\n"},
      {"huge.pbm", "P4 65536 65536\n"},
      {"huge.npy",
       std::string("\x93NUMPY\x01\0", 8) + char(huge_npy_header.size()) + '\0' + huge_npy_header},
      {"picture.jpg", "\xFF\xD8\xFF"},
      {"existing.pbm", "old contents"},
  };
  // The stream is a temporary, so the file is written and closed by the end of the statement,
  // before morphop runs.
  for (const auto& [name, text] : kBadFiles) std::ofstream(files / name) << text;
  // A folder where the output should go: the rename fails after the write.
  fs::create_directories(files / "taken.pbm" / "inside");

  const struct {
    std::vector<std::string> args;
    // A part of the error line that tells this failure from the others; exit status 2 alone would
    // also accept a failure for the wrong reason.
    const char* message;
  } kCases[] = {
      {{"dilate", "missing.pbm", "out.pbm"}, "cannot read missing.pbm"},
      {{"dilate", "truncated.pbm", "out.pbm"}, "truncated raster"},
      {{"dilate", "header.pgm", "out.pbm"}, "malformed height"},
      {{"dilate", "huge.pbm", "out.pbm"}, "2^32 elements or more"},
      {{"dilate", "huge.npy", "out.npy"}, "2^32 elements or more"},
      {{"dilate", "picture.jpg", "out.pbm"}, "unknown file extension"},
      {{"dilate", "in.pbm", "out.gif"}, "unknown file extension"},
      {{"dilate", "in.pbm", "out.png", "--tiff-8bit"}, "--tiff-8bit applies to TIFF outputs only"},
      {{"dilate", "in.pbm", "existing.pbm", "--se", "disk:501"}, "radius must be 0 to 500"},
      {{"dilate", "in.pbm", "out.pbm", "--se", ""}, "empty"},
      {{"dilate", "in.pbm", "out.pbm", "--se", "disk:x"}, "expected a number"},
      {{"dilate", "in.pbm", "out.pbm", "--se", "file:missing.pbm"}, "cannot read missing.pbm"},
      {{"dilate", "in.pbm", "out.pbm", "--se", "disk:1", "--kernel", "ones33"}, "--kernel ones33"},
      {{"erode", "volume.npy", "out.npy", "--kernel", "twod"}, "--kernel twod"},
      {{"erode", "volume.npy", "out.png"}, "PNG holds two-dimensional images"},
      {{"erode", "in.pbm", "no-folder/out.pbm"}, "cannot write no-folder/out.pbm"},
      {{"erode", "in.pbm", "taken.pbm"}, "cannot write taken.pbm"},
      {{"erode", "in.pbm", "out.pbm", "--kernel", "fast"}, "unknown kernel"},
      {{"erode", "in.pbm", "out.pbm", "--threads", "0"}, "--threads must be"},
      {{"erode", "in.pbm", "out.pbm", "--threads"}, "--threads needs a value"},
      {{"erode", "in.pbm", "out.pbm", "--frobnicate"}, "unknown option"},
      {{"erode", "in.pbm"}, "expected INPUT and OUTPUT"},
      {{"erode", "in.pbm", "out.pbm", "extra.pbm"}, "unexpected argument 'extra.pbm'"},
      {{"erode", "in.pbm", "out.pbm", "--se", "disk:1", "--se=disk:2"}, "--se given twice"},
      {{"erode", "in.pbm", "out.pbm", "--threads=2", "--threads", "2"}, "--threads given twice"},
      {{"erode", "in.pbm", "out.pbm", "--time", "--time"}, "--time given twice"},
      {{"--version", "extra"}, "--version takes no arguments"},
      {{"erode", "-", "out.pbm"}, "'-' needs --format"},
      {{"erode", "in.pbm", "out.pbm", "--format", "pbm"}, "--format names the format of '-'"},
      {{"erode", "in.pbm", "-", "--format", "gif"}, "unknown format 'gif'"},
      {{"erode", "in.pbm", "-", "--format", "pbm", "--time"}, "--time prints on standard output"},
      {{"erode", "in.pbm", "out.pbm", "--iterations", "0"}, "--iterations must be"},
      {{"--help", "erode", "demo"}, "--help takes at most one command"},
      {{"--help", "thin"}, "unknown operation"},
      {{"demo", "--frobnicate"}, "unknown option '--frobnicate'"},
      {{"thin", "in.pbm", "out.pbm"}, "unknown operation"},
      {{}, "no command"},
      {{"demo", "in.pbm"}, "cannot create in.pbm"},
  };
  // Taken after the whole setup. It includes existing.pbm, whose old contents have to survive a
  // command that fails over its other arguments.
  const auto before = contents(files);
  for (const auto& c : kCases) {
    std::string command;
    for (const std::string& a : c.args) command += a + " ";
    SCOPED_TRACE(command);
    const Outcome run = run_morphop(folder, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The pattern has to match the entire stream: one line with the program's name in front, and a
    // line break at the end only.
    EXPECT_TRUE(std::regex_match(run.err, std::regex("morphop: [^\n]+\n"))) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Also finds a temporary file left beside the output, as after the case whose rename fails.
    EXPECT_EQ(contents(files), before) << "files changed or left behind";
  }
}

// Files of a few bytes whose header claims gigabytes: refused as soon as the
// data runs out, having allocated only what the data held.
TEST(Morphop, SmallFilesClaimingHugeImagesFailWithoutTheirMemory) {
  const fs::path folder = fresh_folder();
  const struct {
    const char* file;
    const char* message;
  } kCases[] = {
      {"claims-16384x16384-rgb16.png", "Not enough image data"},
      {"claims-65536x32768.pgm", "truncated raster"},
      {"claims-65536x32768.pbm", "truncated raster"},
  };
  // 256 MiB, far below what the headers claim: 65536 x 32768 pixels at one byte each are 2 GiB.
  // That count is exactly 2^31, which the default pixel limit still admits, so the refusal has to
  // come from the missing data.
  constexpr long kMaxResidentKib = 256 * 1024;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    const Outcome run = run_morphop(folder, {"dilate", fixture(c.file), "out.npy"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_LT(run.max_resident_kib, kMaxResidentKib);
  }
}

TEST(Morphop, MaxPixelsLimitsTheInputBeforeItIsRead) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(15);
  morphop::write_image(files / "in.pbm", random_image({10, 12}, 0.5, rng));
  // 65536 x 32769 is 2147549184, one row of 65536 above the default limit of 2147483648 and still
  // below 2^32. There is no raster, so a reader that went on to the data would report a truncated
  // file instead.
  std::ofstream(files / "default-limit.pbm") << "P4 65536 32769\n";
  const struct {
    std::vector<std::string> args;
    int status;
    // Empty for the run that succeeds; an empty string is found in whatever the run printed, so
    // the check then passes by itself.
    const char* message;
  } kCases[] = {
      {{"dilate", "in.pbm", "out.pbm", "--max-pixels", "120"}, 0, ""},
      {{"dilate", "in.pbm", "out.pbm", "--max-pixels=119"},
       2,
       "in.pbm: PBM file: 10 x 12 is 120 pixels, more than the limit of 119 (see --max-pixels)\n"},
      {{"dilate", "default-limit.pbm", "out.pbm"}, 2, "more than the limit of 2147483648"},
      {{"dilate", "in.pbm", "out.pbm", "--max-pixels", "0"}, 2, "--max-pixels must be"},
      {{"dilate", "in.pbm", "out.pbm", "--max-pixels", "4294967296"}, 2, "--max-pixels must be"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = run_morphop(folder, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The limit is inclusive: 120 pixels pass with a limit of 120 and fail with 119. The output is
    // removed after each case, so its presence tells about this run alone.
    EXPECT_EQ(fs::exists(files / "out.pbm"), c.status == 0);
    fs::remove(files / "out.pbm");
  }
}

// The sanitizers reserve more address space than any limit below allows, and
// AddressSanitizer ends the process on a failed allocation instead of throwing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(Morphop, OutOfMemoryExitsWithStatus2) {
  // GTEST_SKIP returns from the test, so nothing below runs under a sanitizer.
  if (kSanitized)
    GTEST_SKIP() << "needs an address space limit, which the sanitizers cannot run under";
  const fs::path folder = fresh_folder();
  // 16384 by 16384 pixels need 256 MiB of elements; the limit leaves less.
  const Outcome run = run_morphop(folder, {"dilate", fixture("black-16384x16384.png"), "out.png"},
                                  {.address_space = rlim_t{192} << 20});
  EXPECT_EQ(run.status, 2);
  // The whole text is compared. A child that failed before starting morphop would have exited with
  // 127 and printed nothing.
  EXPECT_EQ(run.err, "morphop: out of memory (see --max-pixels)\n");
  EXPECT_FALSE(fs::exists(folder / "files" / "out.png"));
}

// The output replaces no input, however it is named; a link is written
// through; long names work.
TEST(Morphop, OutputsAreWrittenAsOpenWouldWriteThem) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(16);
  const Image image = random_image({6, 7}, 0.5, rng);
  morphop::write_image(files / "in.pbm", image);
  // The input's exact bytes, compared after each case, because a refused output may not have
  // touched the file either.
  const std::string input = read_text(files / "in.pbm");
  // The target of a symbolic link is resolved from the link's own folder, so it is given without
  // `files`. The hard link is a second name for the same file, which comparing paths could not
  // reveal.
  fs::create_symlink("in.pbm", files / "link-to-in.pbm");
  fs::create_hard_link(files / "in.pbm", files / "hard-link-to-in.pbm");
  fs::create_directories(files / "real");
  fs::create_symlink("real/target.pbm", files / "link.pbm");
  std::ofstream(files / "real" / "target.pbm") << "old";
  morphop::write_image(files / "mask.pbm", image);
  // 251 + 4 makes 255 bytes, the longest file name common file systems take. A temporary name made
  // by lengthening it would be refused. The table below keeps a pointer into this string, so it
  // must outlive the table.
  const std::string long_name = std::string(251, 'n') + ".pbm";
  const Bytes expected =
      reference_result("dilate", image, morphop::parse_structuring_element("ones33", 2));

  const struct {
    std::vector<std::string> args;
    const char* message;  // empty: succeeds
    // Null if the run must be refused. For the link this is the target, since the result has to
    // arrive there.
    const char* written;  // the file that then holds the result
  } kCases[] = {
      {{"dilate", "in.pbm", "in.pbm"}, "output in.pbm is the input file in.pbm", nullptr},
      {{"dilate", "in.pbm", "./in.pbm"}, "is the input file", nullptr},
      {{"dilate", "in.pbm", "link-to-in.pbm"}, "is the input file", nullptr},
      {{"dilate", "in.pbm", "hard-link-to-in.pbm"}, "is the input file", nullptr},
      {{"dilate", "in.pbm", "out.pbm", "--se", "file:in.pbm"}, "", "out.pbm"},
      {{"dilate", "in.pbm", "mask.pbm", "--se", "file:mask.pbm"},
       "output mask.pbm is the input file mask.pbm",
       nullptr},
      {{"dilate", "in.pbm", "link.pbm"}, "", "real/target.pbm"},
      {{"dilate", "in.pbm", long_name}, "", long_name.c_str()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[2]);
    // Taken anew for each case, because the successful ones add or change files.
    const auto before = contents(files);
    const Outcome run = run_morphop(folder, c.args);
    EXPECT_EQ(read_text(files / "in.pbm"), input);
    // Renaming a finished file onto the link's own name would replace the link by a regular file.
    EXPECT_TRUE(fs::is_symlink(files / "link.pbm"));
    if (c.written == nullptr) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(contents(files), before) << "files changed or left behind";
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    // Three arguments mean the default element, which `expected` was computed with. The run that
    // takes in.pbm as its element too is checked for success only: one file may serve as both
    // inputs.
    if (c.args.size() == 3) {
      EXPECT_EQ(morphop::read_image(files / c.written).data, expected);
    }
  }
}

// open() refuses a file without write permission to everyone but root, so
// a run as root drops to the unprivileged user nobody for this case.
TEST(Morphop, AnOutputThatMayNotBeWrittenIsRefused) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  // Lets the user nobody create files here. The refusal then comes from the output file's own
  // permissions and not from the folder's.
  fs::permissions(files, fs::perms::all);
  std::mt19937 rng(20);
  morphop::write_image(files / "in.pbm", random_image({6, 7}, 0.5, rng));
  std::ofstream(files / "read-only.pbm") << "old";
  fs::permissions(files / "read-only.pbm",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A trial run: if nobody cannot enter the folder or start the program, the child exits with 127
  // and the real case would fail for a reason that has nothing to do with the output.
  if (geteuid() == 0 && run_morphop(folder, {"--version"}, {.as_nobody = true}).status != 0)
    GTEST_SKIP() << "the user nobody cannot run " << MORPHOP_PATH << " in " << files;
  const auto before = contents(files);
  const Outcome run =
      run_morphop(folder, {"dilate", "in.pbm", "read-only.pbm"}, {.as_nobody = true});
  // Replacing a file by rename needs rights on the folder alone, and those are given here. The
  // refusal therefore shows that the file's own permissions are respected.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "morphop: cannot write read-only.pbm: Permission denied\n");
  EXPECT_EQ(contents(files), before) << "files changed or left behind";
}

TEST(Morphop, HelpAnywhereDescribesItsCommand) {
  const fs::path folder = fresh_folder();
  const fs::path files = folder / "files";
  std::mt19937 rng(17);
  morphop::write_image(files / "in.pbm", random_image({4, 4}, 0.5, rng));
  const struct {
    std::vector<std::string> args;
    // The start of the help text. It may run into the second line, to tell the general help from
    // that of one command.
    const char* first_line;
  } kCases[] = {
      {{"--help"},
       "usage: morphop dilate|erode|open|close INPUT OUTPUT [options]\n"
       "       morphop demo"},
      {{"-h"}, "usage: morphop dilate|erode|open|close INPUT OUTPUT [options]\n       morphop"},
      {{"demo", "--help"}, "usage: morphop demo [FOLDER]\nDraws"},
      {{"demo", "out", "-h"}, "usage: morphop demo [FOLDER]\nDraws"},
      {{"--help", "demo"}, "usage: morphop demo [FOLDER]\nDraws"},
      {{"dilate", "--help"}, "usage: morphop dilate|erode|open|close INPUT OUTPUT [options]\nDil"},
      {{"close", "in.pbm", "out.pbm", "--se", "disk:1", "-h"}, "usage: morphop dilate|erode"},
      {{"--help", "erode"}, "usage: morphop dilate|erode|open|close INPUT OUTPUT [options]\nDil"},
  };
  const auto before = contents(files);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    const Outcome run = run_morphop(folder, c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(run.out.rfind(c.first_line, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
    // Help wins over a complete command: the case with in.pbm and out.pbm must not write its
    // output.
    EXPECT_EQ(contents(files), before) << "files changed or left behind";
  }
}

TEST(Morphop, DemoWritesEveryResultAndThePanel) {
  const fs::path folder = fresh_folder();
  // The folder is given relative to the child's working folder, so the results land in files/out.
  // The demo has to create it.
  const Outcome run = run_morphop(folder, {"demo", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path out = folder / "files" / "out";
  const Image input = morphop::read_image(out / "input.png");
  EXPECT_EQ(input.size, (Sizes{1024, 1024}));
  // Each result equals the library's own result on the input that the demo wrote.
  for (const char* se_text : {"ones33", "disk:3"}) {
    const morphop::StructuringElement se = morphop::parse_structuring_element(se_text, 2);
    // Chooses the kernel as automatic selection would for this image size and element.
    const morphop::Kernel kernel = morphop::choose_kernel(morphop::Kernel::kAuto, input.size, se);
    for (const char* operation : {"dilate", "erode", "open", "close"}) {
      std::string name = std::string(operation) + "-" + se_text + ".png";
      // The file names leave out the colon: dilate-disk:3.png becomes dilate-disk3.png.
      name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
      SCOPED_TRACE(name);
      EXPECT_NE(run.out.find("wrote out/" + name), std::string::npos) << run.out;
      const Image result = morphop::read_image(out / name);
      // The comparison is with the library called directly, not with the brute-force reference,
      // which the smaller images above are checked against. The input is read back from the demo's
      // own file.
      EXPECT_EQ(result.data,
                morphop::apply(morphop::parse_operation(operation), kernel, input, se));
    }
  }
  const Image panel = morphop::read_image(out / "panel.png");
  // Only a lower bound, more than 768 in both directions, so that margins and labels can change
  // without touching the test.
  EXPECT_GT(panel.size[0], 3u * 256);
  EXPECT_GT(panel.size[1], 3u * 256);
  EXPECT_NE(run.out.find("wrote out/panel.png"), std::string::npos);
}

}  // namespace
