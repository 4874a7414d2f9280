// Every export on threads with small stacks: oneTBB's workers limited to
// kStackBytes through tbb::global_control, and calls made from a worker or
// from a plain thread of the same stack size, on images that the loop
// divides into many pieces. A body that needs more stack than that crashes
// the test. The stack size is a setting of the whole process, so this test
// has a binary of its own.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "images.h"
#include "operations.h"
#include "reference.h"

namespace {

using reference::Bytes;
using reference::Sizes;
using testing_support::Family;
using testing_support::kOperations;

constexpr std::size_t kStackBytes = 64 * 1024;

// Set before any oneTBB thread exists, so that every worker gets it.
const tbb::global_control kWorkerStacks(tbb::global_control::thread_stack_size, kStackBytes);

std::size_t stack_bytes_of_this_thread() {
  pthread_attr_t attr;
  std::size_t bytes = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  pthread_attr_getstacksize(&attr, &bytes);
  pthread_attr_destroy(&attr);
  return bytes;
}

// Runs `work` as a task on one of oneTBB's workers: the calling thread only
// waits and takes no part, so the call's own thread is a worker too.
void on_a_worker(const std::function<void()>& work) {
  tbb::task_arena arena;
  std::promise<void> done;
  arena.enqueue([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

void* run_function(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

// Runs `work` on a plain thread of kStackBytes of stack.
void on_a_small_plain_thread(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStackBytes), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run_function, const_cast<std::function<void()>*>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

struct Mask {
  const char* name;
  Sizes size;
  Bytes bytes;
};

// Elements of an n-by-n mask within `radius` of its center.
Bytes disk(std::uint32_t n, double radius) {
  Bytes mask(std::size_t{n} * n);
  const double center = (n - 1) / 2.0;
  for (std::uint32_t c = 0; c < n; ++c)
    for (std::uint32_t r = 0; r < n; ++r)
      mask[std::size_t{c} * n + r] =
          (r - center) * (r - center) + (c - center) * (c - center) <= radius * radius;
  return mask;
}

const Mask kBlock33 = {"3x3 all true", {3, 3}, Bytes(9, 1)};
const Mask kEllipse55 = {"5x5 ellipse", {5, 5}, disk(5, 2.3)};
const Mask kAsymmetric57 = {
    "asymmetric 5x7", {5, 7}, {1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1,
                               0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1}};
const Mask kSquare1515 = {"15x15 square", {15, 15}, Bytes(225, 1)};
const Mask kDisk5 = {"radius-5 disk", {11, 11}, disk(11, 5.0)};

// The masks each family runs with.
std::vector<const Mask*> masks_of(Family family) {
  switch (family) {
    case Family::kNd:
      return {&kEllipse55, &kAsymmetric57};
    case Family::kTwod:
      return {&kBlock33, &kEllipse55, &kSquare1515, &kAsymmetric57, &kDisk5};
    case Family::kOnes33:
      return {&kBlock33};
  }
  return {};
}

// Images that the loop divides into hundreds of pieces.
const Sizes kImageSizes[] = {{1024, 1024}, {4096, 512}};

// Where outputs are compared: every element within 8 of the image's edge,
// where the border pass and the interior's outer pieces write, and a random
// sample of the rest, so that the reference stays quick for large masks.
std::vector<std::uint64_t> compared_indices(const Sizes& size, std::mt19937& rng) {
  const std::uint32_t rows = size[0];
  const std::uint32_t cols = size[1];
  std::vector<std::uint64_t> indices;
  std::bernoulli_distribution sampled(0.02);
  for (std::uint32_t c = 0; c < cols; ++c) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      const bool near_edge = r < 8 || r + 8 >= rows || c < 8 || c + 8 >= cols;
      if (near_edge || sampled(rng)) indices.push_back(std::uint64_t{c} * rows + r);
    }
  }
  return indices;
}

Bytes bytes_at(const Bytes& bytes, const std::vector<std::uint64_t>& indices) {
  Bytes picked;
  picked.reserve(indices.size());
  for (const std::uint64_t k : indices) picked.push_back(bytes[k]);
  return picked;
}

// Every export of `family`, every mask of it and every image, called through
// `run_on`; each output is compared with the reference on the test's thread.
void expect_family_on(Family family, void (*run_on)(const std::function<void()>&)) {
  const std::uint32_t seed = 5;
  std::mt19937 rng(seed);
  for (const Sizes& size : kImageSizes) {
    const Bytes in = testing_support::random_logical(reference::element_count(size), 0.5, rng);
    const std::vector<std::uint64_t> indices = compared_indices(size, rng);
    for (const Mask* mask : masks_of(family)) {
      for (const auto& op : kOperations) {
        if (op.family != family) continue;
        Bytes out;
        std::size_t stack_bytes = 0;
        run_on([&] {
          stack_bytes = stack_bytes_of_this_thread();
          out = testing_support::call(op.function, in, size, mask->bytes, mask->size);
        });
        ASSERT_LE(stack_bytes, kStackBytes) << "the call ran on a larger stack";
        EXPECT_TRUE(bytes_at(out, indices) ==
                    op.reference_at(in, size, mask->bytes, mask->size, indices))
            << op.name << " " << mask->name << " on " << size[0] << " by " << size[1]
            << ", seed=" << seed;
      }
    }
  }
}

TEST(SmallStacks, WorkersGetTheSmallStack) {
  std::size_t bytes = 0;
  on_a_worker([&] { bytes = stack_bytes_of_this_thread(); });
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, kStackBytes);
}

TEST(SmallStacks, NdOnAWorker) {
  expect_family_on(Family::kNd, on_a_worker);
}
TEST(SmallStacks, NdOnASmallPlainThread) {
  expect_family_on(Family::kNd, on_a_small_plain_thread);
}
TEST(SmallStacks, Ones33OnAWorker) {
  expect_family_on(Family::kOnes33, on_a_worker);
}
TEST(SmallStacks, Ones33OnASmallPlainThread) {
  expect_family_on(Family::kOnes33, on_a_small_plain_thread);
}
TEST(SmallStacks, TwodOnAWorker) {
  expect_family_on(Family::kTwod, on_a_worker);
}
TEST(SmallStacks, TwodOnASmallPlainThread) {
  expect_family_on(Family::kTwod, on_a_small_plain_thread);
}

}  // namespace
