// The run-time choice of instruction set: each x86 target is detected exactly
// when the processor flags the Linux kernel reports include every feature
// Highway compiles that target with, and dispatch without a forced target
// runs the best one detected.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "simd/logical_reduce.h"

namespace {

// The flags of the first processor in /proc/cpuinfo; empty if there is none.
std::set<std::string> kernel_cpu_flags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string flag; words >> flag;) flags.insert(flag);
    return flags;
  }
  return {};
}

struct TargetFeatures {
  std::int64_t target;
  std::vector<std::string> flags;  // as /proc/cpuinfo names them
};

#if HWY_ARCH_X86
// "pni" is SSE3 and "abm" is LZCNT in the kernel's names.
const std::vector<std::string> kSsse3 = {"sse", "sse2", "pni", "ssse3"};
const std::vector<std::string> kSse4 = {"sse4_1", "sse4_2", "pclmulqdq", "aes"};
const std::vector<std::string> kAvx2 = {"avx", "avx2", "fma", "f16c", "bmi1", "bmi2", "abm"};
const std::vector<std::string> kAvx3 = {"avx512f", "avx512vl", "avx512dq", "avx512bw"};

std::vector<std::string> joined(std::vector<std::vector<std::string>> lists) {
  std::vector<std::string> all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

TEST(SimdDetection, EachX86TargetExactlyWhenTheKernelReportsItsFeatures) {
  const std::set<std::string> cpu = kernel_cpu_flags();
  if (cpu.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
  const TargetFeatures cases[] = {{HWY_SSSE3, kSsse3},
                                  {HWY_SSE4, joined({kSsse3, kSse4})},
                                  {HWY_AVX2, joined({kSsse3, kSse4, kAvx2})},
                                  {HWY_AVX3, joined({kSsse3, kSse4, kAvx2, kAvx3})}};
  const std::int64_t detected = hwy::SupportedTargets();
  for (const auto& c : cases) {
    bool all_present = true;
    for (const auto& flag : c.flags) all_present = all_present && cpu.count(flag) != 0;
    EXPECT_EQ((detected & c.target) != 0, all_present) << hwy::TargetName(c.target);
  }
}
#endif

TEST(SimdDetection, PortableTargetsAreAlwaysDetected) {
  EXPECT_NE(hwy::SupportedTargets() & HWY_SCALAR, 0);
  EXPECT_NE(hwy::SupportedTargets() & HWY_EMU128, 0);
}

TEST(SimdDetection, DispatchRunsTheBestDetectedTarget) {
  const std::int64_t usable = hwy::SupportedTargets() & HWY_TARGETS;
  ASSERT_NE(usable, 0);
  EXPECT_STREQ(tavmorphop::simd::instruction_set(), hwy::TargetName(usable & -usable));
}

}  // namespace
