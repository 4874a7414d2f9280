// Leptonica's dilation and erosion on 1-bpp images, set up to give our output
// bit for bit, timed on data it has packed already and, separately, with the
// packing of our bytes and the unpacking of its result.
//
// Our image of R rows and C columns is column-major, so its bytes are, in
// memory order, Leptonica's row-major image of C rows of R pixels: our row r
// is Leptonica's x, our column c its y, and the mask transposes the same way.
// Each side then reads its own memory order and neither pays for a
// transposition; packing turns each of our columns into one Leptonica row.
#ifndef TAVMORPHOP_BENCH_LEPTONICA_PEER_H
#define TAVMORPHOP_BENCH_LEPTONICA_PEER_H

#include <cstdint>
#include <string>

#include "masks.h"
#include "workloads.h"

struct Pix;
struct Sel;

namespace bench {

// Leptonica's fastest matching call for the mask. An all-true mask of odd
// sizes that Leptonica's basic DWA set holds goes to pixDilateBrickDwa /
// pixErodeBrickDwa, whose origin, size / 2, is our center (n - 1) / 2 for odd
// sizes. Every other mask goes to pixDilate / pixErode with a SEL of the
// mask's true elements and its origin at our center: Leptonica's dilation
// ORs the input at p - o over the hits o, as ours does, so the mask is not
// reflected. The one image size is fixed at construction.
// "leptonica-1.82.0", for the table's heading.
std::string leptonica_version();

class LeptonicaPeer {
 public:
  // Sets Leptonica's process-wide SYMMETRIC_MORPH_BC, under which its
  // erosion counts the outside as true, as ours; its dilation counts it as
  // false under either setting.
  LeptonicaPeer(Operation operation, const Mask& mask, const Sizes& image_size);
  ~LeptonicaPeer();
  LeptonicaPeer(const LeptonicaPeer&) = delete;
  LeptonicaPeer& operator=(const LeptonicaPeer&) = delete;

  bool uses_dwa_brick() const { return sel_ == nullptr; }

  // Our bytes into the packed input.
  void pack(const unsigned char* in);
  // The packed input's dilation or erosion into the packed output.
  void morphology();
  // The packed output into our bytes.
  void unpack(unsigned char* out) const;

 private:
  Operation operation_;
  std::uint32_t width_;   // our rows
  std::uint32_t height_;  // our columns
  Pix* in_;
  Pix* out_;
  Sel* sel_;  // null on the DWA path
  int brick_width_;
  int brick_height_;
};

}  // namespace bench

#endif
