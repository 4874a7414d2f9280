/*
 * Sizes a vector of pools to the current arena's concurrency, or to zero for columns over
 * kMaxStripRows, and gives each thread its slot's pool or null.
 */
#include "strip_pools.h"

#include <oneapi/tbb/task_arena.h>

namespace tavmorphop {

StripPools::StripPools(std::uint32_t rows)
    : pools_(rows <= kMaxStripRows
                 ? static_cast<std::size_t>(tbb::this_task_arena::max_concurrency())
                 : 0) {}

StripPool* StripPools::for_this_thread() {
  const int slot = tbb::this_task_arena::current_thread_index();
  if (slot < 0 || static_cast<std::size_t>(slot) >= pools_.size()) return nullptr;
  return &pools_[static_cast<std::size_t>(slot)];
}

}  // namespace tavmorphop
