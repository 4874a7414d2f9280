// Compiled once per instruction set that Highway targets; HWY_DYNAMIC_DISPATCH
// picks the best one the CPU supports. The targets are those of
// kernels/simd/CMakeLists.txt, as for every vector primitive of the library.
#include "simd/logical_reduce.h"

#include <cstdint>
#include <cstring>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/logical_reduce.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

struct MaxOp {
  template <class V>
  V operator()(V a, V b) const {
    return hn::Max(a, b);
  }
  std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a > b ? a : b; }
};

struct MinOp {
  template <class V>
  V operator()(V a, V b) const {
    return hn::Min(a, b);
  }
  std::uint8_t operator()(std::uint8_t a, std::uint8_t b) const { return a < b ? a : b; }
};

// Up to this many sources are reduced in one pass with their pointers held
// in registers; more take further passes that accumulate in place.
constexpr std::size_t kMaxFixedSources = 12;

// One pass over n bytes with a source count known at compile time, so the
// inner loop is fully unrolled: per vector one load and one op per source.
// Two vectors at a time keep two independent chains in flight. A last vector
// ending at n overlaps bytes already done, which is harmless because every
// reduction here is idempotent (also in place: max(max(a, b), b) is
// max(a, b)); only segments shorter than a vector go byte by byte. Loads and
// stores are unaligned: segments start anywhere.
template <std::size_t kCount, class Op, bool kToLogical>
void ReducePass(const unsigned char* const* sources, unsigned char* out, std::size_t n) {
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const Op op;
  const unsigned char* p[kCount];
  for (std::size_t s = 0; s < kCount; ++s) p[s] = sources[s];
  const auto reduce_at = [&](std::size_t i) HWY_ATTR {
    auto acc = hn::LoadU(d, p[0] + i);
    for (std::size_t s = 1; s < kCount; ++s) acc = op(acc, hn::LoadU(d, p[s] + i));
    return kToLogical ? hn::Min(acc, one) : acc;
  };
  std::size_t i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    const auto a = reduce_at(i);
    const auto b = reduce_at(i + lanes);
    hn::StoreU(a, d, out + i);
    hn::StoreU(b, d, out + i + lanes);
  }
  if (i + lanes <= n) {
    hn::StoreU(reduce_at(i), d, out + i);
    i += lanes;
  }
  if (i < n && n >= lanes) {
    hn::StoreU(reduce_at(n - lanes), d, out + n - lanes);
    return;
  }
  for (; i < n; ++i) {
    std::uint8_t acc = p[0][i];
    for (std::size_t s = 1; s < kCount; ++s) acc = op(acc, p[s][i]);
    out[i] = kToLogical ? (acc != 0 ? 1 : 0) : acc;
  }
}

template <class Op, bool kToLogical, std::size_t... kCounts>
void ReduceChunk(const unsigned char* const* sources, std::size_t count, unsigned char* out,
                 std::size_t n, std::index_sequence<kCounts...>) {
  // Calls the pass compiled for count (1 + index), count <= kMaxFixedSources.
  using Pass = void (*)(const unsigned char* const*, unsigned char*, std::size_t);
  static constexpr Pass kPasses[] = {&ReducePass<kCounts + 1, Op, kToLogical>...};
  kPasses[count - 1](sources, out, n);
}

// The first pass reads up to kMaxFixedSources sources; each further pass reads
// what is in `out` so far and up to kMaxFixedSources - 1 more. Only the last
// pass reduces to 0 and 1.
template <class Op, bool kToLogical>
void Reduce(const unsigned char* const* sources, std::size_t count, unsigned char* out,
            std::size_t n) {
  const auto pass = [&](const unsigned char* const* chunk, std::size_t chunk_count, bool last) {
    if (last)
      ReduceChunk<Op, kToLogical>(chunk, chunk_count, out, n,
                                  std::make_index_sequence<kMaxFixedSources>());
    else
      ReduceChunk<Op, false>(chunk, chunk_count, out, n,
                             std::make_index_sequence<kMaxFixedSources>());
  };
  std::size_t done = std::min(count, kMaxFixedSources);
  pass(sources, done, done == count);
  const unsigned char* chunk[kMaxFixedSources];
  while (done < count) {
    const std::size_t more = std::min(count - done, kMaxFixedSources - 1);
    chunk[0] = out;
    for (std::size_t s = 0; s < more; ++s) chunk[1 + s] = sources[done + s];
    done += more;
    pass(chunk, 1 + more, done == count);
  }
}

void AnyTrue(const unsigned char* const* sources, std::size_t count, unsigned char* out,
             std::size_t n) {
  Reduce<MaxOp, true>(sources, count, out, n);
}
void AllTrue(const unsigned char* const* sources, std::size_t count, unsigned char* out,
             std::size_t n) {
  Reduce<MinOp, true>(sources, count, out, n);
}
void MaxOf(const unsigned char* const* sources, std::size_t count, unsigned char* out,
           std::size_t n) {
  Reduce<MaxOp, false>(sources, count, out, n);
}
void MinOf(const unsigned char* const* sources, std::size_t count, unsigned char* out,
           std::size_t n) {
  Reduce<MinOp, false>(sources, count, out, n);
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
HWY_EXPORT(MaxOf);
HWY_EXPORT(MinOf);
HWY_EXPORT(TargetName);

void any_true(const unsigned char* const* sources, std::size_t count, unsigned char* out,
              std::size_t n) {
  if (count == 0) {
    if (n != 0) std::memset(out, 0, n);
    return;
  }
  HWY_DYNAMIC_DISPATCH(AnyTrue)(sources, count, out, n);
}

void all_true(const unsigned char* const* sources, std::size_t count, unsigned char* out,
              std::size_t n) {
  if (count == 0) {
    if (n != 0) std::memset(out, 1, n);
    return;
  }
  HWY_DYNAMIC_DISPATCH(AllTrue)(sources, count, out, n);
}

void max_of(const unsigned char* const* sources, std::size_t count, unsigned char* out,
            std::size_t n) {
  HWY_DYNAMIC_DISPATCH(MaxOf)(sources, count, out, n);
}

void min_of(const unsigned char* const* sources, std::size_t count, unsigned char* out,
            std::size_t n) {
  HWY_DYNAMIC_DISPATCH(MinOf)(sources, count, out, n);
}

const char* instruction_set() {
  return HWY_DYNAMIC_DISPATCH(TargetName)();
}

}  // namespace tavmorphop::simd
#endif
