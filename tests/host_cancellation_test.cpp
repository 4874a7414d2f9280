// A host that cancels its own task group while one of its tasks is inside a
// call: the call must still give every byte of the definition, or throw.
// The loop's context is isolated from the host's, so the call completes.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "images.h"
#include "interior/interior_pass.h"
#include "operations.h"
#include "reference.h"

namespace {

using reference::Bytes;
using reference::Sizes;
using tavmorphop::ImageRect;
using tavmorphop::SubregionPair;
using testing_support::Family;
using testing_support::kOperations;

// A body that counts the visits of every interior column and, in the first
// piece it runs, calls `on_first_piece` (which may cancel the host or throw).
template <typename OnFirstPiece>
class CountingBody {
 public:
  CountingBody(std::vector<std::atomic<int>>* visits, std::atomic<bool>* started,
               const OnFirstPiece* on_first_piece)
      : visits_(visits), started_(started), on_first_piece_(on_first_piece) {}

  void operator()(const SubregionPair& piece) const {
    if (!started_->exchange(true)) (*on_first_piece_)();
    const auto& columns = piece.first;
    for (std::uint32_t c = columns.firstCol; c < columns.firstCol + columns.subCols; ++c)
      (*visits_)[c].fetch_add(1, std::memory_order_relaxed);
  }

 private:
  std::vector<std::atomic<int>>* visits_;
  std::atomic<bool>* started_;
  const OnFirstPiece* on_first_piece_;
};

// An interior of many pieces: one row over many columns, a thousand elements
// per piece at most.
constexpr std::uint32_t kRows = 2;
constexpr std::uint32_t kCols = 200000;
constexpr ImageRect kInterior = {0, kRows, 0, kCols};

template <typename OnFirstPiece>
void run_counting_pass(std::vector<std::atomic<int>>& visits, const OnFirstPiece& on_first_piece) {
  std::atomic<bool> started{false};
  const Bytes in(std::size_t{kRows} * kCols, 0);
  Bytes out(in.size(), 0);
  tavmorphop::run_interior_pass(in.data(), out.data(), kRows, kCols, kInterior,
                                CountingBody<OnFirstPiece>(&visits, &started, &on_first_piece));
}

// The loop's first piece cancels the host's group, while most pieces have
// not started; every column must still be visited exactly once.
TEST(HostCancellation, InteriorPassCompletesWhenTheHostCancelsDuringIt) {
  std::vector<std::atomic<int>> visits(kCols);
  tbb::task_group host;
  bool loop_saw_cancel = true;
  bool host_saw_cancel = false;
  const auto cancel_host = [&] {
    host.cancel();
    loop_saw_cancel = tbb::is_current_task_group_canceling();
  };
  host.run([&] {
    run_counting_pass(visits, cancel_host);
    host_saw_cancel = tbb::is_current_task_group_canceling();
  });
  EXPECT_EQ(host.wait(), tbb::task_group_status::canceled);
  ASSERT_TRUE(host_saw_cancel) << "the host's group was not cancelled during the pass";
  EXPECT_FALSE(loop_saw_cancel) << "the host's cancellation reached the loop";
  for (std::uint32_t c = 0; c < kCols; ++c) ASSERT_EQ(visits[c].load(), 1) << "column " << c;
}

struct BodyFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The isolated loop still passes a body's exception to the caller as it was
// thrown, also inside a host's task.
TEST(HostCancellation, ExceptionFromABodyReachesTheCallerExactly) {
  std::vector<std::atomic<int>> visits(kCols);
  const auto fail = [] { throw BodyFailure("piece failed"); };
  tbb::task_group host;
  std::string caught;
  host.run([&] {
    try {
      run_counting_pass(visits, fail);
    } catch (const BodyFailure& e) {
      caught = e.what();
    }
  });
  EXPECT_EQ(host.wait(), tbb::task_group_status::complete);
  EXPECT_EQ(caught, "piece failed");
}

// When the host's group is cancelled: before the call, by the calling task
// itself, or during it, by another task as soon as the call has begun.
enum class CancelledBy { kTheCallingTaskBefore, kAnotherTaskDuring };

// Calls `op` from inside a task of a host group that is cancelled as `when`
// says; the output, and whether the cancellation landed before the call
// returned.
struct CancelledCall {
  Bytes out;
  bool cancelled_before_return;
};

CancelledCall call_in_cancelled_group(const testing_support::Operation& op, const Bytes& in,
                                      const Sizes& size, const Bytes& mask, const Sizes& mask_size,
                                      CancelledBy when) {
  tbb::task_group host;
  std::atomic<bool> call_begun{false};
  CancelledCall result{{}, false};
  if (when == CancelledBy::kAnotherTaskDuring) {
    host.run([&] {
      // Spinning rather than sleeping, so that the cancellation follows the
      // start of the call as closely as the machine allows.
      while (!call_begun.load()) std::this_thread::yield();
      host.cancel();
    });
  }
  host.run([&] {
    if (when == CancelledBy::kTheCallingTaskBefore) host.cancel();
    call_begun.store(true);
    result.out = testing_support::call(op.function, in, size, mask, mask_size);
    result.cancelled_before_return = tbb::is_current_task_group_canceling();
  });
  host.wait();
  return result;
}

TEST(HostCancellation, ExportsGiveTheDefinitionsBytes) {
  const Bytes ellipse = {0, 1, 1, 1, 0,  //
                         1, 1, 1, 1, 1,  //
                         1, 1, 1, 1, 1,  //
                         1, 1, 1, 1, 1,  //
                         0, 1, 1, 1, 0};
  const Sizes size = {2048, 2048};
  const std::uint32_t seed = 24;
  std::mt19937 rng(seed);
  const Bytes in = testing_support::random_logical(reference::element_count(size), 0.5, rng);
  int missed_during = 0;
  for (const auto& op : kOperations) {
    if (op.family == Family::kNd) continue;  // no parallel loop
    const bool ones33 = op.family == Family::kOnes33;
    const Bytes mask = ones33 ? Bytes(9, 1) : ellipse;
    const Sizes mask_size = ones33 ? Sizes{3, 3} : Sizes{5, 5};
    const Bytes expected = op.reference(in, size, mask, mask_size);
    for (const CancelledBy when :
         {CancelledBy::kTheCallingTaskBefore, CancelledBy::kAnotherTaskDuring}) {
      const char* const moment = when == CancelledBy::kTheCallingTaskBefore ? "before" : "during";
      // Another task's cancellation may come too late on a busy machine:
      // several attempts, each checked, until one lands inside the call.
      bool landed = false;
      for (int attempt = 0; attempt < 25 && !landed; ++attempt) {
        const CancelledCall call = call_in_cancelled_group(op, in, size, mask, mask_size, when);
        landed = call.cancelled_before_return;
        EXPECT_TRUE(call.out == expected)
            << op.name << " cancelled " << moment << " the call, seed=" << seed;
      }
      if (when == CancelledBy::kTheCallingTaskBefore)
        EXPECT_TRUE(landed) << op.name << ": no cancellation before the call";
      else if (!landed)
        ++missed_during;
    }
  }
  // The loop itself is checked under a cancellation that always lands, in
  // InteriorPassCompletesWhenTheHostCancelsDuringIt; here a machine too busy
  // to run the cancelling task during any call leaves that case unchecked.
  if (missed_during == 4) GTEST_SKIP() << "no cancellation landed during a call";
}

}  // namespace
