// The two combinations of logical bytes, written once for every instruction
// set: included by each vector file inside Highway's per-target compilation,
// after hwy/highway.h. The per-target guard lets foreach_target include it
// once for each target.
#if defined(TAVMORPHOP_SIMD_LOGICAL_OPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TAVMORPHOP_SIMD_LOGICAL_OPS_INL_H_
#undef TAVMORPHOP_SIMD_LOGICAL_OPS_INL_H_
#else
#define TAVMORPHOP_SIMD_LOGICAL_OPS_INL_H_
#endif

#include <cstdint>

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd::HWY_NAMESPACE {

// AnyOp is the unsigned maximum of bytes, AllOp the minimum: nonzero exactly
// when any (all) of the combined bytes is, whatever nonzero values stand for
// true. kNeutral changes nothing it is combined with.
//
// Each op also tells when a combination is settled: when later sources can
// no longer change what a pass writes. For the minimum that is a zero (the
// least byte there is); for the maximum reduced to 0 and 1, a nonzero byte.
// The raw maximum has no such byte short of 255, so it is never settled.
struct AnyOp {
  static constexpr std::uint8_t kNeutral = 0;
  template <class V>
  static V combine(V a, V b) {
    return hwy::HWY_NAMESPACE::Max(a, b);
  }
  static std::uint8_t combine(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
  template <class V>
  V operator()(V a, V b) const {
    return combine(a, b);
  }
  template <bool kToLogical>
  static constexpr bool kSettles = kToLogical;
  template <class D, class V>
  static bool settled(D d, V a, V b) {
    namespace hn = hwy::HWY_NAMESPACE;
    return hn::AllFalse(d, hn::Eq(hn::Min(a, b), hn::Zero(d)));
  }
};

struct AllOp {
  static constexpr std::uint8_t kNeutral = 0xFF;
  template <class V>
  static V combine(V a, V b) {
    return hwy::HWY_NAMESPACE::Min(a, b);
  }
  static std::uint8_t combine(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }
  template <class V>
  V operator()(V a, V b) const {
    return combine(a, b);
  }
  template <bool kToLogical>
  static constexpr bool kSettles = true;
  template <class D, class V>
  static bool settled(D d, V a, V b) {
    namespace hn = hwy::HWY_NAMESPACE;
    return hn::AllTrue(d, hn::Eq(hn::Or(a, b), hn::Zero(d)));
  }
};

}  // namespace tavmorphop::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
