// The four two-dimensional exports: convert the neighborhood sizes, take rows
// and columns from the first two image sizes, run the routine. num_in_dims is
// never read. The size vector is a local, released on every way out.
#include "ones33_morphology.h"
#include "size_conversion.h"
#include "tavmorphop_binary_tbb.h"
#include "twod_morphology.h"

namespace {

// The four exports below all run through this template, each binding its own routine at compile
// time. The image arrives there as two plain numbers, rows then columns, while the neighborhood
// keeps a size array with a count and so may have a dimension count other than two. Conversion
// comes first and can throw, in which case the routine never runs and out is not written.
template <auto Routine>
void call_twod_routine(const unsigned char* in, const double* in_size, const unsigned char* nhood,
                       const double* nhood_size, double num_nhood_dims, unsigned char* out) {
  const auto nhood_sizes = tavmorphop::size_vector_from_doubles(nhood_size, num_nhood_dims);
  // Needs two readable doubles in in_size, whatever dimension count the caller gave: {480, 640, 3}
  // yields 480 rows and 640 columns, and the 3 is not looked at.
  const auto extent = tavmorphop::rows_and_columns(in_size);
  // The pointer stays valid only until this call returns, since nhood_sizes is destroyed on exit.
  Routine(in, extent.rows, extent.columns, nhood,
          nhood_sizes.empty() ? nullptr : nhood_sizes.data(),
          static_cast<std::uint32_t>(nhood_sizes.size()), out);
}

}  // namespace

extern "C" {

void dilate_binary_twod_tbb(const unsigned char* in, const double* in_size, double /*num_in_dims*/,
                            const unsigned char* nhood, const double* nhood_size,
                            double num_nhood_dims, unsigned char* out) {
  call_twod_routine<tavmorphop::dilate_binary_twod>(in, in_size, nhood, nhood_size, num_nhood_dims,
                                                    out);
}

void erode_binary_twod_tbb(const unsigned char* in, const double* in_size, double /*num_in_dims*/,
                           const unsigned char* nhood, const double* nhood_size,
                           double num_nhood_dims, unsigned char* out) {
  call_twod_routine<tavmorphop::erode_binary_twod>(in, in_size, nhood, nhood_size, num_nhood_dims,
                                                   out);
}

// The neighborhood arguments are converted and forwarded here as in the general variants, so
// nhood_size must hold num_nhood_dims entries, and an excessive count throws std::length_error.
void dilate_binary_ones33_tbb(const unsigned char* in, const double* in_size,
                              double /*num_in_dims*/, const unsigned char* nhood,
                              const double* nhood_size, double num_nhood_dims, unsigned char* out) {
  call_twod_routine<tavmorphop::dilate_binary_ones33>(in, in_size, nhood, nhood_size,
                                                      num_nhood_dims, out);
}

void erode_binary_ones33_tbb(const unsigned char* in, const double* in_size, double /*num_in_dims*/,
                             const unsigned char* nhood, const double* nhood_size,
                             double num_nhood_dims, unsigned char* out) {
  call_twod_routine<tavmorphop::erode_binary_ones33>(in, in_size, nhood, nhood_size, num_nhood_dims,
                                                     out);
}

}  // extern "C"
