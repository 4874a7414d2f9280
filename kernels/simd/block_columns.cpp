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

// The sweep is flattened: left to the compiler's judgement, its lambdas were
// called out of line once a primitive was added, each call spilling its
// captures.

// The down reductions of one input column at kV vectors of rows from row i,
// every input row counting.
template <class Op, std::size_t kV, class DW>
HWY_INLINE void down_straight(DW d, const std::uint8_t* HWY_RESTRICT column, std::size_t i,
                              hn::Vec<DW>* down) {
  const std::size_t lanes = hn::Lanes(d);
  for (std::size_t v = 0; v < kV; ++v) {
    const std::uint8_t* p = column + i + v * lanes;
    down[v] = Op::combine(Op::combine(hn::LoadU(d, p - 1), hn::LoadU(d, p)), hn::LoadU(d, p + 1));
  }
}

// The same for one vector at row i with the input rows outside [first, end)
// left out: the lanes that would take one get the neutral byte instead (the
// loads still read them).
template <class Op, class DW>
struct ClippedDown {
  hn::Mask<DW> inside[3];  // lane j of the load at row offset t reads row i + j + t

  HWY_INLINE ClippedDown(DW d, std::size_t i, std::ptrdiff_t first, std::ptrdiff_t end) {
    const std::ptrdiff_t lanes = static_cast<std::ptrdiff_t>(hn::Lanes(d));
    const auto first_lanes = [=](std::ptrdiff_t count) HWY_ATTR {
      return hn::FirstN(d, static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(count, 0, lanes)));
    };
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i);
    for (std::ptrdiff_t t = -1; t <= 1; ++t)
      inside[t + 1] = hn::AndNot(first_lanes(first - row - t), first_lanes(end - row - t));
  }

  HWY_INLINE void operator()(DW d, const std::uint8_t* HWY_RESTRICT column, std::size_t i,
                             hn::Vec<DW>* down) const {
    const auto neutral = hn::Set(d, Op::kNeutral);
    hn::Vec<DW> v = neutral;
    for (std::ptrdiff_t t = -1; t <= 1; ++t)
      v = Op::combine(v, hn::IfThenElse(inside[t + 1], hn::LoadU(d, column + i + t), neutral));
    down[0] = v;
  }
};

// One step of the sweep: kV vectors of rows from row i of every output
// column, left to right. The down reductions of the input columns on either
// side of an output column stay in registers and serve the next one, so each
// input column is reduced once per step. `down(column, i, vectors)` reduces
// one input column.
template <class Op, std::size_t kV, bool kStream, class DW, class Down>
HWY_INLINE void sweep_step(DW d, const Down& down, const std::uint8_t* HWY_RESTRICT in,
                           std::size_t stride, std::size_t count, std::uint8_t* HWY_RESTRICT at,
                           std::size_t out_stride, std::size_t i, bool left, bool right,
                           std::size_t ahead) {
  using VW = hn::Vec<DW>;
  const std::size_t lanes = hn::Lanes(d);
  const VW neutral = hn::Set(d, Op::kNeutral);
  const VW one = hn::Set(d, 1);
  VW a[kV], b[kV], c[kV];
  if (left) {
    down(d, in, i, a);
  } else {
    for (std::size_t v = 0; v < kV; ++v) a[v] = neutral;
  }
  down(d, in + stride, i, b);
  const std::uint8_t* next = in + 2 * stride;
  std::uint8_t* column_out = at;
  const auto store = [&]() HWY_ATTR {
    for (std::size_t v = 0; v < kV; ++v) {
      const VW result = hn::Min(Op::combine(Op::combine(a[v], b[v]), c[v]), one);
      if constexpr (kStream) {
        hn::Stream(result, d, column_out + v * lanes);
      } else {
        hn::StoreU(result, d, column_out + v * lanes);
      }
    }
  };
  // Every line the step's rows span further on: one where vectors have 32
  // bytes, two where they have 64.
  const auto prefetch = [&](const std::uint8_t* column) HWY_ATTR {
    for (std::size_t k = 0; k < kV * lanes; k += kCacheLineBytes)
      hwy::Prefetch(column + i + ahead + k);
  };
  if (ahead != 0) {
    prefetch(in);
    prefetch(in + stride);
  }
  for (std::size_t m = 1; m < count; ++m) {
    if (ahead != 0) prefetch(next);
    down(d, next, i, c);
    store();
    for (std::size_t v = 0; v < kV; ++v) {
      a[v] = b[v];
      b[v] = c[v];
    }
    next += stride;
    column_out += out_stride;
  }
  if (right) {
    down(d, next, i, c);
  } else {
    for (std::size_t v = 0; v < kV; ++v) c[v] = neutral;
  }
  store();
}

// One vector of width `d` at row i of every output column, masked where it
// reaches a row outside [lo, hi), through the cache.
template <class Op, class DW>
HWY_INLINE void sweep_vector(DW d, const std::uint8_t* HWY_RESTRICT in, std::size_t stride,
                             std::size_t count, std::uint8_t* HWY_RESTRICT out, std::size_t i,
                             std::size_t lo, std::size_t hi, std::ptrdiff_t first,
                             std::ptrdiff_t end, bool left, bool right, std::size_t ahead) {
  if (i >= lo && i + hn::Lanes(d) <= hi) {
    const auto straight = [](DW dw, const std::uint8_t* column, std::size_t at, hn::Vec<DW>* v)
                              HWY_ATTR { down_straight<Op, 1>(dw, column, at, v); };
    sweep_step<Op, 1, false>(d, straight, in, stride, count, out + i, stride, i, left, right,
                             ahead);
  } else {
    sweep_step<Op, 1, false>(d, ClippedDown<Op, DW>(d, i, first, end), in, stride, count, out + i,
                             stride, i, left, right, ahead);
  }
}

// Rows [from, to) by single vectors of width `d` (to - from at least one
// vector), the last one ending at `to` and overlapping bytes already done,
// which it writes again with the same values.
template <class Op, class DW>
HWY_INLINE void sweep_vectors(DW d, const std::uint8_t* HWY_RESTRICT in, std::size_t stride,
                              std::size_t count, std::uint8_t* HWY_RESTRICT out, std::size_t from,
                              std::size_t to, std::size_t lo, std::size_t hi, std::ptrdiff_t first,
                              std::ptrdiff_t end, bool left, bool right, std::size_t ahead) {
  const std::size_t lanes = hn::Lanes(d);
  for (std::size_t i = from; i < to; i += lanes)
    sweep_vector<Op>(d, in, stride, count, out, std::min(i, to - lanes), lo, hi, first, end, left,
                     right, ahead);
}

// Streamed stores at the same rows as the loads of the sweep slow it down
// where the columns are a multiple of 4 KiB apart (4096 by 4096, 32768 by
// 512, with page-aligned images): down columns of at least kMinDelayedRows
// rows the stores trail the loads by three steps, through a ring of lines
// (docs/tuning.md). Down shorter ones the ring costs more than it saves.
constexpr std::size_t kDelaySteps = 4;
constexpr std::size_t kMaxDelayedColumns = 8;
constexpr std::size_t kMinDelayedRows = 1024;
// A step of two vectors of the widest target.
constexpr std::size_t kRingBytes = 2 * kCacheLineBytes;

// Whole cache lines of rows: the rows [lo, hi) need none outside, and the
// steps of two vectors from the first line boundary at or after lo run
// straight, streamed when asked; the rows before and after take single
// vectors through the cache. No line is written both ways where that can be
// helped: a line written through the cache right next to streamed ones was
// measured to halve the speed.
template <class Op>
HWY_FLATTEN void sweep33(const std::uint8_t* HWY_RESTRICT in, std::size_t stride, std::size_t count,
                         std::uint8_t* HWY_RESTRICT out, std::size_t n, std::ptrdiff_t first,
                         std::ptrdiff_t end, bool left, bool right, bool stream,
                         std::size_t ahead) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(n);
  const std::size_t lo = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(first + 1, 0, rows));
  const std::size_t hi =
      static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(end - 1, std::ptrdiff_t(lo), rows));
  if (n >= lanes) {
    const std::size_t step = 2 * lanes;
    const std::size_t to_line =
        (kCacheLineBytes - reinterpret_cast<std::uintptr_t>(out + lo) % kCacheLineBytes) %
        kCacheLineBytes;
    const std::size_t start = lo + to_line;
    if (start + step > hi) {
      sweep_vectors<Op>(d, in, stride, count, out, 0, n, lo, hi, first, end, left, right, ahead);
      return;
    }
    const std::size_t stop = start + (hi - start) / step * step;
    // The rows before start and after stop go by vectors of at most 32
    // bytes: a wider one would reach further into the lines of the steps,
    // which may be streamed.
    const hn::CappedTag<std::uint8_t, 32> edge;
    const std::size_t edge_lanes = hn::Lanes(edge);
    if (start > 0)
      sweep_vectors<Op>(edge, in, stride, count, out, 0, std::max(start, edge_lanes), lo, hi, first,
                        end, left, right, ahead);
    const auto straight = [](D dw, const std::uint8_t* column, std::size_t at, V* v)
                              HWY_ATTR { down_straight<Op, 2>(dw, column, at, v); };
    // Streamed stores must be aligned: every column's, when the stride is a
    // multiple of the line.
    const bool streamed = stream && stride % kCacheLineBytes == 0 &&
                          (kCacheLineBytes % step == 0 || step % kCacheLineBytes == 0);
    if (streamed && n >= kMinDelayedRows && count <= kMaxDelayedColumns) {
      // Each step's rows (a line per column where vectors have 32 bytes, two
      // where they have 64) go to a ring in the first-level cache and are
      // streamed out kDelaySteps - 1 steps later.
      // Slot k holds the columns' rows one after another, `step` bytes each.
      alignas(kCacheLineBytes) std::uint8_t ring[kDelaySteps * kMaxDelayedColumns * kRingBytes];
      const auto slot_at = [&](std::size_t k) { return ring + k * kMaxDelayedColumns * step; };
      const auto stream_out = [&](std::size_t slot, std::size_t at) HWY_ATTR {
        for (std::size_t m = 0; m < count; ++m)
          for (std::size_t j = 0; j < step; j += lanes)
            hn::Stream(hn::Load(d, slot_at(slot) + m * step + j), d, out + m * stride + at + j);
      };
      std::size_t steps = 0;
      for (std::size_t i = start; i < stop; i += step, ++steps) {
        sweep_step<Op, 2, false>(d, straight, in, stride, count, slot_at(steps % kDelaySteps), step,
                                 i, left, right, ahead);
        if (steps + 1 >= kDelaySteps)
          stream_out((steps + 1) % kDelaySteps, i - (kDelaySteps - 1) * step);
      }
      for (std::size_t t = steps >= kDelaySteps - 1 ? steps - (kDelaySteps - 1) : 0; t < steps; ++t)
        stream_out(t % kDelaySteps, start + t * step);
    } else if (streamed) {
      for (std::size_t i = start; i < stop; i += step)
        sweep_step<Op, 2, true>(d, straight, in, stride, count, out + i, stride, i, left, right,
                                ahead);
    } else {
      for (std::size_t i = start; i < stop; i += step)
        sweep_step<Op, 2, false>(d, straight, in, stride, count, out + i, stride, i, left, right,
                                 ahead);
    }
    if (stop < n)
      sweep_vectors<Op>(edge, in, stride, count, out, std::min(stop, n - edge_lanes), n, lo, hi,
                        first, end, left, right, ahead);
    return;
  }
  const auto pair = [=](auto dw) HWY_ATTR {
    const std::size_t w = hn::Lanes(dw);
    sweep_vector<Op>(dw, in, stride, count, out, 0, lo, hi, first, end, left, right, ahead);
    sweep_vector<Op>(dw, in, stride, count, out, n - w, lo, hi, first, end, left, right, ahead);
  };
  if (lanes > 32 && n >= 32) {
    pair(hn::CappedTag<std::uint8_t, 32>());
  } else if (lanes > 16 && n >= 16) {
    pair(hn::CappedTag<std::uint8_t, 16>());
  } else if (lanes > 8 && n >= 8) {
    pair(hn::CappedTag<std::uint8_t, 8>());
  } else {
    // Single bytes, the same sweep.
    const auto down_byte = [=](const std::uint8_t* column, std::size_t i) {
      std::uint8_t v = Op::kNeutral;
      for (std::ptrdiff_t t = -1; t <= 1; ++t) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) + t;
        if (row >= first && row < end) v = Op::combine(v, column[row]);
      }
      return v;
    };
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t a = left ? down_byte(in, i) : Op::kNeutral;
      std::uint8_t b = down_byte(in + stride, i);
      for (std::size_t m = 0; m < count; ++m) {
        const std::uint8_t c =
            m + 1 < count || right ? down_byte(in + (m + 2) * stride, i) : Op::kNeutral;
        out[m * stride + i] = Op::combine(Op::combine(a, b), c) != 0;
        a = b;
        b = c;
      }
    }
  }
}

void AnyTrueSweep33(const std::uint8_t* in, std::size_t stride, std::size_t count,
                    std::uint8_t* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end,
                    bool left, bool right, bool stream, std::size_t ahead) {
  sweep33<AnyOp>(in, stride, count, out, n, first, end, left, right, stream, ahead);
}
void AllTrueSweep33(const std::uint8_t* in, std::size_t stride, std::size_t count,
                    std::uint8_t* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end,
                    bool left, bool right, bool stream, std::size_t ahead) {
  sweep33<AllOp>(in, stride, count, out, n, first, end, left, right, stream, ahead);
}

}  // namespace tavmorphop::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(AnyTrueSweep33);
HWY_EXPORT(AllTrueSweep33);

void any_true_sweep33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end,
                      bool left, bool right, bool stream, std::size_t ahead) {
  HWY_DYNAMIC_DISPATCH(AnyTrueSweep33)
  (in, stride, count, out, n, first, end, left, right, stream, ahead);
}

void all_true_sweep33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end,
                      bool left, bool right, bool stream, std::size_t ahead) {
  HWY_DYNAMIC_DISPATCH(AllTrueSweep33)
  (in, stride, count, out, n, first, end, left, right, stream, ahead);
}

void end_streaming() {
  hwy::FlushStream();
}

}  // namespace tavmorphop::simd
#endif
