/*
 * Turns a textual description such as "disk:3" or "rect:3x5" into a mask with its sizes.
 * parse_structuring_element splits the text at the colon and picks a shape by name; number checks
 * the argument, and then all_true fills a box, centered tests each offset from the middle, or an
 * image file supplies the mask. Errors found while parsing the text quote it in full.
 */
#include "structuring_element.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "error.h"
#include "image_files.h"

namespace morphop {
namespace {

[[noreturn]] void fail(const std::string& text, const std::string& what) {
  throw Error("structuring element '" + text + "': " + what);
}

// A decimal number of digits only, within [min, max].
std::uint32_t number(const std::string& text, const std::string& digits, const char* name,
                     std::uint32_t min, std::uint32_t max) {
  // The digit test refuses signs, spaces and an empty argument before stoul runs, which would
  // accept some of them.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    fail(text, std::string("expected a number for ") + name);
  // Nine digits cannot overflow; longer numbers are out of range anyway.
  const std::uint64_t value = digits.size() > 9 ? std::uint64_t{max} + 1 : std::stoul(digits);
  if (value < min || value > max)
    fail(text,
         std::string(name) + " must be " + std::to_string(min) + " to " + std::to_string(max));
  return static_cast<std::uint32_t>(value);
}

// A mask of `side` elements in each of `dims` dimensions, true where
// `inside` holds for the offsets from the center.
StructuringElement centered(std::size_t dims, std::uint32_t side,
                            const std::function<bool(const std::vector<std::int64_t>&)>& inside) {
  StructuringElement se;
  se.size.assign(dims, side);
  std::uint64_t count = 1;
  for (std::size_t d = 0; d < dims; ++d) {
    count *= side;  // at most 2^32 times 1001: no overflow
    if (count > kMaxElements) throw Error("structuring element of 2^32 elements or more");
  }
  se.mask.resize(count);
  // For side 3 the center is 1 and offsets run from -1 to 1. An even side has no middle, so side 4
  // also centers on 1 and runs from -1 to 2.
  const std::int64_t center = (std::int64_t{side} - 1) / 2;
  std::vector<std::int64_t> offset(dims, -center);
  for (std::uint64_t i = 0; i < count; ++i) {
    se.mask[i] = inside(offset);
    // Counts like an odometer: a dimension that passes its end returns to the start and carries
    // into the next. In two dimensions of side 3 the offsets begin (-1, -1), (0, -1), (1, -1),
    // (-1, 0), matching the column-major mask.
    for (std::size_t d = 0; d < dims; ++d) {  // first dimension fastest
      if (++offset[d] < side - center) break;
      offset[d] = -center;
    }
  }
  return se;
}

std::int64_t squared_norm(const std::vector<std::int64_t>& v) {
  std::int64_t sum = 0;
  for (std::int64_t x : v) sum += x * x;
  return sum;
}

std::int64_t taxicab_norm(const std::vector<std::int64_t>& v) {
  std::int64_t sum = 0;
  for (std::int64_t x : v) sum += x < 0 ? -x : x;
  return sum;
}

StructuringElement all_true(Sizes size) {
  StructuringElement se{std::move(size), {}};
  // Uses se.size because size has already been moved from.
  se.mask.assign(element_count(se.size), 1);
  return se;
}

}  // namespace

// Only cross and ball take their number of dimensions from image_dims. The other generated shapes
// have two, and a file brings its own sizes.
StructuringElement parse_structuring_element(const std::string& text, std::size_t image_dims) {
  if (text.empty()) fail(text, "empty");
  // Has no colon, so it must be handled before the colon is required.
  if (text == "ones33") return all_true({3, 3});
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) fail(text, "unknown name or missing ':'");
  const std::string name = text.substr(0, colon);
  const std::string arg = text.substr(colon + 1);

  if (name == "file") {
    if (arg.empty()) fail(text, "missing path");
    Image image = read_image(arg);
    return {std::move(image.size), std::move(image.data)};
  }
  if (name == "square") {
    const std::uint32_t n = number(text, arg, "the side", 1, kMaxSide);
    return all_true({n, n});
  }
  if (name == "rect") {
    const std::size_t x = arg.find('x');
    // Splits at the first x: "3x5" gives 3 rows and 5 columns, while "3x5x7" leaves "5x7", which
    // number refuses.
    if (x == std::string::npos) fail(text, "expected RxC");
    return all_true({number(text, arg.substr(0, x), "the rows", 1, kMaxSide),
                     number(text, arg.substr(x + 1), "the columns", 1, kMaxSide)});
  }
  if (name == "cross") {
    // Every element that differs from the center in at most one dimension.
    const std::uint32_t n = number(text, arg, "the side", 1, kMaxSide);
    return centered(image_dims, n, [](const std::vector<std::int64_t>& v) {
      // Counts the zero offsets. In three dimensions (0, 2, 0) has two, and 2 + 1 >= 3 holds; (1,
      // 2, 0) has one and is left out.
      return std::count(v.begin(), v.end(), 0) + 1 >= static_cast<std::ptrdiff_t>(v.size());
    });
  }
  const bool two_dimensional = name == "diamond" || name == "disk";
  if (two_dimensional || name == "ball") {
    const std::int64_t r = number(text, arg, "the radius", 0, kMaxRadius);
    // An odd side gives the mask a true center element; radius 0 yields that single element.
    const std::uint32_t side = static_cast<std::uint32_t>(2 * r + 1);
    if (name == "diamond")
      return centered(2, side, [r](const auto& v) { return taxicab_norm(v) <= r; });
    // Comparing squares avoids a root. For radius 2 the offset (1, 1) is inside with 2 <= 4, and
    // (1, 2) is outside with 5 > 4.
    return centered(two_dimensional ? 2 : image_dims, side,
                    [r](const auto& v) { return squared_norm(v) <= r * r; });
  }
  fail(text, "unknown name '" + name + "'");
}

// Judges the contents, not the text they came from, so "square:3" qualifies as well.
bool is_ones33(const StructuringElement& se) {
  return se.size == Sizes{3, 3} &&
         std::all_of(se.mask.begin(), se.mask.end(), [](unsigned char b) { return b != 0; });
}

}  // namespace morphop
