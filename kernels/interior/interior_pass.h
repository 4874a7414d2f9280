// The parallel interior pass shared by the two-dimensional kernels: the pair
// of input and output subregions over the interior rectangle and the loop
// over its pieces.
#ifndef TAVMORPHOP_KERNELS_INTERIOR_PASS_H
#define TAVMORPHOP_KERNELS_INTERIOR_PASS_H

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_group.h>

#include <cstdint>

#include "splittable_pair.h"
#include "splittable_subregion_wrapper.h"

namespace tavmorphop {

using ByteSubregion = quel::SplittableSubregionWrapper<unsigned char>;
using SubregionPair = quel::SplittablePair<ByteSubregion, ByteSubregion>;
static_assert(quel::TbbRange<ByteSubregion> && quel::TbbRange<SubregionPair>);

// Pieces of at most this many elements are not divided further.
inline constexpr std::uint32_t kGrainSize = 1000;

// Rows [first_row, end_row) of columns [first_col, end_col).
struct ImageRect {
  std::uint32_t first_row;
  std::uint32_t end_row;
  std::uint32_t first_col;
  std::uint32_t end_col;
};

// Runs `body` over the interior of an R-by-C image in parallel and returns when
// every piece is done. An exception from a body cancels the loop and is
// rethrown here.
//
// The loop's context is isolated from the caller's: a host that cancels its
// own task group while the loop runs would otherwise skip pieces silently,
// and the call would return normally with those pieces' bytes missing.
template <typename Body>
void run_interior_pass(const unsigned char* in, unsigned char* out, std::uint32_t rows,
                       std::uint32_t cols, const ImageRect& rect, const Body& body) {
  const auto subregion = [&](unsigned char* data) {
    return ByteSubregion(data, rows, cols, rect.end_row - rect.first_row,
                         rect.end_col - rect.first_col, rect.first_row, rect.first_col, kGrainSize);
  };
  // The input range is only ever read through; both ranges share one type.
  const SubregionPair pair(subregion(const_cast<unsigned char*>(in)), subregion(out));
  tbb::task_group_context isolated(tbb::task_group_context::isolated);
  tbb::parallel_for(pair, body, tbb::auto_partitioner(), isolated);
}

// The rectangle a subregion covers.
inline ImageRect rect_of(const ByteSubregion& region) {
  return {region.firstRow, region.firstRow + region.subRows, region.firstCol,
          region.firstCol + region.subCols};
}

}  // namespace tavmorphop

#endif
