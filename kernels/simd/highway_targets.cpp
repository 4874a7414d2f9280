// Highway's run-time target selection, defined here so that the library uses
// Highway's headers alone: libhwy.so would add a runtime dependency and a
// static initializer that costs milliseconds at every process start. These are
// the entry points HWY_DYNAMIC_DISPATCH and the tests' per-target loop call;
// the CPU features required per target are those Highway's own detection asks.
#include <hwy/targets.h>

#include <atomic>
#include <cstdint>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace {

#if HWY_ARCH_X86
// Only these x86 targets are detected; a target compiled in but not detected
// here would never run, so enabling another one must extend the detection.
static_assert((HWY_TARGETS & (HWY_AVX3 | HWY_AVX3_DL)) == 0,
              "AVX-512 targets are compiled but not detected");

constexpr bool bit(std::uint32_t reg, int index) {
  return (reg >> index) & 1;
}

// Which of SSSE3, SSE4 and AVX2 the processor has and the operating system
// saves the registers of.
std::int64_t detect_x86_targets() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  const bool ssse3 = bit(d, 25) && bit(d, 26) && bit(c, 0) && bit(c, 9);  // SSE, SSE2, SSE3
  const bool sse4 = ssse3 && bit(c, 19) && bit(c, 20) && bit(c, 1) && bit(c, 25);  // CLMUL, AES
  // The AVX2 target is compiled with AVX, F16C, FMA, LZCNT, BMI and BMI2
  // besides AVX2, so it needs them all (unless Highway is told to avoid some).
#ifdef HWY_DISABLE_F16C
  const bool f16c = true;
#else
  const bool f16c = bit(c, 29);
#endif
#ifdef HWY_DISABLE_BMI2_FMA
  const bool fma = true;
#else
  const bool fma = bit(c, 12);
#endif
  const bool avx = bit(c, 28);
  // The OS must enable the XMM and YMM state (XCR0 bits 1 and 2) for AVX.
  bool ymm_saved = false;
  if (bit(c, 27)) {  // OSXSAVE: XGETBV is available
    std::uint32_t xcr0 = 0, high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
    ymm_saved = bit(xcr0, 1) && bit(xcr0, 2);
  }
  bool avx2 = false, bmi = false, bmi2 = false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    avx2 = bit(b, 5);
#ifdef HWY_DISABLE_BMI2_FMA
    bmi = bmi2 = true;
#else
    bmi = bit(b, 3);
    bmi2 = bit(b, 8);
#endif
  }
  const bool lzcnt = __get_cpuid(0x80000001U, &a, &b, &c, &d) && bit(c, 5);

  std::int64_t targets = 0;
  if (ssse3) targets |= HWY_SSSE3;
  if (sse4) targets |= HWY_SSE4;
  if (sse4 && avx && avx2 && f16c && fma && bmi && bmi2 && lzcnt && ymm_saved) targets |= HWY_AVX2;
  return targets;
}
#endif

// The targets every build can run: the portable ones and whatever the
// compiler flags already require of the processor.
constexpr std::int64_t kBaselineTargets = HWY_SCALAR | HWY_EMU128 | HWY_ENABLED_BASELINE;

std::int64_t detect_targets() {
#if HWY_ARCH_X86
  return kBaselineTargets | detect_x86_targets();
#else
  return kBaselineTargets;
#endif
}

// Set by tests to run one target; 0 means detect.
std::atomic<std::int64_t> targets_for_test{0};

// Constant-initialized, so loading the library runs no code for it.
constinit hwy::ChosenTarget chosen_target;

}  // namespace

namespace hwy {

int64_t SupportedTargets() {
  const std::int64_t forced = targets_for_test.load(std::memory_order_relaxed);
  return forced != 0 ? forced : detect_targets();
}

// The next dynamic dispatch chooses again, from the targets given here.
void SetSupportedTargetsForTest(int64_t targets) {
  targets_for_test.store(targets, std::memory_order_relaxed);
  chosen_target.DeInit();
}

ChosenTarget& GetChosenTarget() {
  return chosen_target;
}

}  // namespace hwy
