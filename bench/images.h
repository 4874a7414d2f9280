// Benchmark inputs: logical images in the library's column-major layout,
// made from fixed seeds so that every run times the same bytes.
#ifndef TAVMORPHOP_BENCH_IMAGES_H
#define TAVMORPHOP_BENCH_IMAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "page_aligned.h"

namespace bench {

// Page-aligned, so that every buffer of a run has the same placement.
using Bytes = std::vector<unsigned char, PageAligned<unsigned char>>;
using Sizes = std::vector<std::uint32_t>;

enum class Content { kHalfTrue, kOnePercentTrue, kAllTrue };

// Short labels used in benchmark names and tables: "p50", "p1", "all".
const char* content_label(Content content);

// "4096x4096": the sizes in our dimension order, rows first.
std::string size_label(const Sizes& size);

std::uint64_t element_count(const Sizes& size);

// The image of this size and content, made on first use and kept for the
// whole run. True elements are the byte 1, so that OpenCV's minimum and
// maximum give the same bytes as our 0/1 output.
const Bytes& image(const Sizes& size, Content content);

}  // namespace bench

#endif
