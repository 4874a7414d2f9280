// Working memory of the window engines for one body call. It lives on the
// heap, so that a body call's stack stays small: the plan of an interior pass
// allocates a buffer per thread slot before the loop, and every piece that
// thread takes reuses it, so that bodies allocate nothing.
#ifndef TAVMORPHOP_KERNELS_PIECE_SCRATCH_H
#define TAVMORPHOP_KERNELS_PIECE_SCRATCH_H

#include <cstddef>
#include <memory_resource>
#include <optional>

namespace tavmorphop {

class PieceScratch {
 public:
  // Bytes of a buffer: the largest box scratch of 4096-row columns.
  static constexpr std::size_t kBytes = 80 * 1024;

  // `buffer` holds kBytes and outlives the scratch; null until set.
  std::byte* buffer = nullptr;

  // A resource over the buffer, emptied for a new piece; beyond the buffer it
  // takes memory from the heap.
  std::pmr::memory_resource* fresh() {
    resource_.emplace(buffer, kBytes);
    return &*resource_;
  }

 private:
  std::optional<std::pmr::monotonic_buffer_resource> resource_;
};

}  // namespace tavmorphop

#endif
