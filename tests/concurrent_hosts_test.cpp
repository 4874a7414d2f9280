// Hosts that call the library from many threads at once, from inside their
// own oneTBB tasks, and under a thread limit of their own. The library keeps
// no state, so every result must equal the reference.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <cstdint>
#include <latch>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "images.h"
#include "operations.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace {

using reference::Bytes;
using reference::Sizes;

using testing_support::Family;
using testing_support::kOperations;
using testing_support::Operation;

// Random sizes from 1 to max_size in each of `dims` dimensions.
Sizes random_sizes(std::size_t dims, std::uint32_t max_size, std::mt19937& rng) {
  std::uniform_int_distribution<std::uint32_t> size(1, max_size);
  Sizes sizes(dims);
  for (auto& n : sizes) n = size(rng);
  return sizes;
}

// One call of a randomly chosen function on a random image and mask; two-
// dimensional images reach 64 x 64, whose interior the loop splits.
class RandomCall {
 public:
  explicit RandomCall(std::uint32_t seed) : seed_(seed) {
    std::mt19937 rng(seed);
    op_ = &kOperations[seed % std::size(kOperations)];
    if (op_->family == Family::kNd) {
      in_size_ = random_sizes(1 + rng() % 3, 12, rng);
      mask_size_ = random_sizes(1 + rng() % 3, 3, rng);
    } else {
      in_size_ = random_sizes(2, 64, rng);
      mask_size_ = op_->family == Family::kOnes33 ? Sizes{3, 3} : random_sizes(2, 5, rng);
    }
    const double density = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
    in_ = testing_support::random_logical(reference::element_count(in_size_), density, rng);
    const double mask_density = op_->family == Family::kOnes33 ? 1.0 : 0.6;
    mask_ =
        testing_support::random_logical(reference::element_count(mask_size_), mask_density, rng);
  }

  // Empty when the call gives the reference's result, else what went wrong.
  std::string mismatch() const {
    const Bytes out = testing_support::call(op_->function, in_, in_size_, mask_, mask_size_);
    if (out == op_->reference(in_, in_size_, mask_, mask_size_)) return {};
    std::ostringstream text;
    text << op_->name << " seed=" << seed_ << " image";
    for (const auto n : in_size_) text << " " << n;
    return text.str();
  }

 private:
  std::uint32_t seed_;
  const Operation* op_;
  Sizes in_size_;
  Sizes mask_size_;
  Bytes in_;
  Bytes mask_;
};

// Collects mismatches from any thread.
class Mismatches {
 public:
  void check(const RandomCall& call) {
    std::string what = call.mismatch();
    if (what.empty()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    found_.push_back(std::move(what));
  }
  std::string report() const {
    std::string text;
    for (const auto& m : found_) text += m + "\n";
    return text;
  }
  bool none() const { return found_.empty(); }

 private:
  std::mutex mutex_;
  std::vector<std::string> found_;
};

// `hosts` threads start together; each makes `calls` calls with seeds of its
// own, so that every function runs on many threads at once.
void run_host_threads(std::uint32_t hosts, std::uint32_t calls, std::uint32_t first_seed,
                      Mismatches& mismatches) {
  std::latch start(hosts);
  std::vector<std::thread> threads;
  for (std::uint32_t h = 0; h < hosts; ++h) {
    threads.emplace_back([&, h] {
      start.arrive_and_wait();
      for (std::uint32_t c = 0; c < calls; ++c)
        mismatches.check(RandomCall(first_seed + h * calls + c));
    });
  }
  for (auto& t : threads) t.join();
}

TEST(ConcurrentHosts, ThirtyTwoThreadsCallAllSixFunctions) {
  Mismatches mismatches;
  run_host_threads(32, 64, 0, mismatches);
  EXPECT_TRUE(mismatches.none()) << mismatches.report();
}

// Nested parallelism: the library's loop runs inside the host's own tasks.
TEST(ConcurrentHosts, CallsFromInsideTheHostsOwnTasks) {
  Mismatches mismatches;
  tbb::parallel_for(0u, 192u, [&](std::uint32_t seed) { mismatches.check(RandomCall(seed)); });
  EXPECT_TRUE(mismatches.none()) << mismatches.report();
}

TEST(ConcurrentHosts, CallsWhileTheHostLimitsTheThreadCount) {
  for (const std::size_t limit : {1, 2, 3}) {
    SCOPED_TRACE(limit);
    const tbb::global_control control(tbb::global_control::max_allowed_parallelism, limit);
    Mismatches mismatches;
    run_host_threads(4, 12, 1000 * static_cast<std::uint32_t>(limit), mismatches);
    tbb::parallel_for(0u, 24u, [&](std::uint32_t seed) { mismatches.check(RandomCall(seed)); });
    EXPECT_TRUE(mismatches.none()) << mismatches.report();
  }
}

}  // namespace
