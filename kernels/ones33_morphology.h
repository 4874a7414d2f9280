// Dilation and erosion by the 3-by-3 block of nine true elements: the interior
// in parallel with fixed offsets, the border ring serially through the
// neighborhood services.
#ifndef TAVMORPHOP_KERNELS_ONES33_MORPHOLOGY_H
#define TAVMORPHOP_KERNELS_ONES33_MORPHOLOGY_H

#include <cstdint>

#include "between_passes.h"
#include "interior/interior_pass.h"

namespace tavmorphop {

class ColumnRows;

// Interior bodies: the row count, which is also the index step between
// horizontally adjacent elements, and the rows the pass's pieces save for
// the border pass (none when the pass runs alone).
class DilateLogical33InteriorAlgo {
 public:
  DilateLogical33InteriorAlgo(std::uint32_t rows, ColumnRows* border_rows)
      : rows_(rows), border_rows_(border_rows) {}
  void operator()(const SubregionPair& piece) const;

 private:
  std::uint32_t rows_;
  ColumnRows* border_rows_;
};

class ErodeLogical33InteriorAlgo {
 public:
  ErodeLogical33InteriorAlgo(std::uint32_t rows, ColumnRows* border_rows)
      : rows_(rows), border_rows_(border_rows) {}
  void operator()(const SubregionPair& piece) const;

 private:
  std::uint32_t rows_;
  ColumnRows* border_rows_;
};

// Drivers: zero the output, then the interior pass, then the border pass. The
// interior assumes the all-true 3-by-3 mask; only the border reads `mask`.
void dilate_binary_ones33(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                          const unsigned char* mask, const std::uint32_t* mask_size,
                          std::uint32_t mask_dims, unsigned char* out);
void erode_binary_ones33(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                         const unsigned char* mask, const std::uint32_t* mask_size,
                         std::uint32_t mask_dims, unsigned char* out);

// The same, calling `between` between the passes.
void dilate_binary_ones33_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                    const unsigned char* mask, const std::uint32_t* mask_size,
                                    std::uint32_t mask_dims, unsigned char* out,
                                    const BetweenPasses& between);
void erode_binary_ones33_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                   const unsigned char* mask, const std::uint32_t* mask_size,
                                   std::uint32_t mask_dims, unsigned char* out,
                                   const BetweenPasses& between);

// The passes the drivers run, each usable alone. `border_rows`, when not
// null, receives the input rows that the border pass of the 3-by-3 block
// reads (dilate_border_rows() or erode_border_rows() with its bounds), which
// the border pass then takes as `saved` instead of reading the image.
void dilate_binary_ones33_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                   unsigned char* out, ColumnRows* border_rows = nullptr);
void erode_binary_ones33_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                  unsigned char* out, ColumnRows* border_rows = nullptr);

void dilate_binary_ones33_border(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out,
                                 ColumnRows* saved = nullptr);
void erode_binary_ones33_border(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                const unsigned char* mask, const std::uint32_t* mask_size,
                                std::uint32_t mask_dims, unsigned char* out,
                                ColumnRows* saved = nullptr);

}  // namespace tavmorphop

#endif
