// What the pieces of one interior pass of the 3-by-3 engine share: blocks of
// the interior's columns, each computed whole by the first piece that reaches
// it, on whichever thread. The partitioner cuts a 1024-by-1024 interior into
// pieces two columns wide and a 32768-by-512 one into pieces of one column,
// and a piece that computes only its own columns reduces the input columns
// on either side of them again: two to three times the work of the reduction
// down (docs/tuning.md).
#ifndef TAVMORPHOP_KERNELS_STRIP_POOLS_H
#define TAVMORPHOP_KERNELS_STRIP_POOLS_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tavmorphop {

// Columns per block at least, and the most blocks a pass has.
inline constexpr std::uint32_t kMinBlockColumns = 16;
inline constexpr std::size_t kMaxColumnBlocks = 512;

// For a pass over the interior of the 3-by-3 block of a C-column image,
// columns 1 to C - 2, whose pieces all take the same rows: block b holds the
// interior columns among [b * width, (b + 1) * width), width =
// block_columns(C).
class StripPools {
 public:
  StripPools() = default;

  static std::uint32_t block_columns(std::uint32_t cols) {
    const auto fitting =
        static_cast<std::uint32_t>((cols + kMaxColumnBlocks - 1) / kMaxColumnBlocks);
    return std::max(kMinBlockColumns, fitting);
  }

  // True for the first caller of a block only, which then computes it. The
  // loop's end orders its stores before anything that reads the output. A
  // plain load first: most pieces find their block taken, and the exchange
  // costs more than the load (docs/tuning.md).
  bool claim(std::size_t block) {
    return !claimed_[block].load(std::memory_order_relaxed) &&
           !claimed_[block].exchange(true, std::memory_order_relaxed);
  }

 private:
  std::array<std::atomic<bool>, kMaxColumnBlocks> claimed_{};
};

}  // namespace tavmorphop

#endif
