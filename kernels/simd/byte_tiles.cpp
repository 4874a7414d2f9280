// Compiled once per instruction set by Highway's foreach_target; the
// functions at the end dispatch to the best one the processor supports.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/byte_tiles.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "simd/byte_tiles.h"

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_SCALAR
// One lane per vector: the tile moves byte by byte.
void LoadTile(const unsigned char* image, std::size_t column_stride, std::uint32_t lo,
              std::uint32_t hi, unsigned char* block, std::size_t row_stride) {
  for (std::uint32_t i = lo; i < hi; ++i)
    for (std::uint32_t j = 0; j < kTileBytes; ++j)
      block[(i - lo) * row_stride + j] = image[j * column_stride + i];
}

void StoreTile(const unsigned char* block, std::size_t row_stride, std::uint32_t lo,
               std::uint32_t hi, bool or_into, unsigned char* image, std::size_t column_stride) {
  for (std::uint32_t i = lo; i < hi; ++i) {
    for (std::uint32_t j = 0; j < kTileBytes; ++j) {
      unsigned char& byte = image[j * column_stride + i];
      byte = block[(i - lo) * row_stride + j] != 0 || (or_into && byte != 0) ? 1 : 0;
    }
  }
}
#else
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::FixedTag<std::uint8_t, kTileBytes>;
using DHalf = hn::FixedTag<std::uint8_t, kTileBytes / 2>;
using V = hn::Vec<D>;

// Interleaving vector k with vector k + N/2 into vectors 2k and 2k + 1
// rotates the bits of the (vector, byte) index left by one. For a full tile
// four rounds swap the index's halves, which is the transpose; for the half
// tile below, the index's three row bits move across the four column bits.
template <std::size_t N>
HWY_INLINE void rotate_index(V (&v)[N], int rounds) {
  const D d;
  for (int round = 0; round < rounds; ++round) {
    V t[N];
    for (std::size_t k = 0; k < N / 2; ++k) {
      t[2 * k] = hn::InterleaveLower(d, v[k], v[k + N / 2]);
      t[2 * k + 1] = hn::InterleaveUpper(d, v[k], v[k + N / 2]);
    }
    for (std::size_t k = 0; k < N; ++k) v[k] = t[k];
  }
}

// Bytes [lo, hi) of the lanes of `d`.
template <typename Tag>
HWY_INLINE auto lanes_in(Tag d, std::uint32_t lo, std::uint32_t hi) {
  const auto index = hn::Iota(d, 0);
  return hn::AndNot(hn::Lt(index, hn::Set(d, static_cast<std::uint8_t>(lo))),
                    hn::Lt(index, hn::Set(d, static_cast<std::uint8_t>(hi))));
}

// The row side of a tile: block rows [0, hi - lo) to and from vectors lo..hi
// of v, the other vectors zero on the way in.
template <std::size_t N>
HWY_INLINE void rows_from_block(const unsigned char* block, std::size_t row_stride,
                                std::uint32_t lo, std::uint32_t hi, V (&v)[N]) {
  const D d;
  for (std::uint32_t i = 0; i < N; ++i)
    v[i] = i >= lo && i < hi ? hn::LoadU(d, block + (i - lo) * row_stride) : hn::Zero(d);
}
template <std::size_t N>
HWY_INLINE void rows_to_block(const V (&v)[N], std::uint32_t lo, std::uint32_t hi,
                              unsigned char* block, std::size_t row_stride) {
  const D d;
  for (std::uint32_t i = lo; i < hi; ++i) hn::StoreU(v[i], d, block + (i - lo) * row_stride);
}

// How a tile's columns are stored, Lanes(d) bytes each: rows [lo, hi) from
// the tile, the others as they were. Columns whose rows cover them all,
// without or_into, are written without being read.
template <typename Tag>
struct ColumnStore {
  ColumnStore(Tag d, std::uint32_t lo, std::uint32_t hi, bool or_into)
      : d(d),
        in_range(lanes_in(d, lo, hi)),
        or_into(or_into),
        reads(or_into || lo != 0 || hi != hn::Lanes(d)) {}

  void operator()(hn::Vec<Tag> value, unsigned char* column) const {
    const auto old = reads ? hn::LoadU(d, column) : hn::Zero(d);
    const auto result = hn::Min(or_into ? hn::Or(value, old) : value, hn::Set(d, 1));
    hn::StoreU(hn::IfThenElse(in_range, result, old), d, column);
  }

  Tag d;
  hn::Mask<Tag> in_range;
  bool or_into;
  bool reads;
};

// Tiles of at most 8 rows move 8 bytes per column: vector k holds columns
// 2k and 2k + 1, so the (vector, byte) index is (column, row) and four
// rotations make it (row, column); three take it back.
void LoadHalfTile(const unsigned char* image, std::size_t column_stride, std::uint32_t lo,
                  std::uint32_t hi, unsigned char* block, std::size_t row_stride) {
  const D d;
  const DHalf half;
  V v[kTileBytes / 2];
  for (std::size_t k = 0; k < kTileBytes / 2; ++k) {
    const unsigned char* column = image + 2 * k * column_stride;
    v[k] = hn::Combine(d, hn::LoadU(half, column + column_stride), hn::LoadU(half, column));
  }
  rotate_index(v, 4);
  rows_to_block(v, lo, hi, block, row_stride);
}

void StoreHalfTile(const unsigned char* block, std::size_t row_stride, std::uint32_t lo,
                   std::uint32_t hi, bool or_into, unsigned char* image,
                   std::size_t column_stride) {
  const DHalf half;
  V v[kTileBytes / 2];
  rows_from_block(block, row_stride, lo, hi, v);
  rotate_index(v, 3);
  const ColumnStore store(half, lo, hi, or_into);
  for (std::size_t k = 0; k < kTileBytes / 2; ++k) {
    unsigned char* column = image + 2 * k * column_stride;
    store(hn::LowerHalf(half, v[k]), column);
    store(hn::UpperHalf(half, v[k]), column + column_stride);
  }
}

void LoadTile(const unsigned char* image, std::size_t column_stride, std::uint32_t lo,
              std::uint32_t hi, unsigned char* block, std::size_t row_stride) {
  if (hi <= kTileBytes / 2) return LoadHalfTile(image, column_stride, lo, hi, block, row_stride);
  const D d;
  V v[kTileBytes];
  for (std::size_t j = 0; j < kTileBytes; ++j) v[j] = hn::LoadU(d, image + j * column_stride);
  rotate_index(v, 4);
  rows_to_block(v, lo, hi, block, row_stride);
}

void StoreTile(const unsigned char* block, std::size_t row_stride, std::uint32_t lo,
               std::uint32_t hi, bool or_into, unsigned char* image, std::size_t column_stride) {
  if (hi <= kTileBytes / 2)
    return StoreHalfTile(block, row_stride, lo, hi, or_into, image, column_stride);
  const D d;
  V v[kTileBytes];
  rows_from_block(block, row_stride, lo, hi, v);
  rotate_index(v, 4);
  const ColumnStore store(d, lo, hi, or_into);
  for (std::size_t j = 0; j < kTileBytes; ++j) store(v[j], image + j * column_stride);
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace tavmorphop::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(LoadTile);
HWY_EXPORT(StoreTile);

void load_tile(const unsigned char* image, std::size_t column_stride, std::uint32_t lo,
               std::uint32_t hi, unsigned char* block, std::size_t row_stride) {
  HWY_DYNAMIC_DISPATCH(LoadTile)(image, column_stride, lo, hi, block, row_stride);
}

void store_tile(const unsigned char* block, std::size_t row_stride, std::uint32_t lo,
                std::uint32_t hi, bool or_into, unsigned char* image, std::size_t column_stride) {
  HWY_DYNAMIC_DISPATCH(StoreTile)(block, row_stride, lo, hi, or_into, image, column_stride);
}

}  // namespace tavmorphop::simd
#endif
