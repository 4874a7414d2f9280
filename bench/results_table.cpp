/*
 * Collects the median times that Google Benchmark reports, then prints Markdown tables that join
 * them with the paired ratios and the border shares. MedianRecorder fills a map from benchmark
 * name to seconds, so the benchmarks have to run before print_tables gets the medians. The
 * printers walk the rows and look figures up by benchmark name or row label; a name that differs
 * from the registered one gives a dash, not an error. RowFigures does these lookups for the tables
 * that show a row's times.
 */
#include "results_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "best_peer.h"
#include "copy_limits.h"

namespace bench {

bool MedianRecorder::ReportContext(const Context& context) {
  std::fprintf(stderr, "%d CPUs at %.0f MHz\n", context.cpu_info.num_cpus,
               context.cpu_info.cycles_per_second / 1e6);
  // Returning false would tell Google Benchmark not to run the benchmarks.
  return true;
}

// Keeps one figure per benchmark: the median aggregate of a repeated one, or the only run of one
// registered with a single repetition. Individual repetitions and the other aggregates pass
// through unrecorded.
void MedianRecorder::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // The function name alone is the registered name; the full run name also carries suffixes such
    // as the one for real time, and lookups by the registered name would miss it.
    const std::string& name = run.run_name.function_name;
    // A failed run stores nothing, so its figures show up as missing in the tables.
    if (run.error_occurred) {
      std::fprintf(stderr, "%s: error: %s\n", name.c_str(), run.error_message.c_str());
    } else if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
               (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
      // The adjusted time is per iteration in the run's own unit; the multiplier is units per
      // second, so 12.5 ms / 1000 gives 0.0125 s.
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

// The pattern must take exactly one double. Text beyond 31 characters is cut off by snprintf.
std::string format(double value, const char* pattern) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

std::string milliseconds(double seconds) {
  return format(seconds * 1e3, "%.3f");
}

// Two decimals, and a third below 0.1, where the slowest peers' ratios lie.
std::string times(double value) {
  // For example 0.043 prints as 0.043 where two decimals would leave 0.04, and 0.5 prints as 0.50.
  // NaN fails the comparison and still comes out as a dash.
  return format(value, value < 0.1 ? "%.3f" : "%.2f");
}

// The row's paired ratios, missing where they were not measured.
PairedRatios ratios_of(const RatiosByRow& paired, const Workload& row) {
  // Rows of single calls have no entry, because measure_paired_ratios skips them.
  const auto it = paired.find(row.label());
  return it != paired.end() ? it->second : PairedRatios{};
}

// The cells that name a row: operation, function, image, content and mask.
std::string row_cells(const Workload& row) {
  // Opens the table line and ends with a separator, so the caller appends the sixth cell directly.
  return "| " + std::string(operation_label(row.operation)) + " | " + row.implementation.name +
         " | " + size_label(row.image_size) + " | " + content_label(row.content) + " | " +
         row.mask.name + " | ";
}

// One table row's figures: times from the repetitions, ratios from the
// alternating calls.
struct RowFigures {
  // Members are initialized in the order of their declaration, and the constructor depends on it:
  // the ratios come before the best peers chosen from them, and those before the seconds looked up
  // by their benchmark names. Reordering the fields would read members not yet set.
  double ours_one, ours_all, elements;
  PairedRatios ratios;
  BestPeer best_one, best_all;
  double best_one_seconds, best_all_seconds;

  RowFigures(const Workload& row, const Medians& medians, const RatiosByRow& paired,
             int all_threads)
      : ours_one(lookup(medians, ours_name(row, 1))),
        ours_all(lookup(medians, ours_name(row, all_threads))),
        elements(static_cast<double>(element_count(row.image_size))),
        ratios(ratios_of(paired, row)),
        best_one(best_peer_one_thread(row, ratios)),
        best_all(best_peer_all_threads(row, ratios, all_threads)),
        best_one_seconds(lookup(medians, best_one.benchmark)),
        best_all_seconds(lookup(medians, best_all.benchmark)) {}

  // For example 0.002 s over 4,000,000 elements is 2,000,000 ns / 4,000,000 = 0.5 ns.
  double ns_per_element_one() const { return ours_one * 1e9 / elements; }
};

// The ours/best cell comes from the alternating pairs, not from dividing the two millisecond cells
// beside it, so the two can disagree slightly. all_threads only serves to build RowFigures.
void print_rows_one_thread(std::ostream& out, const std::vector<Workload>& rows,
                           const Medians& medians, const RatiosByRow& paired, int all_threads) {
  // Header, alignment line and row output must agree on the number and order of the 15 columns; a
  // new column needs a change in all three.
  out << "| operation | function | image | content | mask | ours ms | best peer | its ms"
      << " | ours/best | ours/OpenCV | ours/Leptonica | ours/Leptonica with packing"
      << " | ours/libvips | ours/copy | ns/element |\n"
      << "|---|---|---|---|---|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& row : rows) {
    const RowFigures f(row, medians, paired, all_threads);
    out << row_cells(row) << milliseconds(f.ours_one) << " | " << f.best_one.label << " | "
        << milliseconds(f.best_one_seconds) << " | " << times(f.best_one.ratio) << " | "
        << times(f.ratios.opencv_one) << " | " << times(f.ratios.leptonica_one) << " | "
        << times(f.ratios.leptonica_bytes_one) << " | " << times(f.ratios.vips_one) << " | "
        << times(f.ratios.copy_one) << " | " << format(f.ns_per_element_one(), "%.2f") << " |\n";
  }
}

// The last column is the exception among the ratios: it divides two repetition medians, since ours
// is not paired with itself across thread counts. 2 ms on all threads against 8 ms on one prints
// 0.25.
void print_rows_all_threads(std::ostream& out, const std::vector<Workload>& rows,
                            const Medians& medians, const RatiosByRow& paired, int all_threads) {
  out << "| operation | function | image | content | mask | ours ms | best peer | its ms"
      << " | ours/best | ours/OpenCV | ours/Leptonica | ours/libvips | ours/copy"
      << " | ours/ours 1t |\n"
      << "|---|---|---|---|---|--:|---|--:|--:|--:|--:|--:|--:|--:|\n";
  for (const Workload& row : rows) {
    const RowFigures f(row, medians, paired, all_threads);
    out << row_cells(row) << milliseconds(f.ours_all) << " | " << f.best_all.label << " | "
        << milliseconds(f.best_all_seconds) << " | " << times(f.best_all.ratio) << " | "
        << times(f.ratios.opencv_all) << " | " << times(f.ratios.leptonica_all) << " | "
        << times(f.ratios.vips_all) << " | " << times(f.ratios.parallel_copy_all) << " | "
        << times(f.ours_all / f.ours_one) << " |\n";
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
  // Each method has two columns, one per thread count, so three methods need six alignment cells
  // after the image.
  for (std::size_t k = 0; k < 2 * methods.size(); ++k) out << "--:|";
  out << "\n";
  // Copy benchmarks are named by method and size, so further rows of a size already printed would
  // only repeat the same line.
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

// Restricted to rows that have the center-plane comparison. The time of the twod call is looked up
// from the repetitions, while the ratio comes from the pairs.
void print_volumes(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                   const RatiosByRow& paired) {
  out << "| operation | image | content | mask | ours 1t ms | twod center plane 1t ms"
      << " | ours/twod 1t | ns/voxel 1t |\n|---|---|---|---|--:|--:|--:|--:|\n";
  for (const Workload& row : rows) {
    if (!row.has_center_plane_yardstick()) continue;
    // Only one-thread figures are printed below, so passing 1 for all_threads leaves them
    // unaffected.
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
    // A half-true row would be compared with itself; measure_paired_ratios leaves that ratio
    // missing for it.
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
  // These two vectors keep the order of first appearance for columns and lines, which the sorted
  // map of cells would lose.
  std::vector<Sizes> sizes;
  std::vector<std::string> keys;
  // The bounds start inverted so that the first share, a fraction from 0 to 1, replaces both.
  // Shares of 0.02 and 0.05 end up as "2 to 5 %".
  struct Range {
    double least = 1;
    double most = 0;
  };
  std::map<std::pair<std::string, Sizes>, Range> cells;
  for (const Workload& row : rows) {
    const auto it = borders.find(row.label());
    // Skipping before the size and key are noted keeps rows without a measured share from adding
    // empty columns or lines.
    if (it == borders.end()) continue;
    if (std::find(sizes.begin(), sizes.end(), row.image_size) == sizes.end())
      sizes.push_back(row.image_size);
    // The key doubles as two finished table cells, with the separator already between them.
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
      // find leaves an unmeasured combination absent, and it prints as a dash; operator[] would
      // insert the inverted starting bounds and print "100 to 0 %".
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
  // Summing logarithms makes a ratio and its inverse cancel: 0.5 and 2 add up to 0 and give a mean
  // of 1, where the arithmetic mean would be 1.25. Values must be positive, as the logarithm of 0
  // is minus infinity and would pull the whole mean to 0.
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

// The distinct names, in order of first appearance.
class Names {
 public:
  void add(const std::string& name) {
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  }
  std::string text() const {
    std::string joined;
    // The separator goes in front of a name once something has been joined, so "a" and "b" give
    // "a, b" with no trailing comma.
    for (const std::string& name : names_) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
  }

 private:
  std::vector<std::string> names_;
};

// Prints one line per operation, function and mask, in two passes: the first groups the rows, the
// second folds each group's figures over its images and contents.
void print_summary(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                   const RatiosByRow& paired, int all_threads) {
  const std::string all = std::to_string(all_threads) + "t";
  out << "| operation | function | mask | rows | best peers 1t | ours/best 1t | most ours/best 1t"
      << " | ours/OpenCV 1t | ours/Leptonica 1t | ours/libvips 1t | ours/copy 1t | ns/element 1t"
      << " | best peers " << all << " | ours/best " << all << " | most ours/best " << all
      << " | ours/copy " << all
      << " |\n|---|---|---|--:|---|--:|--:|--:|--:|--:|--:|--:|---|--:|--:|--:|\n";
  // Groups in order of first appearance in the rows.
  std::vector<std::string> order;
  // The groups hold pointers into rows, which stay valid because the vector is not changed while
  // the table is printed.
  std::map<std::string, std::vector<const Workload*>> groups;
  for (const Workload& row : rows) {
    const std::string key = std::string(operation_label(row.operation)) + " | " +
                            row.implementation.name + " | " + row.mask.name;
    // Looking up a new key creates an empty group, so emptiness marks a first appearance. The test
    // has to come before the push_back.
    if (groups[key].empty()) order.push_back(key);
    groups[key].push_back(&row);
  }
  for (const std::string& key : order) {
    // The means and maxima skip missing values one by one, so columns of a line can rest on
    // different numbers of rows. With three rows of which one lacks a libvips ratio, that column
    // averages two, while the rows cell still says 3.
    GeometricMean best_one, opencv, leptonica, vips, copy_one, ns_per_element, best_all, copy_all;
    Largest most_best_one, most_best_all;
    Names best_one_names, best_all_names;
    for (const Workload* row : groups[key]) {
      const RowFigures f(*row, medians, paired, all_threads);
      best_one.add(f.best_one.ratio);
      most_best_one.add(f.best_one.ratio);
      best_one_names.add(f.best_one.label);
      opencv.add(f.ratios.opencv_one);
      leptonica.add(f.ratios.leptonica_one);
      vips.add(f.ratios.vips_one);
      copy_one.add(f.ratios.copy_one);
      ns_per_element.add(f.ns_per_element_one());
      best_all.add(f.best_all.ratio);
      most_best_all.add(f.best_all.ratio);
      best_all_names.add(f.best_all.label);
      copy_all.add(f.ratios.parallel_copy_all);
    }
    out << "| " << key << " | " << groups[key].size() << " | " << best_one_names.text() << " | "
        << times(best_one.value()) << " | " << times(most_best_one.value()) << " | "
        << times(opencv.value()) << " | " << times(leptonica.value()) << " | "
        << times(vips.value()) << " | " << times(copy_one.value()) << " | "
        << times(ns_per_element.value()) << " | " << best_all_names.text() << " | "
        << times(best_all.value()) << " | " << times(most_best_all.value()) << " | "
        << times(copy_all.value()) << " |\n";
  }
}

}  // namespace

// Writes the condensed tables first and the full per-row tables last. Sections for volumes, other
// contents and border shares appear only when there is something to put in them.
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
  // Without this check a selection with no volume rows would print the heading and header over an
  // empty table; the check on contents below does the same for half-true selections.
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
  // An empty map means no border shares were handed in, and then the section is left out.
  if (!borders.empty()) {
    out << "\nThe serial border pass on " << all_threads
        << " threads, as a share of the call (median over calls; least to most over operations"
        << " and contents):\n\n";
    print_border_shares(out, rows, borders);
  }
  out << "\nAll rows on one thread (median per call; the best peer is the fastest of OpenCV,"
      << " Leptonica on packed images and libvips):\n\n";
  print_rows_one_thread(out, rows, medians, paired, all_threads);
  out << "\nAll rows on " << all_threads << " threads (median per call; the best peer is the"
      << " fastest of OpenCV, Leptonica on packed images and libvips, each at the thread count"
      << " at which its repetitions were faster; ours/ours 1t from the repetitions):\n\n";
  print_rows_all_threads(out, rows, medians, paired, all_threads);
}

}  // namespace bench
