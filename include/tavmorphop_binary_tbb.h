/*
 * libtavmorphop_binary_tbb: binary (logical) dilation and erosion.
 *
 * Six functions, three pairs, all with the same argument list and no result:
 *
 *   in              input logical image: one byte per element, 0 is false,
 *                   any other value is true
 *   in_size         size of the image in each dimension
 *   num_in_dims     number of elements of in_size
 *   nhood           neighborhood (structuring element), a logical array
 *   nhood_size      size of the neighborhood in each dimension
 *   num_nhood_dims  number of elements of nhood_size
 *   out             output logical image, as many bytes as the input;
 *                   receives only the bytes 0 and 1; must not overlap in
 *
 * Layout: arrays are column-major, the first dimension varying fastest. In two
 * dimensions the element at row r and column c of an image with R rows is at
 * index r + c * R.
 *
 * Neighborhood: its true elements are the neighbors; its center lies at index
 * (n - 1) / 2, rounded down, in each dimension of size n (3 -> 1, 2 -> 0,
 * 4 -> 1). Dilation sets an element when some true input element has it among
 * its neighbors (the mask is reflected, as usual); erosion sets it when every
 * neighbor of it that lies inside the image is true. Outside the image counts
 * as false for dilation and as true for erosion.
 *
 * Sizes and counts are doubles. Each is truncated toward zero and reduced
 * modulo 2^32 (-1 becomes 4294967295); NaN, infinities and magnitudes of 2^63
 * or more become 0. A count of 0 means no dimensions; an image with no
 * dimensions has one element.
 *
 * What the caller guarantees (nothing is checked):
 *   - each size array holds at least as many elements as its count says; the
 *     two-dimensional functions always read in_size[0] (rows) and in_size[1]
 *     (columns) and ignore num_in_dims;
 *   - the product of the image sizes is below 2^32;
 *   - in and out hold that many bytes, nhood as many as the product of its
 *     sizes; pointers are valid wherever a size makes them read (a pointer to
 *     no elements, as for an image with a size of 0 or a count of 0, may be
 *     null);
 *   - the ones33 functions get the 3-by-3 neighborhood of nine true elements.
 *     With any other mask they stay within the buffers but their result is
 *     not defined.
 * Within these limits every input, every double as a size or count included,
 * gives the result above or one of the exceptions below; the functions never
 * read or write outside the buffers. A null pointer that is read, a buffer
 * smaller than its sizes, an image of 2^32 elements or more, or an out that
 * overlaps in is outside the contract, and the behaviour is then undefined.
 *
 * Errors: there is no error result. Failures are C++ exceptions that pass
 * through to the caller: std::length_error ("vector<T> too long") when a count
 * converts to more than 2^30 - 1 (a count of -1, for example), thrown before
 * that count's size array is read, std::bad_alloc when memory runs out. A
 * failure while the size arrays are converted leaves out untouched; a later
 * one leaves it partly written. Either way everything the call allocated is
 * released, and no work of the call goes on after it has thrown. A C host
 * that cannot catch C++ exceptions must keep counts in range.
 *
 * Threads: the functions keep no state and may be called from any number of
 * threads at once on separate buffers, also from inside the host's own oneTBB
 * tasks. The two-dimensional functions compute with oneTBB on all threads the
 * caller's task arena and tbb::global_control allow, and give the same bytes
 * whatever that number is; the general pair runs on the calling thread.
 * Their parallel work does not take part in the caller's task group: a call
 * made from a host's task runs to its end and gives the whole result even
 * when the host cancels that group meanwhile; the cancellation applies to the
 * host's own tasks only.
 * Each call takes at most 16 KiB of stack, oneTBB's own frames included, on
 * each thread that runs a piece of the image and on the calling thread;
 * working memory beyond that comes from the heap.
 */
#ifndef TAVMORPHOP_BINARY_TBB_H
#define TAVMORPHOP_BINARY_TBB_H

#if defined(__GNUC__)
#define TAVMORPHOP_API __attribute__((visibility("default")))
#else
#define TAVMORPHOP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The type of every one of the six functions, for hosts that find them with
 * dlsym or pick one at run time. */
typedef void (*tavmorphop_binary_tbb_function)(const unsigned char* in, const double* in_size,
                                               double num_in_dims, const unsigned char* nhood,
                                               const double* nhood_size, double num_nhood_dims,
                                               unsigned char* out);

/* Any number of dimensions, any neighborhood; serial. */
TAVMORPHOP_API void dilate_binary_tbb(const unsigned char* in, const double* in_size,
                                      double num_in_dims, const unsigned char* nhood,
                                      const double* nhood_size, double num_nhood_dims,
                                      unsigned char* out);
TAVMORPHOP_API void erode_binary_tbb(const unsigned char* in, const double* in_size,
                                     double num_in_dims, const unsigned char* nhood,
                                     const double* nhood_size, double num_nhood_dims,
                                     unsigned char* out);

/* Two-dimensional image (in_size[0] rows, in_size[1] columns), any neighborhood. */
TAVMORPHOP_API void dilate_binary_twod_tbb(const unsigned char* in, const double* in_size,
                                           double num_in_dims, const unsigned char* nhood,
                                           const double* nhood_size, double num_nhood_dims,
                                           unsigned char* out);
TAVMORPHOP_API void erode_binary_twod_tbb(const unsigned char* in, const double* in_size,
                                          double num_in_dims, const unsigned char* nhood,
                                          const double* nhood_size, double num_nhood_dims,
                                          unsigned char* out);

/* Two-dimensional image, the 3-by-3 neighborhood of nine true elements. */
TAVMORPHOP_API void dilate_binary_ones33_tbb(const unsigned char* in, const double* in_size,
                                             double num_in_dims, const unsigned char* nhood,
                                             const double* nhood_size, double num_nhood_dims,
                                             unsigned char* out);
TAVMORPHOP_API void erode_binary_ones33_tbb(const unsigned char* in, const double* in_size,
                                            double num_in_dims, const unsigned char* nhood,
                                            const double* nhood_size, double num_nhood_dims,
                                            unsigned char* out);

/* Version, four dot-separated numbers ("1.0.0.0"), and build date in the
 * eleven-character form "Mmm dd yyyy" (day padded with a blank). */
TAVMORPHOP_API extern const char* libtavmorphop_binary_tbb_version;
TAVMORPHOP_API extern const char* libtavmorphop_binary_tbb_build_date;

#ifdef __cplusplus
}
#endif

#endif /* TAVMORPHOP_BINARY_TBB_H */
