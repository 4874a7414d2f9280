// Compiled once per instruction set by Highway's foreach_target; the
// functions at the end dispatch to the best one the processor supports.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/logical_runs.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>

#include "simd/logical_ops-inl.h"

#include "simd/cache_lines.h"
#include "simd/logical_runs.h"

HWY_BEFORE_NAMESPACE();
namespace tavmorphop::simd {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<std::uint8_t>;
using V = hn::Vec<D>;

// First byte of a run: the index is formed modulo 2^32, like the indices the
// offsets are added to, so an offset of -1 reaches the element before.
HWY_INLINE const std::uint8_t* run_start(const std::uint8_t* in, std::uint32_t first,
                                         std::int32_t offset) {
  return in + (first + static_cast<std::uint32_t>(offset));
}

// Three runs at consecutive starts s, s + 1, s + 2, as in every full column of
// a box mask, take two loads instead of three: the middle one is rebuilt from
// the outer two by byte shifts within each 16-byte block (the first shifted
// down fills bytes 0..14 of a block, the last shifted up bytes 1..15; where
// both are defined they agree, so an OR gives the exact middle bytes). Loads
// and vector operations bound this loop, and two loads and the shifts per
// triple cost less than three loads.
inline bool starts_triple(const std::int32_t* offsets, std::size_t k, std::size_t count) {
#if HWY_TARGET == HWY_SCALAR
  (void)offsets, (void)k, (void)count;
  return false;  // one-byte vectors have no blocks to shift within
#else
  // Compared modulo 2^32, as the offsets are meant.
  const auto at = [offsets](std::size_t j) { return static_cast<std::uint32_t>(offsets[j]); };
  return k + 2 < count && at(k + 1) == at(k) + 1 && at(k + 2) == at(k) + 2;
#endif
}

// All the triples of a call share one rebuilt middle: a byte shift moves
// every lane from a fixed lane or fills it with 0, so it commutes with the
// lane-wise combination, and the middle of the combined first runs and the
// combined last runs is the combination of the triples' middles. That leaves
// two shifts and one OR per vector whatever the number of triples: on the
// 3x3x3 cube, about 25 vector operations per output vector instead of 56.
template <class Op>
HWY_INLINE V combine_with_middle(D d, V first_runs, V last_runs) {
#if HWY_TARGET == HWY_SCALAR
  (void)d;
  return Op::combine(first_runs, last_runs);  // not reached with a triple: see starts_triple
#else
  const V middle =
      hn::Or(hn::ShiftRightBytes<1>(d, first_runs), hn::ShiftLeftBytes<1>(d, last_runs));
  return Op::combine(Op::combine(first_runs, last_runs), middle);
#endif
}

// The runs of one call as the block loop walks them: straight from the
// offsets, telling triples as it goes.
struct ListedRuns {
  const std::uint8_t* in;
  std::uint32_t first;
  const std::int32_t* offsets;
  std::size_t count;

  template <class Triple, class Single>
  HWY_INLINE void visit(Triple triple, Single single) const {
    for (std::size_t k = 0; k < count;) {
      const std::uint8_t* run = run_start(in, first, offsets[k]);
      if (starts_triple(offsets, k, count)) {
        triple(run);
        k += 3;
      } else {
        single(run);
        k += 1;
      }
    }
  }
};

// The same runs worked out once per segment, triples apart from single runs,
// so that each block of a long run costs only its loads and combinations,
// not offset lookups and triple tests. Segments with more runs than fit here are walked as listed.
struct PlannedRuns {
  static constexpr std::size_t kMaxRuns = 64;

  void plan(const ListedRuns& listed) {
    num_triples = 0;
    num_singles = 0;
    furthest = nullptr;
    listed.visit(
        [this](const std::uint8_t* run) {
          triples[num_triples++] = run;
          furthest = std::max(furthest, run + 2);
        },
        [this](const std::uint8_t* run) {
          singles[num_singles++] = run;
          furthest = std::max(furthest, run);
        });
  }

  template <class Triple, class Single>
  HWY_INLINE void visit(Triple triple, Single single) const {
    // Triples three at a time, as box masks give them: the loop's own steps
    // and the register copies the compiler adds at each cost more than the
    // unrolled form.
    std::size_t i = 0;
    for (; i + 3 <= num_triples; i += 3) {
      triple(triples[i]);
      triple(triples[i + 1]);
      triple(triples[i + 2]);
    }
    for (; i < num_triples; ++i) triple(triples[i]);
    for (i = 0; i < num_singles; ++i) single(singles[i]);
  }

  const std::uint8_t* triples[kMaxRuns / 3];
  const std::uint8_t* singles[kMaxRuns];
  std::size_t num_triples = 0;
  std::size_t num_singles = 0;
  // The run that starts furthest on: the next line reads ahead of the others
  // only there.
  const std::uint8_t* furthest = nullptr;
};

// out[t, t + kVectors * Lanes) from kVectors consecutive vectors per run,
// each run read `shift` bytes on from where it starts: the per-run
// bookkeeping is shared by all of them, and the accumulators stay in
// registers.
template <class Op, std::size_t kVectors, class Runs>
HWY_INLINE void combine_vectors(const Runs& runs, std::size_t shift, std::size_t t,
                                std::uint8_t* HWY_RESTRICT out) {
  const D d;
  const std::size_t lanes = hn::Lanes(d);
  V acc[kVectors];
  V first_runs[kVectors];  // the triples' runs at s, then those at s + 2
  V last_runs[kVectors];
  for (std::size_t v = 0; v < kVectors; ++v) {
    acc[v] = hn::Set(d, Op::kNeutral);
    first_runs[v] = acc[v];
    last_runs[v] = acc[v];
  }
  runs.visit(
      [&](const std::uint8_t* run) HWY_ATTR {
        run += shift;
        for (std::size_t v = 0; v < kVectors; ++v) {
          first_runs[v] = Op::combine(first_runs[v], hn::LoadU(d, run + t + v * lanes));
          last_runs[v] = Op::combine(last_runs[v], hn::LoadU(d, run + 2 + t + v * lanes));
        }
      },
      [&](const std::uint8_t* run) HWY_ATTR {
        run += shift;
        for (std::size_t v = 0; v < kVectors; ++v)
          acc[v] = Op::combine(acc[v], hn::LoadU(d, run + t + v * lanes));
      });
  const V one = hn::Set(d, 1);
  for (std::size_t v = 0; v < kVectors; ++v) {
    // With no triple both are the identity, and so is their middle.
    acc[v] = Op::combine(acc[v], combine_with_middle<Op>(d, first_runs[v], last_runs[v]));
    hn::StoreU(hn::Min(acc[v], one), d, out + t + v * lanes);
  }
}

// A run of at least one vector: blocks of two vectors (four were slower on
// the 3x3x3 cube), then one more block ending at the run's end,
// overlapping bytes already written with the same values, so that the
// remainder too takes one pass over the runs.
//
// With `next_in` set, each block prefetches the next line: its input where
// the furthest run reads it and its output `next_out` bytes on. Lines are
// pages apart on tall images, where the hardware prefetchers stop at every
// page and each line would start with misses.
template <class Op, class Runs>
HWY_INLINE void combine_blocks(const Runs& runs, std::size_t shift, std::size_t length,
                               std::uint8_t* HWY_RESTRICT out,
                               const std::uint8_t* next_in = nullptr, std::size_t next_out = 0) {
  const std::size_t lanes = hn::Lanes(D());
  if (length < 2 * lanes) {
    combine_vectors<Op, 1>(runs, shift, 0, out);
    if (length > lanes) combine_vectors<Op, 1>(runs, shift, length - lanes, out);
    return;
  }
  std::size_t t = 0;
  for (; t + 2 * lanes <= length; t += 2 * lanes) {
    // Every line of the step: one where vectors have 32 bytes, two where 64.
    for (std::size_t k = 0; next_in != nullptr && k < 2 * lanes; k += kCacheLineBytes) {
      hwy::Prefetch(next_in + t + k);
      __builtin_prefetch(out + next_out + t + k, 1);  // for writing
    }
    combine_vectors<Op, 2>(runs, shift, t, out);
  }
  const std::size_t rest = length - t;
  if (rest > lanes) {
    combine_vectors<Op, 2>(runs, shift, length - 2 * lanes, out);
  } else if (rest > 0) {
    combine_vectors<Op, 1>(runs, shift, length - lanes, out);
  }
}

// One output byte of a run shorter than a vector, without branching on the
// data. Such runs are the single locations near the edge of every line, one
// or two per line, and would cost as much as the rest of a short line if the
// combination were one dependency chain: four accumulators shorten it.
template <class Op>
HWY_INLINE std::uint8_t combine_bytes(const std::uint8_t* HWY_RESTRICT in, std::uint32_t first,
                                      const std::int32_t* HWY_RESTRICT offsets, std::size_t count) {
  std::uint8_t acc0 = Op::kNeutral, acc1 = Op::kNeutral, acc2 = Op::kNeutral, acc3 = Op::kNeutral;
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    acc0 = Op::combine(acc0, *run_start(in, first, offsets[k]));
    acc1 = Op::combine(acc1, *run_start(in, first, offsets[k + 1]));
    acc2 = Op::combine(acc2, *run_start(in, first, offsets[k + 2]));
    acc3 = Op::combine(acc3, *run_start(in, first, offsets[k + 3]));
  }
  for (; k < count; ++k) acc0 = Op::combine(acc0, *run_start(in, first, offsets[k]));
  return Op::combine(Op::combine(acc0, acc1), Op::combine(acc2, acc3)) != 0;
}

// Lines of at least half a page are prefetched one line ahead (combine_blocks);
// shorter ones are left to the hardware prefetchers, which keep up there.
constexpr std::uint32_t kPrefetchLineBytes = 2048;

// Segments long enough for whole vectors are planned once for all the lines
// of a call; there is usually one per line, the stretch clear of both ends.
constexpr std::size_t kMaxPlannedSegments = 4;

template <class Op>
void combine_lines(const std::uint8_t* HWY_RESTRICT in, std::uint32_t first,
                   const LineSegment* HWY_RESTRICT segments, std::size_t num_segments,
                   std::uint32_t line_size, std::uint32_t num_lines,
                   std::uint8_t* HWY_RESTRICT out) {
  const std::size_t lanes = hn::Lanes(D());
  PlannedRuns planned[kMaxPlannedSegments];
  std::size_t planned_of[kMaxPlannedSegments];  // segment index of each plan
  std::size_t num_planned = 0;
  for (std::size_t s = 0; s < num_segments && num_planned < kMaxPlannedSegments; ++s) {
    const LineSegment& segment = segments[s];
    if (segment.length < lanes || segment.count > PlannedRuns::kMaxRuns) continue;
    planned[num_planned].plan({in, first + segment.begin, segment.offsets, segment.count});
    planned_of[num_planned++] = s;
  }
  const bool prefetch_lines = line_size >= kPrefetchLineBytes;
  for (std::uint32_t line = 0; line < num_lines; ++line) {
    const std::uint32_t line_start = line * line_size;
    std::size_t next_plan = 0;
    for (std::size_t s = 0; s < num_segments; ++s) {
      const LineSegment& segment = segments[s];
      const std::uint32_t start = line_start + segment.begin;
      std::uint8_t* segment_out = out + start;
      if (segment.length < lanes) {
        for (std::uint32_t t = 0; t < segment.length; ++t)
          segment_out[t] = combine_bytes<Op>(in, first + start + t, segment.offsets, segment.count);
      } else if (next_plan < num_planned && planned_of[next_plan] == s) {
        const PlannedRuns& runs = planned[next_plan++];
        const std::uint8_t* next_in =
            prefetch_lines ? runs.furthest + line_start + line_size : nullptr;
        combine_blocks<Op>(runs, line_start, segment.length, segment_out, next_in, line_size);
      } else {
        const ListedRuns listed{in, first + start, segment.offsets, segment.count};
        combine_blocks<Op>(listed, 0, segment.length, segment_out);
      }
    }
  }
}

void AllTrueOverLines(const std::uint8_t* in, std::uint32_t first, const LineSegment* segments,
                      std::size_t num_segments, std::uint32_t line_size, std::uint32_t num_lines,
                      std::uint8_t* out) {
  combine_lines<AllOp>(in, first, segments, num_segments, line_size, num_lines, out);
}

void AnyTrueOverLines(const std::uint8_t* in, std::uint32_t first, const LineSegment* segments,
                      std::size_t num_segments, std::uint32_t line_size, std::uint32_t num_lines,
                      std::uint8_t* out) {
  combine_lines<AnyOp>(in, first, segments, num_segments, line_size, num_lines, out);
}

}  // namespace HWY_NAMESPACE
}  // namespace tavmorphop::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tavmorphop::simd {

HWY_EXPORT(AllTrueOverLines);
HWY_EXPORT(AnyTrueOverLines);

namespace {

// What Highway's dispatch does at a call, done once: choose the target if
// that has not happened yet, then take its entry of the table.
void choose_target() {
  hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
  if (!chosen.IsInitialized()) chosen.Update(hwy::SupportedTargets());
}

}  // namespace

LinesCombiner all_true_over_lines() {
  choose_target();
  return &HWY_DYNAMIC_DISPATCH(AllTrueOverLines);
}

LinesCombiner any_true_over_lines() {
  choose_target();
  return &HWY_DYNAMIC_DISPATCH(AnyTrueOverLines);
}

}  // namespace tavmorphop::simd
#endif
