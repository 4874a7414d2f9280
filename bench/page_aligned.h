// An allocator that starts every buffer at a page boundary.
//
// Where a large buffer starts decides how its bytes fall onto cache lines and
// pages, and how the input's addresses alias the output's; the timings move by
// 10 to 20 % with it. Left to malloc, the start depends on what was freed
// before (a fresh mapping, or a reused block of the heap), so images that
// differ only in content got different placements and their rows could not be
// compared. With this allocator every image, output and peer sees the same
// placement.
#ifndef TAVMORPHOP_BENCH_PAGE_ALIGNED_H
#define TAVMORPHOP_BENCH_PAGE_ALIGNED_H

#include <cstddef>
#include <new>

namespace bench {

template <typename T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t kPage{4096};

  PageAligned() = default;
  template <typename U>
  PageAligned(const PageAligned<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kPage)); }
  void deallocate(T* p, std::size_t n) { ::operator delete(p, n * sizeof(T), kPage); }

  template <typename U>
  bool operator==(const PageAligned<U>&) const {
    return true;
  }
};

}  // namespace bench

#endif
