// Runs a test body once per instruction set that the library's vector code
// was compiled for and this processor supports, each forced in turn through
// Highway's test hook, so that every path a user's machine may take is
// compared with the reference here.
#ifndef TAVMORPHOP_TESTS_SIMD_TARGETS_H
#define TAVMORPHOP_TESTS_SIMD_TARGETS_H

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// The targets as the library sees them: this file is compiled with the same
// list of disabled targets as the library's vector code.
inline std::vector<std::int64_t> simd_targets() {
  return hwy::SupportedAndGeneratedTargets();
}

template <typename Body>
void for_each_simd_target(Body body) {
  for (const std::int64_t target : simd_targets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace testing_support

#endif
