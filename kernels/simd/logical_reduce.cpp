// Compiled once per instruction set that Highway targets; HWY_DYNAMIC_DISPATCH
// picks the best one the CPU supports. Targets this build can never test on an
// x86-64 machine without AVX-512 are disabled in kernels/CMakeLists.txt.
#include "simd/logical_reduce.h"

#include <cstdint>
#include <cstring>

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

// A full-vector main loop, then the remainder (fewer than one vector) one byte
// at a time. Loads and stores are unaligned: segments start anywhere.
template <class Op, bool kToLogical>
void Reduce(const unsigned char* const* sources, std::size_t count, unsigned char* out,
            std::size_t n) {
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto one = hn::Set(d, 1);
  const Op op;
  std::size_t i = 0;
  for (; i + lanes <= n; i += lanes) {
    auto acc = hn::LoadU(d, sources[0] + i);
    for (std::size_t s = 1; s < count; ++s) acc = op(acc, hn::LoadU(d, sources[s] + i));
    if (kToLogical) acc = hn::Min(acc, one);
    hn::StoreU(acc, d, out + i);
  }
  for (; i < n; ++i) {
    std::uint8_t acc = sources[0][i];
    for (std::size_t s = 1; s < count; ++s) acc = op(acc, sources[s][i]);
    out[i] = kToLogical ? (acc != 0 ? 1 : 0) : acc;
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
