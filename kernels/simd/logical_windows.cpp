// Compiled once per instruction set by Highway's foreach_target; the entry
// points at the end dispatch to the best one the processor supports.
#include "simd/logical_windows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/logical_windows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<std::uint8_t>;

struct MaxOp {
  static constexpr std::uint8_t kIdentity = 0;
  template <class V>
  static V combine(V a, V b) {
    return hn::Max(a, b);
  }
  static std::uint8_t combine(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
};

struct MinOp {
  static constexpr std::uint8_t kIdentity = 0xFF;
  template <class V>
  static V combine(V a, V b) {
    return hn::Min(a, b);
  }
  static std::uint8_t combine(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
};

// Output rows per block: a block's pyramids (about 0.5 KiB each) stay in
// L1 whatever the sources' layout. Longer windows are taken in pieces of
// kMaxLength rows.
constexpr std::size_t kBlock = 256;
constexpr std::size_t kMaxLength = 256;
// Room past the end of a buffer for whole-vector reads.
constexpr std::size_t kPadding = 128;
constexpr std::size_t kLevelBytes = kBlock + kMaxLength + kPadding;

// Windows this small are read straight from their sources, count * length
// loads per vector; larger ones go through a pyramid of their own.
constexpr std::uint32_t kMaxDirectLoads = 4;

// One pass combines at most this many shifted rows and holds at most this
// many pyramids; a call with more makes more passes through an accumulator.
constexpr std::size_t kMaxTaps = 32;
constexpr std::size_t kMaxPyramids = 8;

// dst[i] = v(i) for i < n, n >= lanes, the last vector ending at n: for
// reads that must not pass the end of their sources.
template <class Value>
HWY_INLINE void produce(std::uint8_t* HWY_RESTRICT dst, std::size_t n, Value v) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) hn::StoreU(v(i), d, dst + i);
  if (i < n) hn::StoreU(v(n - lanes), d, dst + n - lanes);
}

// Level k of a pyramid holds at i the combination of the sources over rows
// i .. i + 2^k - 1; returns the top level, in `level`, for a window of
// `length` rows over n outputs (n >= lanes). The first level built reads
// the sources, never past the window's rows; the others are built in place,
// ascending (each vector is loaded before the one below it is stored), over
// whole vectors: what lies past a level's valid rows is never used.
template <class Op>
void build_pyramid(const unsigned char* const* sources, std::uint32_t count, std::size_t first,
                   std::uint32_t length, std::size_t n, std::uint8_t* HWY_RESTRICT level) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t extent = n + length - 1;
  const int top = std::bit_width(length) - 1;
  int built = 0;
  if (count > 1) {
    produce(level, extent, [&](std::size_t i) HWY_ATTR {
      auto v = hn::LoadU(d, sources[0] + first + i);
      for (std::uint32_t s = 1; s < count; ++s)
        v = Op::combine(v, hn::LoadU(d, sources[s] + first + i));
      return v;
    });
  } else {
    const unsigned char* source = sources[0] + first;
    produce(level, extent - 1, [&](std::size_t i) HWY_ATTR {
      return Op::combine(hn::LoadU(d, source + i), hn::LoadU(d, source + i + 1));
    });
    built = 1;
  }
  for (int k = built + 1; k <= top; ++k) {
    const std::size_t half = std::size_t{1} << (k - 1);
    const std::size_t valid = extent + 1 - (std::size_t{1} << k);
    for (std::size_t i = 0; i < valid; i += lanes)
      hn::Store(Op::combine(hn::Load(d, level + i), hn::LoadU(d, level + i + half)), d, level + i);
  }
}

// The rows [0, n) (n >= lanes) of the combination of `count` shifted rows,
// into dst, reduced to 0 and 1 when `to_logical`. Two vectors at a time
// keep two chains in flight; the last vector ends at n (an element done
// twice gets the same value: also in place, the combinations being
// idempotent).
template <class Op>
void combine_taps(const unsigned char* const* taps, std::size_t count, std::uint8_t* dst,
                  std::size_t n, bool to_logical) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const auto finish = [&](auto v) HWY_ATTR { return to_logical ? hn::Min(v, one) : v; };
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    auto a = hn::LoadU(d, taps[0] + i);
    auto b = hn::LoadU(d, taps[0] + i + lanes);
    for (std::size_t k = 1; k < count; ++k) {
      a = Op::combine(a, hn::LoadU(d, taps[k] + i));
      b = Op::combine(b, hn::LoadU(d, taps[k] + i + lanes));
    }
    hn::StoreU(finish(a), d, dst + i);
    hn::StoreU(finish(b), d, dst + i + lanes);
  }
  for (; i < n; i += lanes) {
    const std::size_t at = std::min(i, n - lanes);
    auto a = hn::LoadU(d, taps[0] + at);
    for (std::size_t k = 1; k < count; ++k) a = Op::combine(a, hn::LoadU(d, taps[k] + at));
    hn::StoreU(finish(a), d, dst + at);
  }
}

// A block shorter than a vector, byte by byte from the definition.
template <class Op>
void block_by_bytes(const WindowTerm* terms, std::size_t count, std::size_t first,
                    unsigned char* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t v = Op::kIdentity;
    for (std::size_t t = 0; t < count; ++t)
      for (std::uint32_t s = 0; s < terms[t].count; ++s)
        for (std::uint32_t r = 0; r < terms[t].length; ++r)
          v = Op::combine(v, terms[t].sources[s][first + i + r]);
    out[i] = v != 0 ? 1 : 0;
  }
}

template <class Op>
void Windows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  HWY_ALIGN std::uint8_t acc[kBlock + kPadding];
  HWY_ALIGN std::uint8_t levels[kMaxPyramids][kLevelBytes];
  const unsigned char* taps[kMaxTaps];
  for (std::size_t b = 0; b < n; b += kBlock) {
    // A last block shorter than a vector starts earlier instead, redoing a
    // few rows of the block before (with the same result).
    const std::size_t b0 = n - b < lanes && n >= lanes ? n - lanes : b;
    const std::size_t nb = std::min(kBlock, n - b0);
    if (nb < lanes) {
      block_by_bytes<Op>(terms, count, b0, out + b0, nb);
      continue;
    }
    std::size_t used_taps = 0;
    std::size_t used_levels = 0;
    // Folds the rows gathered so far into the accumulator, which the next
    // pass reads as its first row.
    const auto flush = [&] {
      combine_taps<Op>(taps, used_taps, acc, nb, false);
      taps[0] = acc;
      used_taps = 1;
      used_levels = 0;
    };
    const auto add_tap = [&](const unsigned char* row) {
      if (used_taps == kMaxTaps) flush();
      taps[used_taps++] = row;
    };
    for (std::size_t t = 0; t < count; ++t) {
      const WindowTerm& term = terms[t];
      for (std::uint32_t part = 0; part < term.length; part += kMaxLength) {
        const auto length =
            static_cast<std::uint32_t>(std::min<std::size_t>(kMaxLength, term.length - part));
        const std::size_t first = b0 + part;
        if (length == 1 || term.count * length <= kMaxDirectLoads) {
          for (std::uint32_t s = 0; s < term.count; ++s)
            for (std::uint32_t r = 0; r < length; ++r) add_tap(term.sources[s] + first + r);
          continue;
        }
        if (used_levels == kMaxPyramids || used_taps + 2 > kMaxTaps) flush();
        std::uint8_t* level = levels[used_levels++];
        build_pyramid<Op>(term.sources, term.count, first, length, nb, level);
        const std::size_t top_piece = std::size_t{1} << (std::bit_width(length) - 1);
        taps[used_taps++] = level;
        taps[used_taps++] = level + (length - top_piece);
      }
    }
    combine_taps<Op>(taps, used_taps, out + b0, nb, true);
  }
}

void AnyTrueWindows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
  Windows<MaxOp>(terms, count, out, n);
}
void AllTrueWindows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
  Windows<MinOp>(terms, count, out, n);
}

}  // namespace tavmorphop::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(AnyTrueWindows);
HWY_EXPORT(AllTrueWindows);

void any_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n) {
  HWY_DYNAMIC_DISPATCH(AnyTrueWindows)(terms, count, out, n);
}

void all_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n) {
  HWY_DYNAMIC_DISPATCH(AllTrueWindows)(terms, count, out, n);
}

}  // namespace tavmorphop::simd
#endif
