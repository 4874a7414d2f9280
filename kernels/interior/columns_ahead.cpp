#include "interior/columns_ahead.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "interior/twod_plan.h"

namespace tavmorphop {

namespace {

// Whether the pass runs on the calling thread alone: an arena of one slot,
// or a host that allows one thread.
bool one_thread() {
  return tbb::this_task_arena::max_concurrency() == 1 ||
         tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) == 1;
}

// Columns to compute at once: for a box, the most whole blocks of its width
// that fit, which its engine combines across block by block.
std::uint32_t ahead_columns(const std::optional<WindowRectangle>& box) {
  if (!box) return kAheadColumns;
  const auto width = static_cast<std::uint32_t>(box->last_column - box->first_column + 1);
  return width <= kAheadColumns ? kAheadColumns / width * width : kAheadColumns;
}

}  // namespace

AheadPools::AheadPools(std::uint32_t rows, std::uint32_t end_col,
                       const std::optional<WindowRectangle>& box)
    : slots_(std::size_t{rows} * kAheadColumns <= kMaxAheadBytes && one_thread()),
      end_col_(end_col),
      columns_(ahead_columns(box)) {
  const std::span<ColumnsAhead> all = slots_.all();
  if (all.empty()) return;
  const std::size_t per_thread = std::size_t{rows} * kAheadColumns;
  // Left uninitialized: a thread writes its columns before it reads them,
  // and the columns of threads that take no narrow piece are never touched.
  bytes_.reset(new unsigned char[per_thread * all.size()]);
  for (std::size_t k = 0; k < all.size(); ++k) all[k].bytes = bytes_.get() + k * per_thread;
}

void reduce_columns_ahead(const WindowJob& job, AheadPools& pools, const TwodPlan& plan,
                          std::pmr::memory_resource* memory) {
  ColumnsAhead* const ahead = pools.for_this_thread();
  if (ahead == nullptr) {
    plan.reduce(job, memory);
    return;
  }
  ImageRect target = job.target;
  const std::size_t height = target.end_row - target.first_row;
  // Copies columns [first, end) of the thread's columns into the output.
  const auto copy_out = [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t c = first; c < end; ++c)
      std::memcpy(job.output(c, target.first_row),
                  ahead->bytes + std::size_t{c - ahead->base_col} * job.rows + target.first_row,
                  height);
  };
  if (ahead->first_col == target.first_col && ahead->first_col < ahead->end_col) {
    const std::uint32_t taken = std::min(ahead->end_col, target.end_col);
    copy_out(target.first_col, taken);
    ahead->first_col = taken;
    target.first_col = taken;
    if (target.first_col == target.end_col) return;
  }
  ahead->end_col = ahead->first_col;  // nothing held until the columns below are done
  if (target.end_col - target.first_col >= pools.columns()) {
    WindowJob rest = job;
    rest.target = target;
    plan.reduce(rest, memory);
    return;
  }
  const std::uint32_t end_col = std::min(pools.end_col(), target.first_col + pools.columns());
  WindowJob wide = job;
  wide.target = {target.first_row, target.end_row, target.first_col, end_col};
  wide.out = ahead->bytes;
  wide.out_col = target.first_col;
  plan.reduce(wide, memory);
  ahead->base_col = target.first_col;
  copy_out(target.first_col, target.end_col);
  ahead->first_col = target.end_col;
  ahead->end_col = end_col;
}

}  // namespace tavmorphop
