// The serial border passes' reductions along one line of the image (a row
// or a column), a whole line at a time. The neighbors of a run of border
// elements, as the neighborhood services clip them to the image, fall into
// runs: neighbors on the same other line (the same offset across) at
// consecutive offsets along. A run reads or writes a sliding window of
// consecutive bytes, and lines with the same runs share one window (the
// 15 columns of a 15-by-15 square cost one window, not 15).
#ifndef TAVMORPHOP_KERNELS_LINE_WINDOWS_H
#define TAVMORPHOP_KERNELS_LINE_WINDOWS_H

#include <cstdint>
#include <vector>

#include "interior/column_windows.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace tavmorphop {

// The image lines beside a border line, by the neighbors' offset across:
// line(q) is the line at offset q from it, or null where there is none to
// read or write. A lookup rather than a table, so that the offsets across
// that no neighbor has cost nothing: a long sparse mask spans many of them.
template <typename Byte>
class LinesAcross {
 public:
  // `line`, called with an offset across, must outlive this object.
  template <typename Line>
  explicit LinesAcross(const Line& line)
      : line_(&line), call_([](const void* of, std::int64_t q) -> Byte* {
          return (*static_cast<const Line*>(of))(q);
        }) {}

  Byte* operator()(std::int64_t q) const { return call_(line_, q); }

 private:
  const void* line_;
  Byte* (*call_)(const void*, std::int64_t);
};

class LineWindows {
 public:
  // Runs of `length` positions along dimension `along` of the neighbors'
  // subscript offsets, across dimension `across`; the offsets span
  // [min_along, max_along] along it.
  LineWindows(unsigned int along, std::int32_t min_along, std::int32_t max_along,
              unsigned int across, std::uint32_t length);

  // The source line of store(), positions [0, length): the caller writes
  // it before each store. Zeros lie on both sides, as far as a window reads.
  unsigned char* line() { return line_.data() + pad_; }

  // The dilation's stores. The processor's current run is the source line;
  // each true position p stores 1 through each neighbor inside the image
  // there: target line targets(q) (q the neighbor's offset across; a null
  // line takes nothing) becomes nonzero at position p + s (s its offset
  // along). Target lines are addressed from run position 0.
  void store(const NeighborhoodRunProcessor& processor, LinesAcross<unsigned char> targets);

  // A gather into acc, positions [0, length) of the processor's current run:
  // acc[p] combines with lines(q)[p + s] for each neighbor (q, s) inside the
  // image at p. Line positions [first, end) lie in the image; the others
  // count as the combination's neutral byte.
  void gather(const NeighborhoodRunProcessor& processor, LinesAcross<const unsigned char> lines,
              std::int64_t first, std::int64_t end, Combine combine, unsigned char* acc);

 private:
  // Neighbors at offset `across` and offsets [first, last] along, inside
  // the image at run positions [lo, hi) of one of them at least. A window
  // at a position where some of them lie outside reads the neutral byte
  // there from the padding.
  struct Run {
    std::int32_t across;
    std::int32_t first;
    std::int32_t last;
    std::int64_t lo;
    std::int64_t hi;
  };

  // runs_: the processor's lines of neighbors as runs, with the run
  // positions where they are inside the image (landing: where they land,
  // p + s, instead).
  void make_runs(const NeighborhoodRunProcessor& processor, bool landing);
  // The runs [begin, end) with the same offsets along, from `begin`, and
  // the positions any of them covers.
  std::size_t same_offsets(std::size_t begin, std::int64_t& lo, std::int64_t& hi) const;
  // window_[p - lo] for p in [lo, hi): the combination of src[p + s] for s
  // in [first, last].
  void window(const unsigned char* src, std::int32_t first, std::int32_t last, std::int64_t lo,
              std::int64_t hi, Combine combine);
  // acc[p] combined with window_[p - lo] for p in [run.lo, run.hi).
  void combine_window(const Run& run, std::int64_t lo, Combine combine, unsigned char* acc);

  unsigned int along_;
  unsigned int across_;
  std::uint32_t length_;
  std::uint32_t pad_;
  std::vector<unsigned char> line_;
  std::vector<unsigned char> combined_;  // gather's lines, combined and padded
  std::vector<unsigned char> window_;
  std::vector<Run> runs_;
  std::vector<Run> shared_;  // gather: runs of one group of lines
  std::vector<char> done_;   // gather: runs whose line is combined already
  std::vector<const unsigned char*> sources_;
  std::vector<std::int32_t> shifts_;  // store: offsets of one target's short runs
};

}  // namespace tavmorphop

#endif
