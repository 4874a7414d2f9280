#include "copy_limits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace bench {
namespace {

void copy_memcpy(const unsigned char* in, std::size_t count, unsigned char* out) {
  std::memcpy(out, in, count);
}

#if defined(__x86_64__)
// The processor's own copy, which the C library takes only within size
// thresholds that it derives from the cache sizes it reads.
void copy_string(const unsigned char* in, std::size_t count, unsigned char* out) {
  asm volatile("rep movsb" : "+D"(out), "+S"(in), "+c"(count) : : "memory");
}

// Streams whole 16-byte blocks around the cache; the unaligned head and the
// tail go through memcpy.
void copy_streaming(const unsigned char* in, std::size_t count, unsigned char* out) {
  const std::size_t head = std::min(count, (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16);
  std::memcpy(out, in, head);
  std::size_t i = head;
  for (; i + 64 <= count; i += 64) {
    const auto* from = reinterpret_cast<const __m128i*>(in + i);
    auto* to = reinterpret_cast<__m128i*>(out + i);
    const __m128i a = _mm_loadu_si128(from);
    const __m128i b = _mm_loadu_si128(from + 1);
    const __m128i c = _mm_loadu_si128(from + 2);
    const __m128i d = _mm_loadu_si128(from + 3);
    _mm_stream_si128(to, a);
    _mm_stream_si128(to + 1, b);
    _mm_stream_si128(to + 2, c);
    _mm_stream_si128(to + 3, d);
  }
  // The streamed stores are ordered before the caller reads the output.
  _mm_sfence();
  std::memcpy(out + i, in + i, count - i);  // tail: fewer than 64 bytes
}
#endif

constexpr CopyMethod kMethods[] = {
    {"memcpy", copy_memcpy},
#if defined(__x86_64__)
    {"rep movsb", copy_string},
    {"streaming", copy_streaming},
#endif
};

}  // namespace

std::span<const CopyMethod> copy_methods() {
  return kMethods;
}

void copy_parallel(const CopyMethod& method, const unsigned char* in, std::size_t count,
                   unsigned char* out) {
  // Blocks of 64 KiB: large enough that the loop's overhead vanishes, small
  // enough that a 1-megapixel image still gives every thread a block.
  constexpr std::size_t kBlockBytes = 64 * 1024;
  const CopyFunction copy = method.copy;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kBlockBytes),
                    [=](const tbb::blocked_range<std::size_t>& block) {
                      copy(in + block.begin(), block.size(), out + block.begin());
                    });
}

}  // namespace bench
