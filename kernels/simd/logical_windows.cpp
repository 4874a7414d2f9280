// Compiled once per instruction set by Highway's foreach_target; the entry
// points at the end dispatch to the best one the processor supports.
#include "simd/logical_windows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/logical_windows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "simd/logical_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<std::uint8_t>;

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
constexpr std::uint32_t kMaxLoadsWithoutPyramid = 4;

bool needs_pyramid(std::uint32_t count, std::uint32_t length) {
  return length > 1 && count * length > kMaxLoadsWithoutPyramid;
}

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

// The pyramid level whose taps a window reads: the lowest at which it takes
// at most this many. A level costs a pass of two loads and a store per
// vector, a tap one load in the final pass: a window of 15 rows is
// cheapest from level 1 with 8 taps (docs/tuning.md).
constexpr std::size_t kMaxPyramidTaps = 8;

int top_level(std::uint32_t length) {
  int k = 1;
  while ((std::size_t{length} + (std::size_t{1} << k) - 1) >> k > kMaxPyramidTaps) ++k;
  return k;
}

// Level k of a pyramid holds at i the combination of the sources over rows
// i .. i + 2^k - 1; builds levels 1 .. top for a window of `length` rows
// over n outputs (2^top <= length), from the sources' row `first` on. Level
// 1 is read straight from the sources, never past the window's rows; the
// others are built in place, ascending (each vector is loaded before the
// one below it is stored), over whole vectors: what lies past a level's
// valid rows is never used. Levels shorter than a vector go byte by byte.
template <class Op>
void build_pyramid(const unsigned char* const* sources, std::uint32_t count, std::size_t first,
                   std::uint32_t length, int top, std::size_t n, std::uint8_t* HWY_RESTRICT level) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t extent = n + length - 1;
  const unsigned char* source = sources[0] + first;
  if (extent - 1 < lanes) {
    for (std::size_t i = 0; i + 1 < extent; ++i) {
      std::uint8_t v = Op::combine(source[i], source[i + 1]);
      for (std::uint32_t s = 1; s < count; ++s)
        v = Op::combine(v, Op::combine(sources[s][first + i], sources[s][first + i + 1]));
      level[i] = v;
    }
    for (int k = 2; k <= top; ++k) {
      const std::size_t half = std::size_t{1} << (k - 1);
      for (std::size_t i = 0; i + (std::size_t{1} << k) <= extent; ++i)
        level[i] = Op::combine(level[i], level[i + half]);
    }
    return;
  }
  if (count == 1) {
    produce(level, extent - 1, [&](std::size_t i) HWY_ATTR {
      return Op::combine(hn::LoadU(d, source + i), hn::LoadU(d, source + i + 1));
    });
  } else {
    produce(level, extent - 1, [&](std::size_t i) HWY_ATTR {
      auto v = Op::combine(hn::LoadU(d, source + i), hn::LoadU(d, source + i + 1));
      for (std::uint32_t s = 1; s < count; ++s) {
        const unsigned char* other = sources[s] + first;
        v = Op::combine(v, Op::combine(hn::LoadU(d, other + i), hn::LoadU(d, other + i + 1)));
      }
      return v;
    });
  }
  for (int k = 2; k <= top; ++k) {
    const std::size_t half = std::size_t{1} << (k - 1);
    const std::size_t valid = extent + 1 - (std::size_t{1} << k);
    for (std::size_t i = 0; i < valid; i += lanes)
      hn::StoreU(Op::combine(hn::LoadU(d, level + i), hn::LoadU(d, level + i + half)), d,
                 level + i);
  }
}

// The pyramid's top level for each column of a block.
template <class Op>
void Pyramid(const PyramidLevels& pyramid) {
  for (std::size_t j = 0; j < pyramid.columns; ++j)
    build_pyramid<Op>(pyramid.sources, pyramid.count, j * pyramid.source_stride, pyramid.length,
                      pyramid.top, pyramid.n, pyramid.level + j * pyramid.level_stride);
}

// The rows [0, n) (n >= lanes) of the combination of `count` shifted rows,
// into dst, reduced to 0 and 1 when `to_logical`. Two vectors at a time
// keep two chains in flight; the last vector ends at n (an element done
// twice gets the same value: also in place, the combinations being
// idempotent). Inlined with a count known at compile time, the loop over
// the rows unrolls and their pointers stay in registers.
template <class Op>
HWY_INLINE void combine_taps(const unsigned char* const* taps, std::size_t count, std::uint8_t* dst,
                             std::size_t n, bool to_logical) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const auto at = [&](std::size_t i) HWY_ATTR {
    auto v = hn::LoadU(d, taps[0] + i);
    for (std::size_t k = 1; k < count; ++k) v = Op::combine(v, hn::LoadU(d, taps[k] + i));
    return to_logical ? hn::Min(v, one) : v;
  };
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    const auto a = at(i);
    const auto b = at(i + lanes);
    hn::StoreU(a, d, dst + i);
    hn::StoreU(b, d, dst + i + lanes);
  }
  for (; i < n; i += lanes) {
    const std::size_t last = std::min(i, n - lanes);
    hn::StoreU(at(last), d, dst + last);
  }
}

// The output rows [0, n) of a single window from its pyramid's top level,
// whose pieces of `piece` rows it takes kTaps of, with the tap pointers
// computed here and held in registers: through the general path's array
// of taps the same window takes a fifth longer.
template <class Op, std::size_t kTaps>
void window_from_level(const std::uint8_t* level, std::size_t piece, std::uint32_t length,
                       unsigned char* out, std::size_t n) {
  const unsigned char* taps[kTaps];
  for (std::size_t k = 0; k + 1 < kTaps; ++k) taps[k] = level + k * piece;
  taps[kTaps - 1] = level + (length - piece);
  combine_taps<Op>(taps, kTaps, out, n, true);
}

// Calls the window compiled for its tap count, at most kMaxPyramidTaps.
template <class Op, std::size_t... kCounts>
void window_from_level(const std::uint8_t* level, std::size_t piece, std::uint32_t length,
                       unsigned char* out, std::size_t n, std::index_sequence<kCounts...>) {
  using Window =
      void (*)(const std::uint8_t*, std::size_t, std::uint32_t, unsigned char*, std::size_t);
  static constexpr Window kWindows[] = {&window_from_level<Op, kCounts + 1>...};
  const std::size_t taps = std::min<std::size_t>((length + piece - 1) / piece, kMaxPyramidTaps);
  kWindows[taps - 1](level, piece, length, out, n);
}

// A block shorter than a vector, byte by byte from the definition.
template <class Op>
void block_by_bytes(const WindowTerm* terms, std::size_t count, std::size_t first,
                    unsigned char* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t v = Op::kNeutral;
    for (std::size_t t = 0; t < count; ++t)
      for (std::uint32_t s = 0; s < terms[t].count; ++s)
        for (std::uint32_t r = 0; r < terms[t].length; ++r)
          v = Op::combine(v, terms[t].sources[s][first + i + r]);
    out[i] = v != 0 ? 1 : 0;
  }
}

// The pass of one term across several sources over a few rows, with single
// rows beside it (the 5-by-5 ellipse: five columns over three rows, and two
// single rows): the combination across stays in a register and is taken at
// the following rows by shifting it against the next vector, instead of
// being stored and loaded back at each row (docs/tuning.md). Counts known at compile time keep the
// sources' pointers in registers: with loops over them a hand-written pass took twice as long.

// The targets whose byte shifts this pass is written for: AVX2 and AVX-512,
// which shift within 128-bit blocks, and those of a single 128-bit block.
// (This file is compiled once per target.)
#undef TAVMORPHOP_SHIFTED_WINDOWS
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4 || \
    HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_EMU128
#define TAVMORPHOP_SHIFTED_WINDOWS 1

// The terms as one shifted window when they are one: the first across 2 to
// kMaxShiftedSources sources over at most kMaxShiftedLength rows, the others
// single rows, at most kMaxShiftedSingles in all; `singles` receives their
// sources.
bool as_shifted_window(const WindowTerm* terms, std::size_t count, const unsigned char** singles,
                       ShiftedWindow& window) {
  if (terms[0].count < 2 || terms[0].count > kMaxShiftedSources ||
      terms[0].length > kMaxShiftedLength)
    return false;
  std::uint32_t single_count = 0;
  for (std::size_t t = 1; t < count; ++t) {
    if (terms[t].length != 1 || single_count + terms[t].count > kMaxShiftedSingles) return false;
    for (std::uint32_t s = 0; s < terms[t].count; ++s)
      singles[single_count++] = terms[t].sources[s];
  }
  window = {terms[0].sources, terms[0].count, terms[0].length, singles, single_count, 0};
  return true;
}

// Bytes kShift .. kShift + lanes - 1 of the rows in cur followed by next.
template <int kShift, class D, class V>
HWY_INLINE V rows_from(D d, V cur, V next) {
  if constexpr (kShift == 0) {
    return cur;
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
  } else if constexpr (sizeof(V) == 32) {
    // The upper block of cur and the lower one of next form the pair that
    // the result's upper block is shifted out of.
    return hn::CombineShiftRightBytes<kShift>(d, hn::ConcatLowerUpper(d, next, cur), cur);
#endif
#if HWY_TARGET == HWY_AVX3
  } else if constexpr (sizeof(V) == 64) {
    // Blocks 1 to 3 of cur and block 0 of next: the block after each block
    // of cur, which its shift takes bytes from.
    const V following{_mm512_alignr_epi64(next.raw, cur.raw, 2)};
    return hn::CombineShiftRightBytes<kShift>(d, following, cur);
#endif
  } else {
    return hn::CombineShiftRightBytes<kShift>(d, next, cur);
  }
}

// The shifted pass's vector width on every target: 64 bytes gained in the
// caches and lost more on large images (docs/tuning.md, "The AVX-512 target").
constexpr std::size_t kShiftedVectorBytes = 32;

// The shifted pass for kCount sources over `length` rows and kSingles single
// rows, column after column of the block. A vector of output needs the rows
// of its own and the next vector of the combination across; where the next
// one would read past the sources, the last vectors take their rows by plain
// loads, ending at n.
template <class Op, std::size_t kCount, std::size_t kSingles>
void ShiftedPass(const ShiftedWindow& window, unsigned char* out, std::size_t out_stride,
                 std::size_t n, std::size_t columns) {
  const hn::CappedTag<std::uint8_t, kShiftedVectorBytes> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const std::uint32_t length = window.length;
  const unsigned char* a[kCount];
  for (std::size_t s = 0; s < kCount; ++s) a[s] = window.across[s];
  const unsigned char* p[kSingles + 1];
  for (std::size_t k = 0; k < kSingles; ++k) p[k] = window.singles[k];
  const auto across_at = [&](std::size_t i) HWY_ATTR {
    auto v = hn::LoadU(d, a[0] + i);
    for (std::size_t s = 1; s < kCount; ++s) v = Op::combine(v, hn::LoadU(d, a[s] + i));
    return v;
  };
  const auto with_singles = [&](auto v, std::size_t i) HWY_ATTR {
    for (std::size_t k = 0; k < kSingles; ++k) v = Op::combine(v, hn::LoadU(d, p[k] + i));
    return hn::Min(v, one);
  };
  const std::size_t readable = n + length - 1;
  for (std::size_t j = 0; j < columns; ++j) {
    if (j != 0) {
      for (std::size_t s = 0; s < kCount; ++s) a[s] += window.stride;
      for (std::size_t k = 0; k < kSingles; ++k) p[k] += window.stride;
      out += out_stride;
    }
    // The loads across go from where the first source is aligned (the
    // sources are columns of one image, aligned alike when its row count is
    // a multiple of the vector), after a first vector of plain loads.
    const auto plain_at = [&](std::size_t at) HWY_ATTR {
      auto v = across_at(at);
      for (std::uint32_t r = 1; r < length; ++r) v = Op::combine(v, across_at(at + r));
      hn::StoreU(with_singles(v, at), d, out + at);
    };
    std::size_t i = 0;
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(a[0]) % lanes;
    if (skew != 0 && n >= 2 * lanes) {
      plain_at(0);
      i = lanes - skew;
    }
    // The window over the rows of cur, continued in next.
    const auto window_of = [&](auto cur, auto next) HWY_ATTR {
      auto v = cur;
      if (length > 1) v = Op::combine(v, rows_from<1>(d, cur, next));
      if (length > 2) v = Op::combine(v, rows_from<2>(d, cur, next));
      if (length > 3) v = Op::combine(v, rows_from<3>(d, cur, next));
      if (length > 4) v = Op::combine(v, rows_from<4>(d, cur, next));
      return v;
    };
    if (n >= i + lanes && readable >= i + 2 * lanes) {
      // Two vectors at a time, as two chains in flight.
      auto cur = across_at(i);
      for (; i + 2 * lanes <= n && i + 3 * lanes <= readable; i += 2 * lanes) {
        const auto next = across_at(i + lanes);
        const auto after = across_at(i + 2 * lanes);
        hn::StoreU(with_singles(window_of(cur, next), i), d, out + i);
        hn::StoreU(with_singles(window_of(next, after), i + lanes), d, out + i + lanes);
        cur = after;
      }
      for (; i + lanes <= n && i + 2 * lanes <= readable; i += lanes) {
        const auto next = across_at(i + lanes);
        hn::StoreU(with_singles(window_of(cur, next), i), d, out + i);
        cur = next;
      }
    }
    for (; i < n && n >= lanes; i += lanes) {
      i = std::min(i, n - lanes);
      plain_at(i);
    }
    for (; i < n; ++i) {
      std::uint8_t v = Op::kNeutral;
      for (std::size_t s = 0; s < kCount; ++s)
        for (std::uint32_t r = 0; r < length; ++r) v = Op::combine(v, a[s][i + r]);
      for (std::size_t k = 0; k < kSingles; ++k) v = Op::combine(v, p[k][i]);
      out[i] = v != 0 ? 1 : 0;
    }
  }
}

// Calls the shifted pass compiled for the window's counts: entry
// (c - 2) * (kMaxShiftedSingles + 1) + k is for c sources across and k
// singles.
template <class Op, std::size_t... kEntries>
void shifted_pass(const ShiftedWindow& window, unsigned char* out, std::size_t out_stride,
                  std::size_t n, std::size_t columns, std::index_sequence<kEntries...>) {
  using Pass =
      void (*)(const ShiftedWindow&, unsigned char*, std::size_t, std::size_t, std::size_t);
  constexpr std::size_t kRow = kMaxShiftedSingles + 1;
  static constexpr Pass kPasses[] = {&ShiftedPass<Op, kEntries / kRow + 2, kEntries % kRow>...};
  kPasses[(window.across_count - 2) * kRow + window.single_count](window, out, out_stride, n,
                                                                  columns);
}

template <class Op>
void shifted_windows(const ShiftedWindow& window, unsigned char* out, std::size_t out_stride,
                     std::size_t n, std::size_t columns) {
  shifted_pass<Op>(window, out, out_stride, n, columns,
                   std::make_index_sequence<(kMaxShiftedSources - 1) * (kMaxShiftedSingles + 1)>());
}
#endif

// The windows through pyramids of their own, 256 rows at a time.
template <class Op>
void PyramidWindows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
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
    // One term that needs one pyramid, as the rectangle path passes: its
    // taps straight from the pyramid's top level.
    if (count == 1 && terms[0].length <= kMaxLength &&
        needs_pyramid(terms[0].count, terms[0].length)) {
      const int top = top_level(terms[0].length);
      build_pyramid<Op>(terms[0].sources, terms[0].count, b0, terms[0].length, top, nb, levels[0]);
      window_from_level<Op>(levels[0], std::size_t{1} << top, terms[0].length, out + b0, nb,
                            std::make_index_sequence<kMaxPyramidTaps>());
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
        if (!needs_pyramid(term.count, length)) {
          for (std::uint32_t s = 0; s < term.count; ++s)
            for (std::uint32_t r = 0; r < length; ++r) add_tap(term.sources[s] + first + r);
          continue;
        }
        const int top = top_level(length);
        const std::size_t piece = std::size_t{1} << top;
        if (used_levels == kMaxPyramids || used_taps + kMaxPyramidTaps > kMaxTaps) flush();
        std::uint8_t* level = levels[used_levels++];
        build_pyramid<Op>(term.sources, term.count, first, length, top, nb, level);
        for (std::size_t start = 0; start + piece < length; start += piece)
          taps[used_taps++] = level + start;
        taps[used_taps++] = level + (length - piece);
      }
    }
    combine_taps<Op>(taps, used_taps, out + b0, nb, true);
  }
}

#ifdef TAVMORPHOP_SHIFTED_WINDOWS
// A window of 2 to kMaxDoubledLength rows over one or two sources (the
// rectangle path's columns), with the window's pyramid held in registers:
// level j, the combination over 2^j rows, is level j - 1 combined with
// itself shifted by 2^(j - 1) rows against its next vector, so each level
// runs one vector ahead of the one above it, and the output is the top
// level combined with itself shifted by the rest of the window. Per output
// vector that is one load per source and a shift per level, where the
// pyramid in memory stores its levels and loads them back at every tap
// (docs/tuning.md). Levels kept in arrays of vectors, and a last shift chosen
// at run time, went through the stack and took longer than the pyramid in
// memory.
constexpr std::uint32_t kMaxDoubledSources = 2;
constexpr std::uint32_t kMaxDoubledLength = 16;

bool takes_doubled_pass(const WindowTerm* terms, std::size_t count) {
  return count == 1 && terms[0].count <= kMaxDoubledSources && terms[0].length >= 2 &&
         terms[0].length <= kMaxDoubledLength;
}

// The doubled window of kCount sources over kLength rows, over the output
// rows from 0 on as far as its loads stay within the sources and their
// slack; returns how many rows it wrote, a multiple of the vector. Level j's
// vector for output vector v is built from level j - 1's vectors v + 1 and
// v + 2 of the previous step's (up to the top level, kTop).
template <class Op, std::size_t kCount, std::uint32_t kLength>
std::size_t DoubledPass(const unsigned char* const* sources, std::size_t slack, unsigned char* out,
                        std::size_t n) {
  constexpr int kTop = std::bit_width(kLength) - 1;
  constexpr int kRest = static_cast<int>(kLength) - (1 << kTop);
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const unsigned char* a[kCount];
  for (std::size_t s = 0; s < kCount; ++s) a[s] = sources[s];
  const auto across_at = [&](std::size_t v) HWY_ATTR {
    auto h = hn::LoadU(d, a[0] + v * lanes);
    for (std::size_t s = 1; s < kCount; ++s) h = Op::combine(h, hn::LoadU(d, a[s] + v * lanes));
    return h;
  };
  // Level j from level j - 1's vector and its next one.
  const auto doubled = [&](auto shift, auto cur, auto next) HWY_ATTR {
    return Op::combine(cur, rows_from<decltype(shift)::value>(d, cur, next));
  };
  using Half = std::integral_constant<int, 1>;
  using Quarter = std::integral_constant<int, 2>;
  using Eighth = std::integral_constant<int, 4>;
  using Sixteenth = std::integral_constant<int, 8>;
  // Output vector v reads level 0 up to vector v + kTop + 1.
  const std::size_t readable = (n + kLength - 1 + slack) / lanes;
  if (readable < kTop + 2 || n < lanes) return 0;
  const std::size_t vectors = std::min(n / lanes, readable - (kTop + 1));
  // p<j>: level j at vector v + kTop - j, for the output vector v.
  auto p0 = across_at(0);
  auto p1 = p0;
  auto p2 = p0;
  auto p3 = p0;
  auto p4 = p0;
  // The levels below the top for output vector 0, one vector at a time.
  for (std::size_t t = 1; t <= static_cast<std::size_t>(kTop); ++t) {
    const auto n0 = across_at(t);
    const auto n1 = doubled(Half(), p0, n0);
    const auto n2 = doubled(Quarter(), p1, n1);
    const auto n3 = doubled(Eighth(), p2, n2);
    p4 = doubled(Sixteenth(), p3, n3);
    p3 = n3;
    p2 = n2;
    p1 = n1;
    p0 = n0;
  }
  for (std::size_t v = 0; v < vectors; ++v) {
    const auto n0 = across_at(v + kTop + 1);
    const auto n1 = doubled(Half(), p0, n0);
    auto top = p1;
    auto top_next = n1;
    if constexpr (kTop >= 2) {
      const auto n2 = doubled(Quarter(), p1, n1);
      top = p2;
      top_next = n2;
      if constexpr (kTop >= 3) {
        const auto n3 = doubled(Eighth(), p2, n2);
        top = p3;
        top_next = n3;
        if constexpr (kTop >= 4) {
          const auto n4 = doubled(Sixteenth(), p3, n3);
          top = p4;
          top_next = n4;
          p4 = n4;
        }
        p3 = n3;
      }
      p2 = n2;
    }
    p1 = n1;
    p0 = n0;
    const auto w = Op::combine(top, rows_from<kRest>(d, top, top_next));
    hn::StoreU(hn::Min(w, one), d, out + v * lanes);
  }
  return vectors * lanes;
}

// The doubled pass compiled for the term's source count and window length
// (entry (c - 1) * (kMaxDoubledLength - 1) + L - 2 for c sources over L
// rows). Rows short of a whole vector at the end take one more vector that
// ends with them, when the slack lets its loads run ahead; the pyramid path
// takes whatever the doubled loads cannot reach: through the pyramid path,
// the last four vectors of each column would slow the 15-by-15 square.
template <class Op, std::size_t... kEntries>
void doubled_windows(const WindowTerm& term, unsigned char* out, std::size_t n,
                     std::index_sequence<kEntries...>) {
  using Pass =
      std::size_t (*)(const unsigned char* const*, std::size_t, unsigned char*, std::size_t);
  constexpr std::size_t kRow = kMaxDoubledLength - 1;
  static constexpr Pass kPasses[] = {
      &DoubledPass<Op, kEntries / kRow + 1, static_cast<std::uint32_t>(kEntries % kRow + 2)>...};
  const Pass pass = kPasses[(term.count - 1) * kRow + term.length - 2];
  const std::size_t done = pass(term.sources, term.slack, out, n);
  if (done == n) return;
  const auto from = [&](std::size_t row, const unsigned char** sources) {
    for (std::uint32_t s = 0; s < term.count; ++s) sources[s] = term.sources[s] + row;
  };
  const unsigned char* rest[kMaxDoubledSources];
  const std::size_t lanes = hn::Lanes(D());
  if (done != 0 && n - done < lanes) {
    from(n - lanes, rest);
    if (pass(rest, term.slack, out + n - lanes, lanes) == lanes) return;
  }
  from(done, rest);
  const WindowTerm tail{rest, term.count, term.length};
  PyramidWindows<Op>(&tail, 1, out + done, n - done);
}

#endif

template <class Op>
void Windows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
#ifdef TAVMORPHOP_SHIFTED_WINDOWS
  const unsigned char* singles[kMaxShiftedSingles];
  ShiftedWindow shifted;
  if (as_shifted_window(terms, count, singles, shifted)) {
    shifted_windows<Op>(shifted, out, 0, n, 1);
    return;
  }
  if (takes_doubled_pass(terms, count)) {
    doubled_windows<Op>(terms[0], out, n,
                        std::make_index_sequence<kMaxDoubledSources*(kMaxDoubledLength - 1)>());
    return;
  }
#endif
  PyramidWindows<Op>(terms, count, out, n);
}

// Elsewhere, column by column through the general path.
template <class Op>
void ShiftedWindows(const ShiftedWindow& window, unsigned char* out, std::size_t out_stride,
                    std::size_t n, std::size_t columns) {
#ifdef TAVMORPHOP_SHIFTED_WINDOWS
  shifted_windows<Op>(window, out, out_stride, n, columns);
#else
  const unsigned char* across[kMaxShiftedSources];
  const unsigned char* singles[kMaxShiftedSingles];
  for (std::size_t j = 0; j < columns; ++j) {
    const std::size_t step = j * window.stride;
    for (std::uint32_t s = 0; s < window.across_count; ++s) across[s] = window.across[s] + step;
    for (std::uint32_t k = 0; k < window.single_count; ++k) singles[k] = window.singles[k] + step;
    const WindowTerm terms[2] = {{across, window.across_count, window.length},
                                 {singles, window.single_count, 1}};
    Windows<Op>(terms, window.single_count > 0 ? 2 : 1, out + j * out_stride, n);
  }
#endif
}

void AnyTrueWindows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
  Windows<AnyOp>(terms, count, out, n);
}
void AllTrueWindows(const WindowTerm* terms, std::size_t count, unsigned char* out, std::size_t n) {
  Windows<AllOp>(terms, count, out, n);
}
void AnyOfPyramid(const PyramidLevels& pyramid) {
  Pyramid<AnyOp>(pyramid);
}
void AllOfPyramid(const PyramidLevels& pyramid) {
  Pyramid<AllOp>(pyramid);
}
void AnyTrueShiftedWindows(const ShiftedWindow& window, unsigned char* out, std::size_t out_stride,
                           std::size_t n, std::size_t columns) {
  ShiftedWindows<AnyOp>(window, out, out_stride, n, columns);
}
void AllTrueShiftedWindows(const ShiftedWindow& window, unsigned char* out, std::size_t out_stride,
                           std::size_t n, std::size_t columns) {
  ShiftedWindows<AllOp>(window, out, out_stride, n, columns);
}

}  // namespace tavmorphop::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(AnyTrueWindows);
HWY_EXPORT(AllTrueWindows);
HWY_EXPORT(AnyOfPyramid);
HWY_EXPORT(AllOfPyramid);
HWY_EXPORT(AnyTrueShiftedWindows);
HWY_EXPORT(AllTrueShiftedWindows);

void any_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n) {
  HWY_DYNAMIC_DISPATCH(AnyTrueWindows)(terms, count, out, n);
}

void all_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n) {
  HWY_DYNAMIC_DISPATCH(AllTrueWindows)(terms, count, out, n);
}

void any_of_pyramid(const PyramidLevels& pyramid) {
  HWY_DYNAMIC_DISPATCH(AnyOfPyramid)(pyramid);
}

void all_of_pyramid(const PyramidLevels& pyramid) {
  HWY_DYNAMIC_DISPATCH(AllOfPyramid)(pyramid);
}

void any_true_shifted_windows(const ShiftedWindow& window, unsigned char* out,
                              std::size_t out_stride, std::size_t n, std::size_t columns) {
  HWY_DYNAMIC_DISPATCH(AnyTrueShiftedWindows)(window, out, out_stride, n, columns);
}

void all_true_shifted_windows(const ShiftedWindow& window, unsigned char* out,
                              std::size_t out_stride, std::size_t n, std::size_t columns) {
  HWY_DYNAMIC_DISPATCH(AllTrueShiftedWindows)(window, out, out_stride, n, columns);
}

}  // namespace tavmorphop::simd
#endif
