/*
 * Binds a row's operation, sizes and mask into closures that take only input and output bytes, so
 * that all implementations are timed through one signature. Kernels, peers and the center plane
 * are built while binding, outside the timed calls. Copies of a peer's closure share that peer
 * through its shared pointer, including any state it keeps between calls.
 */
#include "row_calls.h"

#include <memory>

#include <tbb/global_control.h>

#include "copy_limits.h"
#include "leptonica_peer.h"
#include "opencv_peer.h"
#include "tavmorphop_binary_tbb.h"
#include "vips_peer.h"

namespace bench {

RowCalls row_calls(const Workload& row) {
  RowCalls calls;
  const OursCall ours(row);
  calls.ours = ours;
  const Operation operation = row.operation;
  const Sizes size = row.image_size;
  if (row.has_twod_peers()) {
    const OpencvKernel kernel = opencv_kernel(row.mask, operation);
    calls.opencv = [=](const unsigned char* in, unsigned char* out) {
      opencv_morphology(operation, in, size, kernel, out);
    };
    calls.opencv_stripes = [=](const unsigned char* in, unsigned char* out) {
      opencv_morphology_stripes(operation, in, size, kernel, out);
    };
    // Packing once here leaves only the morphology in the timed call.
    const auto packed = std::make_shared<LeptonicaPeer>(operation, row.mask, size);
    packed->pack(image(size, row.content).data());
    calls.leptonica = [packed](const unsigned char*, unsigned char*) { packed->morphology(); };
    // A separate peer, so that packing other input cannot disturb the image packed above.
    const auto from_bytes = std::make_shared<LeptonicaPeer>(operation, row.mask, size);
    calls.leptonica_bytes = [from_bytes](const unsigned char* in, unsigned char* out) {
      from_bytes->pack(in);
      from_bytes->morphology();
      from_bytes->unpack(out);
    };
    const auto vips = std::make_shared<const VipsPeer>(operation, row.mask, size);
    calls.vips_one = [vips](const unsigned char* in, unsigned char* out) { (*vips)(in, out, 1); };
    calls.vips_all = [vips](const unsigned char* in, unsigned char* out) {
      // Read at each call, not while binding, so that a limit set around the call takes effect.
      const auto threads =
          tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
      (*vips)(in, out, static_cast<int>(threads));
    };
  }
  if (row.has_center_plane_yardstick()) {
    // The call keeps a pointer to the mask, which the closure owns.
    const auto plane = std::make_shared<const Mask>(center_plane(row.mask));
    const ExportedFunction function =
        operation == Operation::kDilate ? dilate_binary_twod_tbb : erode_binary_twod_tbb;
    // Treats the planes as lying side by side in one image: 10 x 20 x 30 becomes 10 x 600.
    // Neighborhoods can therefore cross from one plane into the next.
    const OursCall twod(function, {size[0], size[1] * size[2]}, *plane);
    calls.center_plane = [plane, twod](const unsigned char* in, unsigned char* out) {
      twod(in, out);
    };
  }
  const std::size_t count = element_count(size);
  for (const CopyMethod& method : copy_methods()) {
    // Capturing the method by value frees the closure from the loop's reference.
    calls.copies.push_back([count, method](const unsigned char* in, unsigned char* out) {
      method.copy(in, count, out);
    });
    calls.parallel_copies.push_back([count, method](const unsigned char* in, unsigned char* out) {
      copy_parallel(method, in, count, out);
    });
  }
  return calls;
}

}  // namespace bench
