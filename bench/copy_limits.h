// The memory limits that no morphology can beat: reading the input once and
// writing the output once, on one thread and on all threads.
#ifndef TAVMORPHOP_BENCH_COPY_LIMITS_H
#define TAVMORPHOP_BENCH_COPY_LIMITS_H

#include <cstddef>

namespace bench {

void copy_serial(const unsigned char* in, std::size_t count, unsigned char* out);

// memcpy of blocks under tbb::parallel_for, on the threads the arena allows.
void copy_parallel(const unsigned char* in, std::size_t count, unsigned char* out);

}  // namespace bench

#endif
