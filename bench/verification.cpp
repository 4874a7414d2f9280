#include "verification.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include <tbb/global_control.h>

#include "leptonica_peer.h"
#include "opencv_peer.h"
#include "row_calls.h"
#include "tavmorphop_binary_tbb.h"
#include "vips_peer.h"

namespace bench {
namespace {

// "r,c" (or "x,y,z") of a linear index in our column-major layout.
std::string subscripts(std::uint64_t index, const Sizes& size) {
  // The first subscript varies fastest, so it is peeled off first: index 17 in a 4 by 5 image
  // gives 17 % 4 = 1, then 17 / 4 = 4, hence "1,4".
  std::string text;
  for (const std::uint32_t s : size) {
    if (!text.empty()) text += ',';
    text += std::to_string(index % s);
    index /= s;
  }
  return text;
}

void require_identical(const Bytes& expected, const Bytes& actual, const Sizes& size,
                       const std::string& what) {
  // Bytes are compared by value, not by truth: 1 against 255 is a difference. The length comes
  // from expected, so actual must be at least as long.
  for (std::uint64_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      throw std::runtime_error(what + ": output differs at element (" + subscripts(i, size) +
                               "): expected " + std::to_string(expected[i]) + ", got " +
                               std::to_string(actual[i]));
    }
  }
}

Bytes opencv_plane(Operation operation, const Bytes& in, const Sizes& size, const Mask& mask) {
  Bytes out(in.size());
  opencv_morphology(operation, in.data(), size, opencv_kernel(mask, operation), out.data());
  return out;
}

// A volume's dilation (erosion) is the OR (AND) over the mask's planes k of
// the plane dilation (erosion) of the image plane z - (k - center)
// (z + (k - center)) by mask plane k, taken over the planes inside the
// volume. Planes of the mask without a true element add nothing.
Bytes opencv_volume(Operation operation, const Bytes& in, const Sizes& size, const Mask& mask) {
  const Sizes plane_size{size[0], size[1]};
  const std::uint64_t plane_count = static_cast<std::uint64_t>(size[0]) * size[1];
  const Sizes mask_plane_size{mask.size[0], mask.size[1]};
  const std::uint64_t mask_plane_count = static_cast<std::uint64_t>(mask.size[0]) * mask.size[1];
  // An even extent takes the lower middle: 3 and 4 both give 1. The signed type lets the offsets
  // below go negative.
  const long center = (static_cast<long>(mask.size[2]) - 1) / 2;
  const bool dilate = operation == Operation::kDilate;
  // The starting value is neutral, 0 for OR and 1 for AND. Source planes outside the volume are
  // skipped, so they count as false for dilation and true for erosion.
  Bytes out(in.size(), dilate ? 0 : 1);
  for (std::uint32_t k = 0; k < mask.size[2]; ++k) {
    const auto mask_plane_begin = mask.elements.begin() + k * mask_plane_count;
    const Mask plane_mask{mask.name, mask_plane_size,
                          Bytes(mask_plane_begin, mask_plane_begin + mask_plane_count)};
    bool any_true = false;
    for (const unsigned char e : plane_mask.elements) any_true = any_true || e != 0;
    if (!any_true) continue;
    // With three mask planes and k = 0, dilation reads plane z + 1 and erosion plane z - 1.
    const long shift = dilate ? -(static_cast<long>(k) - center) : static_cast<long>(k) - center;
    for (long z = 0; z < static_cast<long>(size[2]); ++z) {
      const long source = z + shift;
      if (source < 0 || source >= static_cast<long>(size[2])) continue;
      const auto plane_begin = in.begin() + source * plane_count;
      const Bytes result = opencv_plane(operation, Bytes(plane_begin, plane_begin + plane_count),
                                        plane_size, plane_mask);
      // OpenCV's erosion gives its border value 255 where a plane neighborhood
      // lies wholly outside the plane: that is true, as ours.
      unsigned char* target = out.data() + z * plane_count;
      // Testing against 0 folds a 255 into 1, so the composed volume holds just 0 and 1 and can be
      // compared bytewise.
      for (std::uint64_t i = 0; i < plane_count; ++i) {
        target[i] = dilate ? (target[i] | (result[i] != 0)) : (target[i] & (result[i] != 0));
      }
    }
  }
  return out;
}

Bytes opencv_reference(Operation operation, const Bytes& in, const Sizes& size, const Mask& mask) {
  return size.size() == 2 ? opencv_plane(operation, in, size, mask)
                          : opencv_volume(operation, in, size, mask);
}

Bytes leptonica_output(Operation operation, const Bytes& in, const Sizes& size, const Mask& mask) {
  LeptonicaPeer peer(operation, mask, size);
  Bytes out(in.size(), 0xAB);
  peer.pack(in.data());
  peer.morphology();
  peer.unpack(out.data());
  return out;
}

// libvips' truth values as our bytes 0 and 1.
Bytes truth_values(Bytes bytes) {
  for (auto& b : bytes) b = b != 0;
  return bytes;
}

Bytes vips_one_thread(Operation operation, const Bytes& in, const Sizes& size, const Mask& mask) {
  Bytes out(in.size(), 0xAB);
  VipsPeer(operation, mask, size)(in.data(), out.data(), 1);
  return truth_values(std::move(out));
}

// A timed call's output on the row's image under a thread limit.
Bytes timed_output(const Timed& call, const Bytes& in, int threads) {
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  Bytes out(in.size(), 0xAB);
  call(in.data(), out.data());
  return out;
}

// A peer's output on a small image, in our bytes; the peers of volumes
// compose them from planes.
using PeerOutput = Bytes (*)(Operation, const Bytes&, const Sizes&, const Mask&);

struct MappedPeer {
  const char* name;
  PeerOutput output;
  bool takes_volumes;
};

const MappedPeer kMappedPeers[] = {
    {"OpenCV", opencv_reference, true},
    {"Leptonica", leptonica_output, false},
    {"libvips", vips_one_thread, false},
};

Bytes general_pair(Operation operation, const Bytes& in, const Sizes& size, const Mask& mask) {
  const OursCall call(operation == Operation::kDilate ? dilate_binary_tbb : erode_binary_tbb, size,
                      mask);
  Bytes out(in.size(), 0xAB);
  call(in.data(), out.data());
  return out;
}

}  // namespace

void check_peer_mappings() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> image_extent(1, 12);
  // Rows of more than 32 elements as well: Leptonica packs 32 to a word.
  std::uniform_int_distribution<std::uint32_t> long_extent(33, 80);
  std::uniform_int_distribution<std::uint32_t> mask_extent(1, 5);
  std::bernoulli_distribution coin(0.5);
  for (int trial = 0; trial < 400; ++trial) {
    const std::uint32_t dims = trial % 4 == 3 ? 3 : 2;
    Sizes image_size, mask_size;
    for (std::uint32_t d = 0; d < dims; ++d) {
      image_size.push_back(image_extent(rng));
      mask_size.push_back(mask_extent(rng));
    }
    if (trial % 8 == 1) image_size[0] = long_extent(rng);
    Bytes in(element_count(image_size));
    for (auto& b : in) b = coin(rng);
    // Every fifth mask all true, for the peers' paths for rectangles.
    const bool rectangle = trial % 5 == 0;
    Mask mask{(rectangle ? "ones" : "random") + size_label(mask_size), mask_size,
              Bytes(element_count(mask_size))};
    for (auto& e : mask.elements) e = rectangle || coin(rng);
    // A true center keeps every element among its own neighbors; OpenCV's
    // erosion would otherwise give 255 where a neighborhood lies wholly
    // outside the image.
    std::uint64_t center = 0, stride = 1;
    for (const std::uint32_t s : mask_size) {
      center += (s - 1) / 2 * stride;
      stride *= s;
    }
    mask.elements[center] = 1;
    for (const Operation operation : {Operation::kDilate, Operation::kErode}) {
      const Bytes expected = general_pair(operation, in, image_size, mask);
      for (const MappedPeer& peer : kMappedPeers) {
        if (dims == 3 && !peer.takes_volumes) continue;
        require_identical(expected, peer.output(operation, in, image_size, mask), image_size,
                          std::string(peer.name) + " mapping check, " + operation_label(operation) +
                              " image " + size_label(image_size) + " mask " + mask.name +
                              " trial " + std::to_string(trial));
      }
    }
  }
}

void verify_workloads(const std::vector<Workload>& rows, int all_threads) {
  std::string reference_key;
  Bytes reference;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Workload& row = rows[i];
    std::fprintf(stderr, "\rverifying %zu/%zu: %-60s", i + 1, rows.size(), row.label().c_str());
    const Bytes& in = image(row.image_size, row.content);
    // Rows that differ only in the implementation share one reference.
    if (opencv_name(row) != reference_key) {
      // OpenCV takes image by mask width elements on the long one-row
      // masks, so those rows are verified against the general pair, which
      // OpenCV verifies on every other row.
      reference = row.single_calls ? general_pair(row.operation, in, row.image_size, row.mask)
                                   : opencv_reference(row.operation, in, row.image_size, row.mask);
      reference_key = opencv_name(row);
      if (row.has_twod_peers()) {
        const tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                                          all_threads);
        Bytes striped(in.size(), 0xAB);
        opencv_morphology_stripes(row.operation, in.data(), row.image_size,
                                  opencv_kernel(row.mask, row.operation), striped.data());
        require_identical(reference, striped, row.image_size,
                          opencv_stripes_name(row, all_threads) + " against " + reference_key);
        // The calls as they are timed. The packed Leptonica call leaves its
        // result packed; the call with packing runs the same morphology on a
        // peer built from the same arguments and unpacks it.
        const RowCalls calls = row_calls(row);
        require_identical(reference, timed_output(calls.leptonica_bytes, in, 1), row.image_size,
                          leptonica_bytes_name(row) + " against " + reference_key);
        require_identical(reference, truth_values(timed_output(calls.vips_one, in, 1)),
                          row.image_size, vips_name(row, 1) + " against " + reference_key);
        require_identical(reference, truth_values(timed_output(calls.vips_all, in, all_threads)),
                          row.image_size,
                          vips_name(row, all_threads) + " against " + reference_key);
      }
    }
    const std::string reference_name = row.single_calls       ? "the general pair"
                                       : row.has_twod_peers() ? reference_key
                                                              : "OpenCV plane by plane";
    const OursCall ours(row);
    for (const int threads : {1, all_threads}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      Bytes out(in.size(), 0xAB);
      ours(in.data(), out.data());
      require_identical(reference, out, row.image_size,
                        ours_name(row, threads) + " against " + reference_name);
    }
  }
  std::fprintf(stderr, "\rverified %zu rows%-70s\n", rows.size(), "");
}

}  // namespace bench
