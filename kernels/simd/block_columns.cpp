// Compiled once per instruction set by Highway's foreach_target; the
// functions at the end dispatch to the best one the processor supports.
#include "simd/block_columns.h"
#include "simd/cache_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/block_columns.cpp"
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "simd/logical_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<std::uint8_t>;
using V = hn::Vec<D>;

// The passes below are flattened: left to the compiler's judgement, which
// depends on everything else in this file, their lambdas were called out of
// line once a primitive was added, each call spilling its captures, and the
// streamed across3 of 512 by 32768 ran at half speed.

// Calls step(i) for the vectors at i in [first, end), end - first being zero or
// at least one vector, and asks for prefetch[i] (unless null) before each
// cache line's worth of them (each vector where a vector is longer). A last
// vector ending at `end` may overlap bytes already done, which redoes them
// with the same values.
template <class Step>
HWY_INLINE void for_lines(std::size_t first, std::size_t end, const std::uint8_t* prefetch,
                          const Step& step) {
  const std::size_t lanes = hn::Lanes(D());
  const std::size_t block = kCacheLineBytes % lanes == 0 ? kCacheLineBytes : lanes;
  std::size_t i = first;
  for (; i + block <= end; i += block) {
    if (prefetch != nullptr) hwy::Prefetch(prefetch + i);
    for (std::size_t j = 0; j < block; j += lanes) step(i + j);
  }
  if (i == end) return;
  if (prefetch != nullptr) hwy::Prefetch(prefetch + i);
  if (end - i < lanes) i = end - lanes;
  for (; i + lanes <= end; i += lanes) step(i);
  if (i < end) step(end - lanes);
}

template <class Op>
HWY_FLATTEN void down3(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst,
                       std::size_t n, const std::uint8_t* prefetch) {
  const D d;
  if (n < hn::Lanes(d)) {
    const std::uint8_t* above = src - 1;
    for (std::size_t i = 0; i < n; ++i)
      dst[i] = Op::combine(Op::combine(above[i], src[i]), src[i + 1]);
    return;
  }
  // Three overlapping loads: the input comes in from memory once, the two
  // extra loads hit the first-level cache.
  const auto step = [=](std::size_t i) HWY_ATTR {
    const V v = Op::combine(Op::combine(hn::LoadU(d, src + i - 1), hn::LoadU(d, src + i)),
                            hn::LoadU(d, src + i + 1));
    hn::StoreU(v, d, dst + i);
  };
  for_lines(0, n, prefetch, step);
}

// out[i] for the vector at i, of the width of `d`.
template <class Op, class DW>
HWY_INLINE hn::Vec<DW> across_at(DW d, const std::uint8_t* HWY_RESTRICT a,
                                 const std::uint8_t* HWY_RESTRICT b,
                                 const std::uint8_t* HWY_RESTRICT c, std::size_t i) {
  const auto v =
      Op::combine(Op::combine(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), hn::LoadU(d, c + i));
  return hn::Min(v, hn::Set(d, 1));
}

// out[first, end), shorter than a full vector: two overlapping vectors of the
// widest width that fits, down to single bytes.
template <class Op>
HWY_INLINE void across_short(const std::uint8_t* HWY_RESTRICT a, const std::uint8_t* HWY_RESTRICT b,
                             const std::uint8_t* HWY_RESTRICT c, std::uint8_t* HWY_RESTRICT out,
                             std::size_t first, std::size_t end) {
  const auto pair = [=](auto dw) HWY_ATTR {
    const std::size_t w = hn::Lanes(dw);
    hn::StoreU(across_at<Op>(dw, a, b, c, first), dw, out + first);
    hn::StoreU(across_at<Op>(dw, a, b, c, end - w), dw, out + end - w);
  };
  const std::size_t length = end - first;
  const std::size_t lanes = hn::Lanes(D());
  if (lanes > 16 && length >= 16) {
    pair(hn::CappedTag<std::uint8_t, 16>());
  } else if (lanes > 8 && length >= 8) {
    pair(hn::CappedTag<std::uint8_t, 8>());
  } else {
    for (std::size_t i = first; i < end; ++i)
      out[i] = Op::combine(Op::combine(a[i], b[i]), c[i]) != 0 ? 1 : 0;
  }
}

template <class Op>
HWY_FLATTEN void across3(const std::uint8_t* HWY_RESTRICT a, const std::uint8_t* HWY_RESTRICT b,
                         const std::uint8_t* HWY_RESTRICT c, std::uint8_t* HWY_RESTRICT out,
                         std::size_t n, bool stream) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  // out[first, end) through the cache.
  const auto cached = [=](std::size_t first, std::size_t end) HWY_ATTR {
    if (end - first < lanes) {
      across_short<Op>(a, b, c, out, first, end);
      return;
    }
    for_lines(first, end, nullptr, [=](std::size_t i) HWY_ATTR {
      hn::StoreU(across_at<Op>(d, a, b, c, i), d, out + i);
    });
  };
  // Streamed: the whole cache lines [first, end) of out; the bytes before and
  // after go through the cache. No line is written both ways: a line partly
  // streamed is completed in memory, and one written through the cache right
  // next to streamed ones was measured to halve the speed (when the tail of
  // each column was written as a full cached line and a part).
  const std::size_t first =
      (kCacheLineBytes - reinterpret_cast<std::uintptr_t>(out) % kCacheLineBytes) % kCacheLineBytes;
  const std::size_t end =
      first < n ? first + (n - first) / kCacheLineBytes * kCacheLineBytes : first;
  if (!stream || kCacheLineBytes % lanes != 0 || end == first) {
    cached(0, n);
    return;
  }
  cached(0, first);
  for_lines(first, end, nullptr,
            [=](std::size_t i) HWY_ATTR { hn::Stream(across_at<Op>(d, a, b, c, i), d, out + i); });
  cached(end, n);
}

// Across the down reductions of kCount + 2 columns: the output vectors at row
// i of kCount columns.
template <class Op, std::size_t kCount, class DW>
HWY_INLINE void store_across(DW d, const hn::Vec<DW>* down, std::uint8_t* HWY_RESTRICT out,
                             std::size_t stride, std::size_t i) {
  for (std::size_t m = 0; m < kCount; ++m) {
    const auto v = Op::combine(Op::combine(down[m], down[m + 1]), down[m + 2]);
    hn::StoreU(hn::Min(v, hn::Set(d, 1)), d, out + m * stride + i);
  }
}

// The output vectors at row i, every input row they reach counting.
template <class Op, std::size_t kCount, class DW>
HWY_INLINE void block33_at(DW d, const std::uint8_t* HWY_RESTRICT in, std::size_t stride,
                           std::uint8_t* HWY_RESTRICT out, std::size_t i) {
  hn::Vec<DW> down[kCount + 2];
  for (std::size_t k = 0; k < kCount + 2; ++k) {
    const std::uint8_t* column = in + k * stride + i;
    down[k] = Op::combine(Op::combine(hn::LoadU(d, column - 1), hn::LoadU(d, column)),
                          hn::LoadU(d, column + 1));
  }
  store_across<Op, kCount>(d, down, out, stride, i);
}

// The same with the input rows outside [first, end) left out: the lanes that
// would take one get the neutral byte instead (the loads still read them).
template <class Op, std::size_t kCount, class DW>
HWY_INLINE void clipped_block33_at(DW d, const std::uint8_t* HWY_RESTRICT in, std::size_t stride,
                                   std::uint8_t* HWY_RESTRICT out, std::size_t i,
                                   std::ptrdiff_t first, std::ptrdiff_t end) {
  const std::ptrdiff_t lanes = static_cast<std::ptrdiff_t>(hn::Lanes(d));
  const auto first_lanes = [=](std::ptrdiff_t count) HWY_ATTR {
    return hn::FirstN(d, static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(count, 0, lanes)));
  };
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i);
  // Lane j of the load at row offset t reads input row i + j + t.
  hn::Mask<DW> inside[3];
  for (std::ptrdiff_t t = -1; t <= 1; ++t)
    inside[t + 1] = hn::AndNot(first_lanes(first - row - t), first_lanes(end - row - t));
  const auto neutral = hn::Set(d, Op::kNeutral);
  hn::Vec<DW> down[kCount + 2];
  for (std::size_t k = 0; k < kCount + 2; ++k) {
    const std::uint8_t* column = in + k * stride + i;
    hn::Vec<DW> v = neutral;
    for (std::ptrdiff_t t = -1; t <= 1; ++t)
      v = Op::combine(v, hn::IfThenElse(inside[t + 1], hn::LoadU(d, column + t), neutral));
    down[k] = v;
  }
  store_across<Op, kCount>(d, down, out, stride, i);
}

// The vectors whose input rows all count run straight; the few at the ends
// that reach outside [first, end) are masked. Segments shorter than a vector
// take two overlapping masked vectors of the widest width that fits (as
// across_short), down to single bytes.
template <class Op, std::size_t kCount>
HWY_FLATTEN void block33(const std::uint8_t* HWY_RESTRICT in, std::size_t stride,
                         std::uint8_t* HWY_RESTRICT out, std::size_t n, std::ptrdiff_t first,
                         std::ptrdiff_t end) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  if (n >= lanes) {
    const auto clipped = [=](std::size_t from, std::size_t to) HWY_ATTR {
      for (std::size_t i = from; i < to; i += lanes)
        clipped_block33_at<Op, kCount>(d, in, stride, out, std::min(i, n - lanes), first, end);
    };
    // Rows [lo, hi) need none of the rows outside.
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(n);
    const std::size_t lo = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(first + 1, 0, rows));
    const std::size_t hi =
        static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(end - 1, std::ptrdiff_t(lo), rows));
    if (hi - lo < lanes) {
      clipped(0, n);
      return;
    }
    const auto straight = [=](std::size_t i)
                              HWY_ATTR { block33_at<Op, kCount>(d, in, stride, out, i); };
    // The straight vectors start where the output is vector-aligned if there
    // is room: stores that straddle two cache lines slow down pieces that
    // start two rows in. The rows before start
    // take one straight vector where none is clipped, else masked ones.
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(out + lo) % lanes;
    const std::size_t start =
        misaligned != 0 && hi - lo >= 2 * lanes ? lo + lanes - misaligned : lo;
    if (lo == 0 && start != 0)
      straight(0);
    else
      clipped(0, start);
    for_lines(start, hi, nullptr, straight);
    clipped(hi, n);
    return;
  }
  const auto pair = [=](auto dw) HWY_ATTR {
    clipped_block33_at<Op, kCount>(dw, in, stride, out, 0, first, end);
    clipped_block33_at<Op, kCount>(dw, in, stride, out, n - hn::Lanes(dw), first, end);
  };
  if (lanes > 16 && n >= 16) {
    pair(hn::CappedTag<std::uint8_t, 16>());
  } else if (lanes > 8 && n >= 8) {
    pair(hn::CappedTag<std::uint8_t, 8>());
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t down[kCount + 2];
      for (std::size_t k = 0; k < kCount + 2; ++k) {
        down[k] = Op::kNeutral;
        for (std::ptrdiff_t t = -1; t <= 1; ++t) {
          const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) + t;
          if (row >= first && row < end)
            down[k] = Op::combine(down[k], in[static_cast<std::ptrdiff_t>(k * stride) + row]);
        }
      }
      for (std::size_t m = 0; m < kCount; ++m)
        out[m * stride + i] = Op::combine(Op::combine(down[m], down[m + 1]), down[m + 2]) != 0;
    }
  }
}

template <class Op>
void block33_columns(const std::uint8_t* in, std::size_t stride, std::size_t count,
                     std::uint8_t* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end) {
  if (count == 1) block33<Op, 1>(in, stride, out, n, first, end);
  if (count == 2) block33<Op, 2>(in, stride, out, n, first, end);
  if (count == 3) block33<Op, 3>(in, stride, out, n, first, end);
}

void AnyDown3(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
              const std::uint8_t* prefetch) {
  down3<AnyOp>(src, dst, n, prefetch);
}
void AllDown3(const std::uint8_t* src, std::uint8_t* dst, std::size_t n,
              const std::uint8_t* prefetch) {
  down3<AllOp>(src, dst, n, prefetch);
}
void AnyTrue3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
              std::uint8_t* out, std::size_t n, bool stream) {
  across3<AnyOp>(a, b, c, out, n, stream);
}
void AllTrue3(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
              std::uint8_t* out, std::size_t n, bool stream) {
  across3<AllOp>(a, b, c, out, n, stream);
}
void AnyTrueBlock33(const std::uint8_t* in, std::size_t stride, std::size_t count,
                    std::uint8_t* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end) {
  block33_columns<AnyOp>(in, stride, count, out, n, first, end);
}
void AllTrueBlock33(const std::uint8_t* in, std::size_t stride, std::size_t count,
                    std::uint8_t* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end) {
  block33_columns<AllOp>(in, stride, count, out, n, first, end);
}

}  // namespace tavmorphop::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(AnyDown3);
HWY_EXPORT(AllDown3);
HWY_EXPORT(AnyTrue3);
HWY_EXPORT(AllTrue3);
HWY_EXPORT(AnyTrueBlock33);
HWY_EXPORT(AllTrueBlock33);

void any_down3(const unsigned char* src, unsigned char* dst, std::size_t n,
               const unsigned char* prefetch) {
  HWY_DYNAMIC_DISPATCH(AnyDown3)(src, dst, n, prefetch);
}

void all_down3(const unsigned char* src, unsigned char* dst, std::size_t n,
               const unsigned char* prefetch) {
  HWY_DYNAMIC_DISPATCH(AllDown3)(src, dst, n, prefetch);
}

void any_true3(const unsigned char* a, const unsigned char* b, const unsigned char* c,
               unsigned char* out, std::size_t n, bool stream) {
  HWY_DYNAMIC_DISPATCH(AnyTrue3)(a, b, c, out, n, stream);
}

void all_true3(const unsigned char* a, const unsigned char* b, const unsigned char* c,
               unsigned char* out, std::size_t n, bool stream) {
  HWY_DYNAMIC_DISPATCH(AllTrue3)(a, b, c, out, n, stream);
}

void any_true_block33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end) {
  HWY_DYNAMIC_DISPATCH(AnyTrueBlock33)(in, stride, count, out, n, first, end);
}

void all_true_block33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end) {
  HWY_DYNAMIC_DISPATCH(AllTrueBlock33)(in, stride, count, out, n, first, end);
}

void end_streaming() {
  hwy::FlushStream();
}

}  // namespace tavmorphop::simd
#endif
