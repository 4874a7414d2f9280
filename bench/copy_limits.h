// The memory limits that no morphology can beat: reading the input once and
// writing the output once, on one thread and on all threads. The limit is the
// fastest of several copies of the same bytes, since which one is fastest
// depends on the machine and on what holds the cache: a copy that stores
// through the cache reads every output line first, one that streams around it
// does not, as our kernels do on large images.
#ifndef TAVMORPHOP_BENCH_COPY_LIMITS_H
#define TAVMORPHOP_BENCH_COPY_LIMITS_H

#include <cstddef>
#include <span>

namespace bench {

using CopyFunction = void (*)(const unsigned char* in, std::size_t count, unsigned char* out);

struct CopyMethod {
  const char* name;
  CopyFunction copy;
};

// The copies this build offers: the C library's memcpy, and on x86-64 the
// processor's string copy and a copy with non-temporal stores.
std::span<const CopyMethod> copy_methods();

// `method` on blocks under tbb::parallel_for, on the threads the arena allows.
void copy_parallel(const CopyMethod& method, const unsigned char* in, std::size_t count,
                   unsigned char* out);

}  // namespace bench

#endif
