// dilate_binary_tbb and erode_binary_tbb: convert the sizes, run the
// N-dimensional kernel. Exceptions pass through after the size vectors are
// released (they are locals).
#include "nd/nd_morphology.h"
#include "size_conversion.h"
#include "tavmorphop_binary_tbb.h"

namespace {

// Both exports below share this template and differ only in the kernel bound at compile time. It
// receives image and neighborhood sizes as separate 32-bit arrays, each with its own count. Both
// conversions finish before the kernel starts, so a count that is too large throws while out is
// still untouched.
template <auto Kernel>
void run_nd(const unsigned char* in, const double* in_size, double num_in_dims,
            const unsigned char* nhood, const double* nhood_size, double num_nhood_dims,
            unsigned char* out) {
  // A num_in_dims of 2.9 truncates to 2, so two sizes are read; a size of -1 wraps to 4294967295.
  const auto image_size = tavmorphop::size_vector_from_doubles(in_size, num_in_dims);
  const auto nhood_sizes = tavmorphop::size_vector_from_doubles(nhood_size, num_nhood_dims);
  // data() on an empty vector need not be null, so zero dimensions are passed as an explicit null
  // with count 0.
  Kernel(in, image_size.empty() ? nullptr : image_size.data(),
         static_cast<std::uint32_t>(image_size.size()), nhood,
         nhood_sizes.empty() ? nullptr : nhood_sizes.data(),
         static_cast<std::uint32_t>(nhood_sizes.size()), out);
}

}  // namespace

extern "C" {

void dilate_binary_tbb(const unsigned char* in, const double* in_size, double num_in_dims,
                       const unsigned char* nhood, const double* nhood_size, double num_nhood_dims,
                       unsigned char* out) {
  run_nd<tavmorphop::dilate_binary>(in, in_size, num_in_dims, nhood, nhood_size, num_nhood_dims,
                                    out);
}

void erode_binary_tbb(const unsigned char* in, const double* in_size, double num_in_dims,
                      const unsigned char* nhood, const double* nhood_size, double num_nhood_dims,
                      unsigned char* out) {
  run_nd<tavmorphop::erode_binary>(in, in_size, num_in_dims, nhood, nhood_size, num_nhood_dims,
                                   out);
}

}  // extern "C"
