// Dilation and erosion of a two-dimensional image by any neighborhood: the
// interior, where every neighbor lies inside the image, in parallel by the
// engine the call's plan chooses for the neighbors' column runs; the border
// serially through the neighborhood services, which clip the neighbors to the
// image.
#ifndef TAVMORPHOP_KERNELS_TWOD_MORPHOLOGY_H
#define TAVMORPHOP_KERNELS_TWOD_MORPHOLOGY_H

#include <cstdint>

#include "between_passes.h"
#include "interior/interior_pass.h"
#include "tavnhood/neighborhood_processor.h"

namespace tavmorphop {

class ColumnRows;
class TwodPlan;

// What the bodies of one interior pass share: the plan derived from the
// routine's description, and the rows the pieces save for the border pass
// (none when null). Built before the loop; each piece writes only its own
// columns' part of `border_rows`.
struct TwodPass {
  const TwodPlan* plan;
  ColumnRows* border_rows;
};

// Interior bodies: one word, the address of the call's pass. A body reads
// the plan's runs instead of copying a processor for its offsets, which
// would change no byte.
class DilateLogicalTwodAlgo {
 public:
  explicit DilateLogicalTwodAlgo(const TwodPass* pass) : pass_(pass) {}
  void operator()(const SubregionPair& piece) const;

 private:
  const TwodPass* pass_;
};

class ErodeLogicalTwodAlgo {
 public:
  explicit ErodeLogicalTwodAlgo(const TwodPass* pass) : pass_(pass) {}
  void operator()(const SubregionPair& piece) const;

 private:
  const TwodPass* pass_;
};

// The interior rectangle for clamped offset bounds (min <= 0 <= max) along
// rows and columns. The comparisons are made on signed 32-bit values.
ImageRect twod_interior(std::uint32_t rows, std::uint32_t cols, std::int32_t min_row,
                        std::int32_t max_row, std::int32_t min_col, std::int32_t max_col);

void dilate_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const unsigned char* mask, const std::uint32_t* mask_size,
                        std::uint32_t mask_dims, unsigned char* out);
void erode_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const unsigned char* mask, const std::uint32_t* mask_size,
                       std::uint32_t mask_dims, unsigned char* out);

// The same, calling `between` between the passes.
void dilate_binary_twod_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                  const unsigned char* mask, const std::uint32_t* mask_size,
                                  std::uint32_t mask_dims, unsigned char* out,
                                  const BetweenPasses& between);
void erode_binary_twod_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out,
                                 const BetweenPasses& between);

}  // namespace tavmorphop

#endif
