// Collects the median time of every benchmark as it finishes and prints the
// table of the run: per row our times, the peers' times and the ratios.
#ifndef TAVMORPHOP_BENCH_RESULTS_TABLE_H
#define TAVMORPHOP_BENCH_RESULTS_TABLE_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "border_shares.h"
#include "paired_ratios.h"
#include "workloads.h"

namespace bench {

// The display reporter: one progress line per finished benchmark on stderr,
// and the medians kept for the table. The raw repetitions go to the JSON file
// through Google Benchmark's own file reporter.
class MedianRecorder : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;

  const Medians& medians() const { return medians_; }

 private:
  Medians medians_;
};

// Markdown tables: the geometric means of the ratios per operation, function
// and mask, the copy limits per image size, the volumes against their
// center-plane yardstick, the contents against the half-true image, the
// border pass's shares, and every row on one thread and on all threads, each
// naming its best peer and our ratio to it. Times come
// from `medians`, ratios from `paired`; a figure that was not measured shows
// as "-".
void print_tables(std::ostream& out, const std::vector<Workload>& rows, const Medians& medians,
                  const RatiosByRow& paired, const BorderSharesByRow& borders, int all_threads);

}  // namespace bench

#endif
