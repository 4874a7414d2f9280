// The one fill that clears an output before a kernel writes its true elements.
#ifndef TAVMORPHOP_KERNELS_ZERO_FILL_H
#define TAVMORPHOP_KERNELS_ZERO_FILL_H

#include <cstdint>
#include <cstring>

namespace tavmorphop {

// An empty image may come with a null buffer, which memset must not see.
inline void zero_fill(unsigned char* out, std::uint32_t count) {
  if (count != 0) std::memset(out, 0, count);
}

}  // namespace tavmorphop

#endif
