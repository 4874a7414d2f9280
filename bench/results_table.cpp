#include "results_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "copy_limits.h"

namespace bench {

bool MedianRecorder::ReportContext(const Context& context) {
  std::fprintf(stderr, "%d CPUs at %.0f MHz\n", context.cpu_info.num_cpus,
               context.cpu_info.cycles_per_second / 1e6);
  return true;
}

void MedianRecorder::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    const std::string& name = run.run_name.function_name;
    if (run.error_occurred) {
      std::fprintf(stderr, "%s: error: %s\n", name.c_str(), run.error_message.c_str());
    } else if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
               (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      medians_[name] = seconds;
      std::fprintf(stderr, "%-70s %10.3f ms\n", name.c_str(), seconds * 1e3);
    }
  }
}

namespace {

// A figure whose benchmark did not run is NaN, which every ratio and mean
// carries through and which prints as "-".
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

double lookup(const Medians& medians, const std::string& name) {
  const auto it = medians.find(name);
  return it == medians.end() ? kMissing : it->second;
}

std::string format(double value, const char* pattern) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string milliseconds(double seconds) {
  return format(seconds * 1e3, "%.3f");
}

std::string times(double value) {
  return format(value, "%.2f");
}

// The row's paired ratios, missing where they were not measured.
PairedRatios ratios_of(const RatiosByRow& paired, const Workload& row) {
  const auto it = paired.find(row.label());
  return it != paired.end() ? it->second : PairedRatios{kMissing, kMissing, kMissing, kMissing,
                                                        kMissing, kMissing, kMissing};
}

// The cells that name a row: operation, function, image, content and mask.
std::string row_cells(const Workload& row) {
  return "| " + std::string(operation_label(row.operation)) + " | " + row.implementation.name +
         " | " + size_label(row.image_size) + " | " + content_label(row.content) + " | " +
         row.mask.name + " | ";
}

// One table row's figures: times from the repetitions, ratios from the
// alternating calls.
struct RowFigures {
  double ours_one, ours_all, opencv, stripes, elements;
  PairedRatios ratios;

  RowFigures(const Workload& row, const Medians& medians, const RatiosByRow& paired,
             int all_threads)
      : ours_one(lookup(medians, ours_name(row, 1))),
        ours_all(lookup(medians, ours_name(row, all_threads))),
        opencv(lookup(medians, opencv_name(row))),
        stripes(lookup(medians, opencv_stripes_name(row, all_threads))),
        elements(static_cast<double>(element_count(row.image_size))),
        ratios(ratios_of(paired, row)) {}

  double ns_per_element_one() const { return ours_one * 1e9 / elements; }
};

void print_rows(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                const RatiosByRow& paired, int all_threads) {
  const std::string all = std::to_string(all_threads) + "t";
  out << "| operation | function | image | content | mask | ours 1t ms | OpenCV 1t ms"
      << " | ours/OpenCV 1t | ours/copy 1t | ns/element 1t | ours " << all << " ms | stripes "
      << all << " ms | ours/stripes " << all << " | ours/copy " << all << " |\n"
      << "|---|---|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& row : rows) {
    const RowFigures f(row, medians, paired, all_threads);
    out << row_cells(row) << milliseconds(f.ours_one) << " | " << milliseconds(f.opencv) << " | "
        << times(f.ratios.opencv_one) << " | " << times(f.ratios.copy_one) << " | "
        << format(f.ns_per_element_one(), "%.2f") << " | " << milliseconds(f.ours_all) << " | "
        << milliseconds(f.stripes) << " | " << times(f.ratios.stripes_all) << " | "
        << times(f.ratios.parallel_copy_all) << " |\n";
  }
}

// One column per copy method on one thread, then one per method on all.
void print_copies(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                  int all_threads) {
  const std::span<const CopyMethod> methods = copy_methods();
  out << "| image |";
  for (const CopyMethod& m : methods) out << " " << m.name << " 1t ms |";
  for (const CopyMethod& m : methods) out << " " << m.name << " " << all_threads << "t ms |";
  out << "\n|---|";
  for (std::size_t k = 0; k < 2 * methods.size(); ++k) out << "--:|";
  out << "\n";
  std::set<Sizes> printed;
  for (const Workload& row : rows) {
    if (!printed.insert(row.image_size).second) continue;
    out << "| " << size_label(row.image_size) << " |";
    for (const CopyMethod& m : methods)
      out << " " << milliseconds(lookup(medians, copy_name(m.name, row.image_size))) << " |";
    for (const CopyMethod& m : methods)
      out << " "
          << milliseconds(lookup(medians, parallel_copy_name(m.name, row.image_size, all_threads)))
          << " |";
    out << "\n";
  }
}

void print_volumes(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                   const RatiosByRow& paired) {
  out << "| operation | image | content | mask | ours 1t ms | twod center plane 1t ms"
      << " | ours/twod 1t | ns/voxel 1t |\n|---|---|---|---|--:|--:|--:|--:|\n";
  for (const Workload& row : rows) {
    if (!row.has_center_plane_yardstick()) continue;
    const RowFigures f(row, medians, paired, 1);
    const double twod = lookup(medians, center_plane_name(row));
    out << "| " << operation_label(row.operation) << " | " << size_label(row.image_size) << " | "
        << content_label(row.content) << " | " << row.mask.name << " | " << milliseconds(f.ours_one)
        << " | " << milliseconds(twod) << " | " << times(f.ratios.center_plane_one) << " | "
        << format(f.ours_one * 1e9 / f.elements, "%.3f") << " |\n";
  }
}

void print_contents(std::ostream& out, const std::vector<Workload>& rows, const RatiosByRow& paired,
                    int all_threads) {
  out << "| operation | function | image | content | mask | ours/half-true 1t | ours/half-true "
      << all_threads << "t |\n|---|---|---|---|---|--:|--:|\n";
  for (const Workload& row : rows) {
    if (row.content == Content::kHalfTrue) continue;
    const PairedRatios ratios = ratios_of(paired, row);
    out << row_cells(row) << times(ratios.half_true_one) << " | " << times(ratios.half_true_all)
        << " |\n";
  }
}

// Per function and mask, one column per image size: the least and the most
// share of the border pass over the operations and contents of the cell.
void print_border_shares(std::ostream& out, const std::vector<Workload>& rows,
                         const BorderSharesByRow& borders) {
  std::vector<Sizes> sizes;
  std::vector<std::string> keys;
  struct Range {
    double least = 1;
    double most = 0;
  };
  std::map<std::pair<std::string, Sizes>, Range> cells;
  for (const Workload& row : rows) {
    const auto it = borders.find(row.label());
    if (it == borders.end()) continue;
    if (std::find(sizes.begin(), sizes.end(), row.image_size) == sizes.end())
      sizes.push_back(row.image_size);
    const std::string key = row.implementation.name + " | " + row.mask.name;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    Range& range = cells[{key, row.image_size}];
    range.least = std::min(range.least, it->second.share);
    range.most = std::max(range.most, it->second.share);
  }
  out << "| function | mask |";
  for (const Sizes& size : sizes) out << " " << size_label(size) << " |";
  out << "\n|---|---|";
  for (std::size_t k = 0; k < sizes.size(); ++k) out << "--:|";
  out << "\n";
  for (const std::string& key : keys) {
    out << "| " << key << " |";
    for (const Sizes& size : sizes) {
      const auto it = cells.find({key, size});
      out << " "
          << (it == cells.end() ? std::string("-")
                                : format(it->second.least * 100, "%.0f") + " to " +
                                      format(it->second.most * 100, "%.0f") + " %")
          << " |";
    }
    out << "\n";
  }
}

// Geometric mean of the ratios that were measured; missing when none was.
class GeometricMean {
 public:
  void add(double value) {
    if (std::isnan(value)) return;
    log_sum_ += std::log(value);
    ++count_;
  }
  double value() const { return count_ == 0 ? kMissing : std::exp(log_sum_ / count_); }

 private:
  double log_sum_ = 0;
  int count_ = 0;
};

void print_summary(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                   const RatiosByRow& paired, int all_threads) {
  const std::string all = std::to_string(all_threads) + "t";
  out << "| operation | function | mask | rows | ours/OpenCV 1t | ours/copy 1t | ns/element 1t"
      << " | ours/stripes " << all << " | ours/copy " << all
      << " |\n|---|---|---|--:|--:|--:|--:|--:|--:|\n";
  // Groups in order of first appearance in the rows.
  std::vector<std::string> order;
  std::map<std::string, std::vector<const Workload*>> groups;
  for (const Workload& row : rows) {
    const std::string key = std::string(operation_label(row.operation)) + " | " +
                            row.implementation.name + " | " + row.mask.name;
    if (groups[key].empty()) order.push_back(key);
    groups[key].push_back(&row);
  }
  for (const std::string& key : order) {
    GeometricMean opencv, copy_one, ns_per_element, stripes, copy_all;
    for (const Workload* row : groups[key]) {
      const RowFigures f(*row, medians, paired, all_threads);
      opencv.add(f.ratios.opencv_one);
      copy_one.add(f.ratios.copy_one);
      ns_per_element.add(f.ns_per_element_one());
      stripes.add(f.ratios.stripes_all);
      copy_all.add(f.ratios.parallel_copy_all);
    }
    out << "| " << key << " | " << groups[key].size() << " | " << times(opencv.value()) << " | "
        << times(copy_one.value()) << " | " << times(ns_per_element.value()) << " | "
        << times(stripes.value()) << " | " << times(copy_all.value()) << " |\n";
  }
}

}  // namespace

void print_tables(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                  const RatiosByRow& paired, const BorderSharesByRow& borders, int all_threads) {
  out << "\nRatios are ours over the peer: the median of the ratios of pairs of calls that"
      << " alternate with the peer's, on the same threads (below 1: ours is faster). Times"
      << " are the medians of the repetitions.\n";
  out << "\nGeometric means of the ratios over images and contents:\n\n";
  print_summary(out, rows, medians, paired, all_threads);
  out << "\nCopy limits (each ratio against the copies takes the fastest method in its"
      << " pairs):\n\n";
  print_copies(out, rows, medians, all_threads);
  if (std::any_of(rows.begin(), rows.end(),
                  [](const Workload& row) { return row.has_center_plane_yardstick(); })) {
    out << "\nVolumes against the twod kernel with the mask's center plane, on the same bytes"
        << " seen as R by (C * P), one thread:\n\n";
    print_volumes(out, rows, medians, paired);
  }
  if (std::any_of(rows.begin(), rows.end(),
                  [](const Workload& row) { return row.content != Content::kHalfTrue; })) {
    out << "\nSparse and all-true images against the half-true one, same function, size and"
        << " mask:\n\n";
    print_contents(out, rows, paired, all_threads);
  }
  if (!borders.empty()) {
    out << "\nThe serial border pass on " << all_threads
        << " threads, as a share of the call (median over calls; least to most over operations"
        << " and contents):\n\n";
    print_border_shares(out, rows, borders);
  }
  out << "\nAll rows (median per call):\n\n";
  print_rows(out, rows, medians, paired, all_threads);
}

}  // namespace bench
