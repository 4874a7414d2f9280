// The progress line on standard error: what morphop is doing (reading,
// computing, writing), how far it is when that is known, and for how long.
// It appears once the command has run for a second, is redrawn a few times a
// second by a thread of its own, and is erased when the command ends.
#ifndef MORPHOP_PROGRESS_H
#define MORPHOP_PROGRESS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace morphop {

// One line of text, without the carriage return and erase codes:
// "morphop: reading in.png  45%  3 s" (no percentage when `total` is 0).
std::string progress_line(const std::string& step, std::uint64_t done, std::uint64_t total,
                          double seconds);

class Progress {
 public:
  // Draws on `out`, or nothing when it is null (not a terminal, or --quiet).
  explicit Progress(std::FILE* out,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A new step with `total` units of work (0: unknown).
  void step(const std::string& name, std::uint64_t total = 0);
  // A new total for the current step, counted from zero again (a new page).
  void restart(std::uint64_t total);
  // Cheap enough to call once per row, from any thread.
  void advance(std::uint64_t units = 1) { done_.fetch_add(units, std::memory_order_relaxed); }

  // Stops drawing and erases the line if it was drawn.
  void finish();

 private:
  void draw_until_finished();

  std::FILE* out_;
  const std::chrono::milliseconds delay_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> done_{0};
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  std::string step_;
  std::uint64_t total_ = 0;
  std::chrono::steady_clock::time_point step_start_ = start_;
  bool finished_ = false;
  bool drawn_ = false;
  std::thread drawer_;
};

}  // namespace morphop

#endif
