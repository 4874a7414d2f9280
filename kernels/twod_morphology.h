// Dilation and erosion of a two-dimensional image by any neighborhood: the
// interior, where every neighbor lies inside the image, in parallel with the
// neighbors' linear offsets; the border serially through the processor, which
// clips the neighbors to the image.
#ifndef TAVMORPHOP_KERNELS_TWOD_MORPHOLOGY_H
#define TAVMORPHOP_KERNELS_TWOD_MORPHOLOGY_H

#include <cstdint>

#include "between_passes.h"
#include "interior_pass.h"
#include "tavnhood/neighborhood_processor.h"

namespace tavmorphop {

class ColumnRows;
class TwodPlan;

// Interior bodies: the routine's processor, which each call copies to read
// the neighbor offsets, and the plan derived from the same processor before
// the loop, which a call takes when the offsets it read are the plan's. Both
// are not changed while the loop runs, so concurrent calls are safe. Each
// call also saves its columns' rows of `border_rows` for the border pass
// (none when null).
class DilateLogicalTwodAlgo {
 public:
  DilateLogicalTwodAlgo(const NeighborhoodProcessor* processor, const TwodPlan* plan,
                        ColumnRows* border_rows)
      : processor_(processor), plan_(plan), border_rows_(border_rows) {}
  void operator()(const SubregionPair& piece) const;

 private:
  const NeighborhoodProcessor* processor_;
  const TwodPlan* plan_;
  ColumnRows* border_rows_;  // the call's, shared by the copies oneTBB makes
};

class ErodeLogicalTwodAlgo {
 public:
  ErodeLogicalTwodAlgo(const NeighborhoodProcessor* processor, const TwodPlan* plan,
                       ColumnRows* border_rows)
      : processor_(processor), plan_(plan), border_rows_(border_rows) {}
  void operator()(const SubregionPair& piece) const;

 private:
  const NeighborhoodProcessor* processor_;
  const TwodPlan* plan_;
  ColumnRows* border_rows_;  // the call's, shared by the copies oneTBB makes
};

// The interior rectangle for clamped offset bounds (min <= 0 <= max) along
// rows and columns. The comparisons are made on signed 32-bit values.
InteriorRect twod_interior(std::uint32_t rows, std::uint32_t cols, std::int32_t min_row,
                           std::int32_t max_row, std::int32_t min_col, std::int32_t max_col);

void dilate_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const unsigned char* mask, const std::uint32_t* mask_size,
                        std::uint32_t mask_dims, unsigned char* out);
void erode_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const unsigned char* mask, const std::uint32_t* mask_size,
                       std::uint32_t mask_dims, unsigned char* out);

// The same, calling `between` between the passes.
void dilate_binary_twod_observed(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out,
                                 const BetweenPasses& between);
void erode_binary_twod_observed(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                const unsigned char* mask, const std::uint32_t* mask_size,
                                std::uint32_t mask_dims, unsigned char* out,
                                const BetweenPasses& between);

}  // namespace tavmorphop

#endif
