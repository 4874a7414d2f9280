// Compiled once per instruction set that Highway targets; HWY_DYNAMIC_DISPATCH
// picks the best one the CPU supports. The targets are those of
// kernels/simd/CMakeLists.txt, as for every vector primitive of the library.
#include "simd/logical_reduce.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/logical_reduce.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "simd/logical_ops-inl.h"

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Where a settling pass checks whether its vectors are settled: after 2 and
// 4 sources, in passes of at least 8, and after 12 and 16 in longer ones. An
// erosion's AND of a sparse image is zero after 2 or 4, a dilation's OR of an
// all-true one true; the check costs a few operations per vector pair and
// skips the remaining loads. Half-true images settle after 12 for all but a
// few percent of the vectors, where the branch is predicted well. A check
// after 8 too, where they settle only mostly, costs more in mispredicted
// branches than it saves; passes of fewer sources save too few loads
// (docs/tuning.md).
constexpr std::size_t kMinSettlingSources = 8;
constexpr bool is_checkpoint(std::size_t combined) {
  return combined == 2 || combined == 4 || combined == 12 || combined == 16;
}

// step(s) for s = 1 .. kCount - 1, unrolled at compile time (each s a
// constant there), until a step returns true.
template <std::size_t kCount, class Step>
HWY_INLINE void for_each_source(Step&& step) {
  [&]<std::size_t... kS>(std::index_sequence<kS...>) HWY_ATTR {
    static_cast<void>((step(std::integral_constant<std::size_t, kS + 1>{}) || ...));
  }
  (std::make_index_sequence<kCount - 1>{});
}

// Up to this many sources are reduced in one pass; more take further passes
// that accumulate in place. A mask of scattered short runs (19 loads for the
// 5-by-7 asymmetric one) then takes one pass rather than a second one that
// reads and writes the whole output again.
constexpr std::size_t kMaxFixedSources = 24;

// Up to this many source pointers stay in registers through a pass.
constexpr std::size_t kMaxRegisterSources = 12;

// Segments shorter than this many vectors keep their start: the extra
// vector that aligning costs is a large share of a short segment, such as
// a line of the border, while the loads it aligns are few.
constexpr std::size_t kMinAlignedVectors = 16;

// The first source's address modulo `lanes` when more than half of the
// sources share it, else kNoSharedAlignment. Callers list sources aligned
// alike first.
constexpr std::size_t kNoSharedAlignment = ~std::size_t{0};
HWY_INLINE std::size_t shared_alignment(const unsigned char* const* sources, std::size_t count,
                                        std::size_t lanes) {
  const auto offset = [&](std::size_t s) {
    return reinterpret_cast<std::uintptr_t>(sources[s]) % lanes;
  };
  std::size_t agree = 0;
  for (std::size_t s = 0; s < count; ++s) agree += offset(s) == offset(0) ? 1 : 0;
  return 2 * agree > count ? offset(0) : kNoSharedAlignment;
}

// One pass over n bytes with a source count known at compile time, so the
// inner loop is fully unrolled: per vector one load and one op per source.
// Two vectors at a time keep two independent chains in flight. Beyond
// kMaxRegisterSources, four vectors at a time: each pointer reloaded from
// the stack then serves four vector loads rather than one or two. (Four at
// a time for every count made the 15-by-15 square's dilation, whose
// combinations take few sources, slower.) A last vector
// ending at n overlaps bytes already done, which is harmless because every
// reduction here is idempotent (also in place: max(max(a, b), b) is
// max(a, b)); only segments shorter than a vector go byte by byte. Loads and
// stores are unaligned: segments start anywhere.
template <std::size_t kCount, class Op, bool kToLogical, bool kSettle>
void ReducePass(const unsigned char* const* sources, const std::size_t* strides, unsigned char* out,
                std::size_t out_stride, std::size_t n, std::size_t columns) {
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const Op op;
  const unsigned char* p[kCount];
  for (std::size_t s = 0; s < kCount; ++s) p[s] = sources[s];
  const auto finish = [&](auto acc) HWY_ATTR { return kToLogical ? hn::Min(acc, one) : acc; };
  const auto reduce_at = [&](std::size_t i) HWY_ATTR {
    auto acc = hn::LoadU(d, p[0] + i);
    for (std::size_t s = 1; s < kCount; ++s) acc = op(acc, hn::LoadU(d, p[s] + i));
    return finish(acc);
  };
  // The segments of a block one after the other, the pointers stepped here
  // rather than set up again by the caller for each (short segments, such
  // as a dilation's first rows, cost little more than that setup).
  for (std::size_t j = 0; j < columns; ++j) {
    if (j != 0) {
      for (std::size_t s = 0; s < kCount; ++s) p[s] += strides[s];
      out += out_stride;
    }
    std::size_t i = 0;
    if (n >= kMinAlignedVectors * lanes) {
      // One vector at the start, then on from where the first source is
      // aligned, when more than half of the sources are aligned like it:
      // sources aligned alike (the columns of an image whose row count is a
      // multiple of the vector) then never split a load across two cache
      // lines. Sources of scattered alignments (the shifted rows of a direct
      // gather) keep their start, where the output may be aligned: aligning
      // the first of them made the 5-by-7 asymmetric dilation slower. The bytes done
      // twice get the same value.
      const std::size_t shared = shared_alignment(p, kCount, lanes);
      if (shared != 0 && shared != kNoSharedAlignment) {
        hn::StoreU(reduce_at(0), d, out);
        i = lanes - shared;
      }
    }
    // A settled vector pair is written as it stands: the sources not yet
    // read would not change it. The checks sit at compile-time positions of
    // the unrolled sources.
    constexpr bool kSettles =
        kSettle && Op::template kSettles<kToLogical> && kCount >= kMinSettlingSources;
    constexpr auto checkpoint = [](std::size_t s) {
      return s + 1 < kCount && is_checkpoint(s + 1);
    };
    for (; kCount <= kMaxRegisterSources && i + 2 * lanes <= n; i += 2 * lanes) {
      if constexpr (kSettles) {
        auto a = hn::LoadU(d, p[0] + i);
        auto b = hn::LoadU(d, p[0] + i + lanes);
        for_each_source<kCount>([&](auto source) HWY_ATTR {
          constexpr std::size_t s = decltype(source)::value;
          a = op(a, hn::LoadU(d, p[s] + i));
          b = op(b, hn::LoadU(d, p[s] + i + lanes));
          if constexpr (checkpoint(s)) return Op::settled(d, a, b);
          return false;
        });
        hn::StoreU(finish(a), d, out + i);
        hn::StoreU(finish(b), d, out + i + lanes);
      } else {
        const auto a = reduce_at(i);
        const auto b = reduce_at(i + lanes);
        hn::StoreU(a, d, out + i);
        hn::StoreU(b, d, out + i + lanes);
      }
    }
    for (; kCount > kMaxRegisterSources && i + 4 * lanes <= n; i += 4 * lanes) {
      auto a = hn::LoadU(d, p[0] + i);
      auto b = hn::LoadU(d, p[0] + i + lanes);
      auto c = hn::LoadU(d, p[0] + i + 2 * lanes);
      auto e = hn::LoadU(d, p[0] + i + 3 * lanes);
      const auto combine_source = [&](std::size_t s) HWY_ATTR {
        const unsigned char* q = p[s] + i;
        a = op(a, hn::LoadU(d, q));
        b = op(b, hn::LoadU(d, q + lanes));
        c = op(c, hn::LoadU(d, q + 2 * lanes));
        e = op(e, hn::LoadU(d, q + 3 * lanes));
      };
      if constexpr (kSettles) {
        for_each_source<kCount>([&](auto source) HWY_ATTR {
          constexpr std::size_t s = decltype(source)::value;
          combine_source(s);
          if constexpr (checkpoint(s)) return Op::settled(d, a, b) && Op::settled(d, c, e);
          return false;
        });
      } else {
        // Not unrolled: the pointers come from the stack either way.
        for (std::size_t s = 1; s < kCount; ++s) combine_source(s);
      }
      hn::StoreU(finish(a), d, out + i);
      hn::StoreU(finish(b), d, out + i + lanes);
      hn::StoreU(finish(c), d, out + i + 2 * lanes);
      hn::StoreU(finish(e), d, out + i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes) hn::StoreU(reduce_at(i), d, out + i);
    if (i < n && n >= lanes) {
      hn::StoreU(reduce_at(n - lanes), d, out + n - lanes);
      continue;
    }
    for (; i < n; ++i) {
      std::uint8_t acc = p[0][i];
      for (std::size_t s = 1; s < kCount; ++s) acc = op(acc, p[s][i]);
      out[i] = kToLogical ? (acc != 0 ? 1 : 0) : acc;
    }
  }
}

template <class Op, bool kToLogical, bool kSettle, std::size_t... kCounts>
void ReduceChunk(const unsigned char* const* sources, const std::size_t* strides, std::size_t count,
                 unsigned char* out, std::size_t out_stride, std::size_t n, std::size_t columns,
                 std::index_sequence<kCounts...>) {
  // Calls the pass compiled for count (1 + index), count <= kMaxFixedSources.
  using Pass = void (*)(const unsigned char* const*, const std::size_t*, unsigned char*,
                        std::size_t, std::size_t, std::size_t);
  static constexpr Pass kPasses[] = {&ReducePass<kCounts + 1, Op, kToLogical, kSettle>...};
  kPasses[count - 1](sources, strides, out, out_stride, n, columns);
}

// Segment j < columns of source s starts at sources[s] + j * strides[s], and
// the output's at out + j * out_stride (strides is not read for one column).
// Up to kMaxFixedSources sources take one pass over the whole block. More go
// segment by segment: the first pass reads kMaxFixedSources sources, each
// further pass what is in the output so far and up to kMaxFixedSources - 1
// more. Only the last pass reduces to 0 and 1.
template <class Op, bool kToLogical, bool kSettle = false>
void Reduce(const unsigned char* const* sources, const std::size_t* strides, std::size_t count,
            unsigned char* out, std::size_t out_stride, std::size_t n, std::size_t columns) {
  const auto counts = std::make_index_sequence<kMaxFixedSources>();
  if (count <= kMaxFixedSources) {
    ReduceChunk<Op, kToLogical, kSettle>(sources, strides, count, out, out_stride, n, columns,
                                         counts);
    return;
  }
  const unsigned char* chunk[kMaxFixedSources];
  for (std::size_t j = 0; j < columns; ++j) {
    unsigned char* segment = out + j * out_stride;
    const auto source = [&](std::size_t s) { return sources[s] + (j == 0 ? 0 : j * strides[s]); };
    const auto pass = [&](std::size_t chunk_count, bool last) {
      if (last)
        ReduceChunk<Op, kToLogical, kSettle>(chunk, nullptr, chunk_count, segment, 0, n, 1, counts);
      else
        ReduceChunk<Op, false, false>(chunk, nullptr, chunk_count, segment, 0, n, 1, counts);
    };
    std::size_t done = kMaxFixedSources;
    for (std::size_t s = 0; s < done; ++s) chunk[s] = source(s);
    pass(done, false);
    while (done < count) {
      const std::size_t more = std::min(count - done, kMaxFixedSources - 1);
      chunk[0] = segment;
      for (std::size_t s = 0; s < more; ++s) chunk[1 + s] = source(done + s);
      done += more;
      pass(1 + more, done == count);
    }
  }
}

void AnyTrue(const unsigned char* const* sources, const std::size_t* strides, std::size_t count,
             unsigned char* out, std::size_t out_stride, std::size_t n, std::size_t columns) {
  Reduce<AnyOp, true>(sources, strides, count, out, out_stride, n, columns);
}
void AllTrue(const unsigned char* const* sources, const std::size_t* strides, std::size_t count,
             unsigned char* out, std::size_t out_stride, std::size_t n, std::size_t columns) {
  Reduce<AllOp, true>(sources, strides, count, out, out_stride, n, columns);
}
void AnyTrueSettling(const unsigned char* const* sources, const std::size_t* strides,
                     std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                     std::size_t columns) {
  Reduce<AnyOp, true, true>(sources, strides, count, out, out_stride, n, columns);
}
void AllTrueSettling(const unsigned char* const* sources, const std::size_t* strides,
                     std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                     std::size_t columns) {
  Reduce<AllOp, true, true>(sources, strides, count, out, out_stride, n, columns);
}
void AnyOfBytes(const unsigned char* const* sources, const std::size_t* strides, std::size_t count,
                unsigned char* out, std::size_t out_stride, std::size_t n, std::size_t columns) {
  Reduce<AnyOp, false>(sources, strides, count, out, out_stride, n, columns);
}
void AllOfBytes(const unsigned char* const* sources, const std::size_t* strides, std::size_t count,
                unsigned char* out, std::size_t out_stride, std::size_t n, std::size_t columns) {
  Reduce<AllOp, false>(sources, strides, count, out, out_stride, n, columns);
}
const char* TargetName() {
  return hwy::TargetName(HWY_TARGET);
}

}  // namespace tavmorphop::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(AnyTrue);
HWY_EXPORT(AllTrue);
HWY_EXPORT(AnyTrueSettling);
HWY_EXPORT(AllTrueSettling);
HWY_EXPORT(AnyOfBytes);
HWY_EXPORT(AllOfBytes);
HWY_EXPORT(TargetName);

void any_true(const unsigned char* const* sources, std::size_t count, unsigned char* out,
              std::size_t n) {
  any_true_columns(sources, nullptr, count, out, 0, n, 1);
}

void all_true(const unsigned char* const* sources, std::size_t count, unsigned char* out,
              std::size_t n) {
  all_true_columns(sources, nullptr, count, out, 0, n, 1);
}

void any_of_bytes(const unsigned char* const* sources, std::size_t count, unsigned char* out,
                  std::size_t n) {
  any_of_columns(sources, nullptr, count, out, 0, n, 1);
}

void all_of_bytes(const unsigned char* const* sources, std::size_t count, unsigned char* out,
                  std::size_t n) {
  all_of_columns(sources, nullptr, count, out, 0, n, 1);
}

namespace {

using ColumnsPass = void (*)(const unsigned char* const*, const std::size_t*, std::size_t,
                             unsigned char*, std::size_t, std::size_t, std::size_t);

// A logical pass over a block of segments; with no source, every output byte
// is the combination's neutral value `empty`.
void logical_columns(ColumnsPass pass, unsigned char empty, const unsigned char* const* sources,
                     const std::size_t* strides, std::size_t count, unsigned char* out,
                     std::size_t out_stride, std::size_t n, std::size_t columns) {
  if (count == 0) {
    for (std::size_t j = 0; n != 0 && j < columns; ++j) std::memset(out + j * out_stride, empty, n);
    return;
  }
  pass(sources, strides, count, out, out_stride, n, columns);
}

}  // namespace

void any_true_columns(const unsigned char* const* sources, const std::size_t* strides,
                      std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                      std::size_t columns) {
  logical_columns(&HWY_DYNAMIC_DISPATCH(AnyTrue), 0, sources, strides, count, out, out_stride, n,
                  columns);
}

void all_true_columns(const unsigned char* const* sources, const std::size_t* strides,
                      std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                      std::size_t columns) {
  logical_columns(&HWY_DYNAMIC_DISPATCH(AllTrue), 1, sources, strides, count, out, out_stride, n,
                  columns);
}

void any_true_columns_settling(const unsigned char* const* sources, const std::size_t* strides,
                               std::size_t count, unsigned char* out, std::size_t out_stride,
                               std::size_t n, std::size_t columns) {
  logical_columns(&HWY_DYNAMIC_DISPATCH(AnyTrueSettling), 0, sources, strides, count, out,
                  out_stride, n, columns);
}

void all_true_columns_settling(const unsigned char* const* sources, const std::size_t* strides,
                               std::size_t count, unsigned char* out, std::size_t out_stride,
                               std::size_t n, std::size_t columns) {
  logical_columns(&HWY_DYNAMIC_DISPATCH(AllTrueSettling), 1, sources, strides, count, out,
                  out_stride, n, columns);
}

void any_of_columns(const unsigned char* const* sources, const std::size_t* strides,
                    std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                    std::size_t columns) {
  HWY_DYNAMIC_DISPATCH(AnyOfBytes)(sources, strides, count, out, out_stride, n, columns);
}

void all_of_columns(const unsigned char* const* sources, const std::size_t* strides,
                    std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                    std::size_t columns) {
  HWY_DYNAMIC_DISPATCH(AllOfBytes)(sources, strides, count, out, out_stride, n, columns);
}

const char* instruction_set() {
  return HWY_DYNAMIC_DISPATCH(TargetName)();
}

}  // namespace tavmorphop::simd
#endif
