/*
 * Builds the benchmark's neighborhoods, either from drawings, from formulas or from a seeded
 * generator, so that the same arguments give the same mask. Elements are stored column-major: row
 * r, column c of a mask with R rows is at r + c * R. Most names carry the sizes through
 * size_label, and mask_named_or_exit maps a name back to its builder.
 */
#include "masks.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>

namespace bench {
namespace {

// A two-dimensional mask drawn row by row, '1' for true; stored column-major.
Mask drawn_mask(std::string name, std::initializer_list<const char*> rows) {
  // The width comes from the first string alone, so the other strings must be at least as long, or
  // the loop below reads past their end.
  const Sizes size{static_cast<std::uint32_t>(rows.size()),
                   static_cast<std::uint32_t>(std::string(*rows.begin()).size())};
  Bytes elements(size[0] * size[1]);
  std::uint32_t r = 0;
  for (const char* row : rows) {
    for (std::uint32_t c = 0; c < size[1]; ++c) elements[r + c * size[0]] = row[c] == '1';
    ++r;
  }
  return {std::move(name), size, std::move(elements)};
}

}  // namespace

Mask all_true_mask(const Sizes& size) {
  return {"ones" + size_label(size), size, Bytes(element_count(size), 1)};
}

Mask ellipse_5x5() {
  return drawn_mask("ellipse5x5", {"00100",  //
                                   "11111",  //
                                   "11111",  //
                                   "11111",  //
                                   "00100"});
}

Mask disk(std::uint32_t radius) {
  const std::uint32_t n = 2 * radius + 1;
  Mask mask{"disk" + size_label({n, n}), {n, n}, Bytes(n * n)};
  const int r = static_cast<int>(radius);
  for (int c = -r; c <= r; ++c) {
    for (int row = -r; row <= r; ++row) {
      // Integer squares make the edge exact. For radius 5, offset (3, 4) gives 25 and is true,
      // while (4, 4) gives 32 and is false. Adding r shifts offsets -5 to 5 onto indices 0 to 10.
      mask.elements[(row + r) + (c + r) * n] = row * row + c * c <= r * r;
    }
  }
  return mask;
}

Mask asymmetric_5x7() {
  // Row 2, column 3 is the center; it is true, so every element of an image
  // has itself as a neighbor and never a neighborhood wholly outside.
  return drawn_mask("asym5x7", {"1101000",  //
                                "0110101",  //
                                "1011100",  //
                                "0010011",  //
                                "1100110"});
}

Mask last_true_row_mask(std::uint32_t cols) {
  Mask mask{"last" + size_label({1, cols}), {1, cols}, Bytes(cols, 0)};
  // cols must be at least 1, because back() on an empty vector is undefined.
  mask.elements.back() = 1;
  return mask;
}

Mask ends_true_row_mask(std::uint32_t cols) {
  Mask mask{"ends" + size_label({1, cols}), {1, cols}, Bytes(cols, 0)};
  mask.elements.front() = 1;
  mask.elements.back() = 1;
  return mask;
}

Mask sparse_row_mask(std::uint32_t cols) {
  Mask mask{"sparse" + size_label({1, cols}), {1, cols}, Bytes(cols, 0)};
  // Seeding with the width gives each width its own repeatable pattern. The standard fixes
  // mt19937's output, and the plain remainder avoids a distribution object, whose results may
  // differ between libraries.
  std::mt19937 rng(cols);
  for (unsigned char& element : mask.elements) element = rng() % 100 < 3;
  // Set after the draw, which could otherwise clear them and narrow the mask's true extent.
  mask.elements.front() = 1;
  mask.elements.back() = 1;
  return mask;
}

Mask mask_named_or_exit(const std::string& name) {
  if (name == "ones3x3") return all_true_mask({3, 3});
  if (name == "ones15x15") return all_true_mask({15, 15});
  if (name == "ellipse5x5") return ellipse_5x5();
  if (name == "disk11x11") return disk(5);
  if (name == "asym5x7") return asymmetric_5x7();
  const std::string sparse_row = "sparse1x";
  // The digits after the prefix are the width: "sparse1x400" gives 400 columns.
  if (name.starts_with(sparse_row))
    return sparse_row_mask(static_cast<std::uint32_t>(std::stoul(name.substr(sparse_row.size()))));
  std::fprintf(stderr, "unknown mask %s\n", name.c_str());
  std::exit(2);
}

Mask cross_6_connected() {
  Mask mask{"cross3x3x3", {3, 3, 3}, Bytes(27, 0)};
  // Index 13 of 27; the loop below adds 12 and 14, 10 and 16, 4 and 22.
  const std::uint32_t center = 1 + 1 * 3 + 1 * 9;
  mask.elements[center] = 1;
  // One step along each dimension: the strides 1, 3 and 9.
  for (const std::uint32_t stride : {1u, 3u, 9u}) {
    mask.elements[center - stride] = 1;
    mask.elements[center + stride] = 1;
  }
  return mask;
}

Mask center_plane(const Mask& mask) {
  const Sizes size{mask.size[0], mask.size[1]};
  const std::uint64_t plane = element_count(size);
  // Planes are contiguous in column-major order. For a 3-by-3-by-3 mask the middle plane is 3 / 2
  // = 1, which covers elements 9 to 17. The mask must have three dimensions.
  const auto first =
      mask.elements.begin() + static_cast<std::ptrdiff_t>(plane * (mask.size[2] / 2));
  return {mask.name + "_center_plane", size,
          Bytes(first, first + static_cast<std::ptrdiff_t>(plane))};
}

}  // namespace bench
