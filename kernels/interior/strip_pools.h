// Working memory of the 3-by-3 engine's strip form, one pool per thread of an
// interior pass, which carries what one piece reduced to the piece on its
// right when the same thread takes that one next.
#ifndef TAVMORPHOP_KERNELS_STRIP_POOLS_H
#define TAVMORPHOP_KERNELS_STRIP_POOLS_H

#include <cstddef>
#include <cstdint>

#include "interior/thread_slots.h"

namespace tavmorphop {

// Rows per strip at most: the three reduced columns of a strip (12 KiB) stay
// in the first-level cache while the output column is computed from them.
inline constexpr std::uint32_t kMaxStripRows = 4096;

// Three reduced columns of up to kMaxStripRows rows, placed anywhere within a
// page's span, and what they hold once a piece is done.
struct StripPool {
  static constexpr std::size_t kPlacementBytes = 4096;

  // The bytes are left uninitialized: a pass allocates a pool per thread.
  StripPool() {}

  bool holds = false;           // reduced[0] and [1] hold columns next_col - 1 and next_col
  std::uint32_t first_row = 0;  // of the strip they hold
  std::uint32_t rows = 0;
  std::uint32_t next_col = 0;
  unsigned char* reduced[3] = {nullptr, nullptr, nullptr};
  alignas(64) unsigned char bytes[3 * kMaxStripRows + kPlacementBytes];
};

// A pool for each thread slot of the task arena the pass runs in. Columns of
// more than kMaxStripRows rows take several strips, of which no piece carries
// anything; the pool then only holds a piece's reduced columns.
class StripPools : public ThreadSlots<StripPool> {
 public:
  StripPools() : ThreadSlots(true) {}
};

}  // namespace tavmorphop

#endif
