/*
 * Wraps one Leptonica operation on a pair of packed images that live as long as the object. The
 * constructor decides once, by leaving sel_ null or building it, which family of calls
 * morphology() makes. A caller runs pack, morphology and unpack in that order, since each step
 * reads what the one before left in in_ or out_.
 */
#include "leptonica_peer.h"

#include <algorithm>
#include <utility>

#include <leptonica/allheaders.h>

#include "leptonica_packing.h"

namespace bench {
namespace {

bool all_true(const Mask& mask) {
  return std::all_of(mask.elements.begin(), mask.elements.end(),
                     [](unsigned char e) { return e != 0; });
}

// Whether pixDilateBrickDwa takes this brick itself rather than falling back
// to its composite bricks, whose origins are not our center. It looks the
// linear SELs up by name in the basic set, as this does.
bool dwa_has_brick(int width, int height) {
  // Even sizes put the two origins apart: for width 4, size / 2 is 2 but our center is 1.
  if (width % 2 == 0 || height % 2 == 0) return false;
  SELA* basic = selaAddBasic(nullptr);
  // A missing name is an answer here, not an error to print.
  const l_int32 severity = setMsgSeverity(L_SEVERITY_NONE);
  bool found = true;
  for (const auto& [w, h] : {std::pair{width, 1}, std::pair{1, height}}) {
    // A direction of length 1 needs no linear SEL, so a 1-by-1 brick passes without any lookup.
    if (w * h == 1) continue;
    char* name = selaGetBrickName(basic, w, h);
    found = found && name != nullptr;
    lept_free(name);
  }
  // The severity is process-wide, so the saved value is put back for later calls.
  setMsgSeverity(severity);
  selaDestroy(&basic);
  return found;
}

// The mask transposed into Leptonica's row-major SEL, origin at our center.
SEL* sel_of(const Mask& mask) {
  const int rows = static_cast<int>(mask.size[0]);
  const int cols = static_cast<int>(mask.size[1]);
  SEL* sel = selCreate(cols, rows, nullptr);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) {
      // SEL rows are our columns. In a 5-by-7 mask, row 1, column 3 is element 1 + 3 * 5 = 16 and
      // becomes SEL row 3, column 1.
      if (mask.elements[r + c * rows] != 0) selSetElement(sel, c, r, SEL_HIT);
    }
  }
  selSetOrigin(sel, (cols - 1) / 2, (rows - 1) / 2);
  return sel;
}

}  // namespace

std::string leptonica_version() {
  char* version = getLeptonicaVersion();
  const std::string text = version;
  lept_free(version);
  return text;
}

LeptonicaPeer::LeptonicaPeer(Operation operation, const Mask& mask, const Sizes& image_size)
    : operation_(operation),
      width_(image_size[0]),
      height_(image_size[1]),
      in_(pixCreate(static_cast<l_int32>(width_), static_cast<l_int32>(height_), 1)),
      out_(pixCreate(static_cast<l_int32>(width_), static_cast<l_int32>(height_), 1)),
      sel_(nullptr),
      brick_width_(static_cast<int>(mask.size[0])),
      brick_height_(static_cast<int>(mask.size[1])) {
  resetMorphBoundaryCondition(SYMMETRIC_MORPH_BC);
  // The set is searched only for all-true masks; a mask with any false element always gets a SEL.
  if (!all_true(mask) || !dwa_has_brick(brick_width_, brick_height_)) sel_ = sel_of(mask);
}

LeptonicaPeer::~LeptonicaPeer() {
  selDestroy(&sel_);
  pixDestroy(&out_);
  pixDestroy(&in_);
}

void LeptonicaPeer::pack(const unsigned char* in) {
  l_uint32* words = pixGetData(in_);
  const auto words_per_row = static_cast<std::size_t>(pixGetWpl(in_));
  for (std::uint32_t y = 0; y < height_; ++y) {
    // Leptonica's rows start on word boundaries, so the packed side advances by words per row
    // while our bytes advance by width_. The cast keeps the byte offset from wrapping at 32 bits.
    pack_row(in + static_cast<std::size_t>(y) * width_, width_, words + y * words_per_row);
  }
}

void LeptonicaPeer::morphology() {
  const bool dilate = operation_ == Operation::kDilate;
  if (sel_ == nullptr) {
    if (dilate) {
      pixDilateBrickDwa(out_, in_, brick_width_, brick_height_);
    } else {
      pixErodeBrickDwa(out_, in_, brick_width_, brick_height_);
    }
  } else if (dilate) {
    pixDilate(out_, in_, sel_);
  } else {
    pixErode(out_, in_, sel_);
  }
}

void LeptonicaPeer::unpack(unsigned char* out) const {
  const l_uint32* words = pixGetData(out_);
  const auto words_per_row = static_cast<std::size_t>(pixGetWpl(out_));
  for (std::uint32_t y = 0; y < height_; ++y) {
    unpack_row(words + y * words_per_row, width_, out + static_cast<std::size_t>(y) * width_);
  }
}

}  // namespace bench
