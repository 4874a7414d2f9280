/*
 * Draws a status line from a thread of its own while other threads report their work. step,
 * restart and advance only change shared state, which the drawer turns into text at each wake-up.
 * The step, its total and the finished flag are guarded by mutex_, while the count is atomic so
 * that advance needs no lock.
 */
#include "progress.h"

namespace morphop {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery(250);

}  // namespace

std::string progress_line(const std::string& step, std::uint64_t done, std::uint64_t total,
                          double seconds) {
  std::string line = "morphop: " + step;
  if (total > 0) {
    // More work than announced still shows 100, and the division rounds down: 199 of 200 shows 99.
    const std::uint64_t percent = done >= total ? 100 : done * 100 / total;
    line += "  " + std::to_string(percent) + "%";
  }
  return line + "  " + std::to_string(static_cast<std::uint64_t>(seconds)) + " s";
}

Progress::Progress(std::FILE* out, std::chrono::milliseconds delay) : out_(out), delay_(delay) {
  if (out_ != nullptr) drawer_ = std::thread([this] { draw_until_finished(); });
}

Progress::~Progress() {
  finish();
}

void Progress::step(const std::string& name, std::uint64_t total) {
  const std::lock_guard<std::mutex> lock(mutex_);
  step_ = name;
  total_ = total;
  step_start_ = std::chrono::steady_clock::now();
  done_.store(0, std::memory_order_relaxed);
}

void Progress::restart(std::uint64_t total) {
  const std::lock_guard<std::mutex> lock(mutex_);
  total_ = total;
  done_.store(0, std::memory_order_relaxed);
}

void Progress::finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return;
    finished_ = true;
  }
  wake_.notify_all();
  // The lock is released by now, since the drawer needs it to wake up and see finished_. After the
  // join drawn_ can be read without it.
  if (drawer_.joinable()) drawer_.join();
  if (drawn_) {
    std::fputs("\r\x1b[K", out_);  // back to the start of the line, erased to its end
    std::fflush(out_);
  }
}

void Progress::draw_until_finished() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A command that finishes within the delay draws nothing.
  if (wake_.wait_until(lock, start_ + delay_, [this] { return finished_; })) return;
  do {
    if (!step_.empty()) {
      const auto now = std::chrono::steady_clock::now();
      const std::string line =
          progress_line(step_, done_.load(std::memory_order_relaxed), total_,
                        std::chrono::duration<double>(now - step_start_).count());
      std::fprintf(out_, "\r%s\x1b[K", line.c_str());
      std::fflush(out_);
      drawn_ = true;
    }
  } while (!wake_.wait_for(lock, kRedrawEvery, [this] { return finished_; }));
}

}  // namespace morphop
