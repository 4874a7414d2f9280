#include "copy_limits.h"

#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace bench {

void copy_serial(const unsigned char* in, std::size_t count, unsigned char* out) {
  std::memcpy(out, in, count);
}

void copy_parallel(const unsigned char* in, std::size_t count, unsigned char* out) {
  // Blocks of 64 KiB: large enough that the loop's overhead vanishes, small
  // enough that a 1-megapixel image still gives every thread a block.
  constexpr std::size_t kBlockBytes = 64 * 1024;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kBlockBytes),
                    [=](const tbb::blocked_range<std::size_t>& block) {
                      std::memcpy(out + block.begin(), in + block.begin(), block.size());
                    });
}

}  // namespace bench
