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
static_assert((HWY_TARGETS & HWY_AVX3_DL) == 0,
              "the AVX-512 target of Ice Lake is compiled but not detected");

constexpr bool bit(std::uint32_t reg, int index) {
  return (reg >> index) & 1;
}

// The processor features the targets need, gathered from CPUID into one mask.
enum Feature : std::uint32_t {
  kSse = 1u << 0,
  kSse2 = 1u << 1,
  kSse3 = 1u << 2,
  kSsse3 = 1u << 3,
  kSse41 = 1u << 4,
  kSse42 = 1u << 5,
  kPclmul = 1u << 6,
  kAes = 1u << 7,
  kAvx = 1u << 8,
  kAvx2 = 1u << 9,
  kFma = 1u << 10,
  kF16c = 1u << 11,
  kBmi = 1u << 12,
  kBmi2 = 1u << 13,
  kLzcnt = 1u << 14,
  kOsSavesXmm = 1u << 15,  // the operating system preserves these registers
  kOsSavesYmm = 1u << 16,
  kOsSavesZmm = 1u << 17,  // and the mask registers
  kAvx512F = 1u << 18,
  kAvx512Vl = 1u << 19,
  kAvx512Dq = 1u << 20,
  kAvx512Bw = 1u << 21,
};

// What each target is compiled with, and so needs; Highway's options that
// leave some instructions out of a target relax its needs alike. LZCNT is
// not compiled in, but Highway's own detection asks it of AVX2 too.
#ifdef HWY_DISABLE_PCLMUL_AES
constexpr std::uint32_t kPclmulAes = 0;
#else
constexpr std::uint32_t kPclmulAes = kPclmul | kAes;
#endif
#ifdef HWY_DISABLE_BMI2_FMA
constexpr std::uint32_t kBmi2Fma = 0;
#else
constexpr std::uint32_t kBmi2Fma = kBmi | kBmi2 | kFma;
#endif
#ifdef HWY_DISABLE_F16C
constexpr std::uint32_t kF16cIfUsed = 0;
#else
constexpr std::uint32_t kF16cIfUsed = kF16c;
#endif
constexpr std::uint32_t kSsse3Needs = kSse | kSse2 | kSse3 | kSsse3 | kOsSavesXmm;
constexpr std::uint32_t kSse4Needs = kSsse3Needs | kSse41 | kSse42 | kPclmulAes;
constexpr std::uint32_t kAvx2Needs =
    kSse4Needs | kAvx | kAvx2 | kLzcnt | kBmi2Fma | kF16cIfUsed | kOsSavesYmm;
constexpr std::uint32_t kAvx3Needs =
    kAvx2Needs | kAvx512F | kAvx512Vl | kAvx512Dq | kAvx512Bw | kOsSavesZmm;

std::uint32_t cpu_features() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  const auto flag = [](std::uint32_t reg, int index, Feature feature) {
    return bit(reg, index) ? feature : 0u;
  };
  std::uint32_t features = flag(d, 25, kSse) | flag(d, 26, kSse2) | flag(c, 0, kSse3) |
                           flag(c, 1, kPclmul) | flag(c, 9, kSsse3) | flag(c, 12, kFma) |
                           flag(c, 19, kSse41) | flag(c, 20, kSse42) | flag(c, 25, kAes) |
                           flag(c, 28, kAvx) | flag(c, 29, kF16c);
  // Without OSXSAVE the XMM registers are still saved (FXSAVE), but VEX
  // instructions fault, so YMM counts as saved only when XCR0 says so.
  if (bit(c, 27)) {
    std::uint32_t xcr0 = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    features |= flag(xcr0, 1, kOsSavesXmm);
    if (bit(xcr0, 1)) features |= flag(xcr0, 2, kOsSavesYmm);
    // The mask registers and both halves of the 32 ZMM registers.
    if (bit(xcr0, 1) && bit(xcr0, 2) && (xcr0 & 0xE0) == 0xE0) features |= kOsSavesZmm;
  } else {
    features |= kOsSavesXmm;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d))
    features |= flag(b, 3, kBmi) | flag(b, 5, kAvx2) | flag(b, 8, kBmi2) | flag(b, 16, kAvx512F) |
                flag(b, 17, kAvx512Dq) | flag(b, 30, kAvx512Bw) | flag(b, 31, kAvx512Vl);
  if (__get_cpuid(0x80000001U, &a, &b, &c, &d)) features |= flag(c, 5, kLzcnt);
  return features;
}

// Which of SSSE3, SSE4, AVX2 and AVX-512 this processor and operating system
// run.
std::int64_t detect_x86_targets() {
  const std::uint32_t features = cpu_features();
  const auto has = [features](std::uint32_t needs) { return (features & needs) == needs; };
  return (has(kSsse3Needs) ? HWY_SSSE3 : 0) | (has(kSse4Needs) ? HWY_SSE4 : 0) |
         (has(kAvx2Needs) ? HWY_AVX2 : 0) | (has(kAvx3Needs) ? HWY_AVX3 : 0);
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
