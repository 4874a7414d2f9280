#include "border_runs.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "row_blocks.h"
#include "simd/logical_reduce.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace tavmorphop {
namespace {

using Clipped = NeighborhoodRunProcessor::ClippedNeighbor;

// One neighbor's share of a reduction along a run: at positions [first, end)
// of the run it brings the byte `along` positions further down its source
// line, a row or column of the input. `source` is that byte for position
// `first`.
struct Term {
  std::int32_t along;
  std::uint32_t first;
  std::uint32_t end;
  const unsigned char* source;
};

// Where a term's source line has its position 0, as a number: terms of one
// line compare equal. Only a key, never turned back into a pointer.
std::uintptr_t line_key(const Term& t) {
  return reinterpret_cast<std::uintptr_t>(t.source) - t.first -
         static_cast<std::uintptr_t>(t.along);
}

// acc[p] = max (any) or min (all) of acc[p] and the bytes of the terms
// covering p, for every p some term covers.
//
// Terms that share `along` and [first, end) form a group, and groups that read
// the same set of lines differ only by their shift along them (the columns
// of a square mask, its rows). Such groups reduce their lines once into a
// scratch line, which is then combined into acc at each group's shift: for a
// 15-by-15 square, 15 + 16 line reads per position instead of 15 times 16.
class TermReduction {
 public:
  void reduce(const std::vector<Term>& terms, bool any, unsigned char* acc) {
    if (terms.empty()) return;
    group_terms(terms);
    // Groups of one set of lines get one class, found by a hash of the lines.
    classes_.clear();
    for (Group& group : groups_) {
      group.line_class = classes_.size();
      for (std::size_t c = 0; c < classes_.size(); ++c) {
        if (classes_[c].hash == group.hash && same_lines(groups_[classes_[c].group], group)) {
          group.line_class = c;
          break;
        }
      }
      if (group.line_class == classes_.size())
        classes_.push_back({group.hash, static_cast<std::size_t>(&group - groups_.data())});
    }
    for (std::size_t c = 0; c < classes_.size(); ++c) {
      shared_.clear();
      for (std::size_t g = 0; g < groups_.size(); ++g)
        if (groups_[g].line_class == c) shared_.push_back(g);
      reduce_shared(any, acc);
    }
  }

 private:
  // Terms sorted_[begin, end), of one `along` and [first, end), their lines
  // in ascending key order.
  struct Group {
    std::size_t begin;
    std::size_t end;
    std::uint64_t hash;
    std::size_t line_class;
  };
  struct LineClass {
    std::uint64_t hash;
    std::size_t group;  // the first group of the class
  };

  // Fills sorted_ and groups_: a counting sort by `along`, whose values span
  // the mask's reach, then a sort of each bucket unless it is in order
  // already (the processor lists neighbors in mask order).
  void group_terms(const std::vector<Term>& terms) {
    const auto [low, high] = std::minmax_element(
        terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.along < b.along; });
    const std::int32_t base = low->along;
    counts_.assign(static_cast<std::size_t>(high->along - base) + 2, 0);
    for (const Term& t : terms) ++counts_[static_cast<std::size_t>(t.along - base) + 1];
    for (std::size_t i = 1; i < counts_.size(); ++i) counts_[i] += counts_[i - 1];
    sorted_.resize(terms.size());
    for (const Term& t : terms) sorted_[counts_[static_cast<std::size_t>(t.along - base)]++] = t;
    const auto before = [](const Term& a, const Term& b) {
      return std::make_tuple(a.first, a.end, line_key(a)) <
             std::make_tuple(b.first, b.end, line_key(b));
    };
    groups_.clear();
    for (std::size_t i = 0; i < sorted_.size();) {
      std::size_t bucket_end = i;
      while (bucket_end < sorted_.size() && sorted_[bucket_end].along == sorted_[i].along)
        ++bucket_end;
      if (!std::is_sorted(sorted_.begin() + i, sorted_.begin() + bucket_end, before))
        std::sort(sorted_.begin() + i, sorted_.begin() + bucket_end, before);
      while (i < bucket_end) {
        Group group{i, i, 0, 0};
        while (group.end < bucket_end && sorted_[group.end].first == sorted_[i].first &&
               sorted_[group.end].end == sorted_[i].end) {
          group.hash = (group.hash ^ line_key(sorted_[group.end])) * 0x100000001b3u;
          ++group.end;
        }
        groups_.push_back(group);
        i = group.end;
      }
    }
  }

  bool same_lines(const Group& a, const Group& b) const {
    return std::equal(sorted_.begin() + a.begin, sorted_.begin() + a.end, sorted_.begin() + b.begin,
                      sorted_.begin() + b.end,
                      [](const Term& x, const Term& y) { return line_key(x) == line_key(y); });
  }

  void run(bool any, unsigned char* out, std::size_t n) {
    if (any)
      simd::max_of(sources_.data(), sources_.size(), out, n);
    else
      simd::min_of(sources_.data(), sources_.size(), out, n);
  }

  // The groups listed in shared_, which read the same lines.
  void reduce_shared(bool any, unsigned char* acc) {
    const std::vector<Term>& terms = sorted_;
    const Group& head = groups_[shared_.front()];
    if (shared_.size() == 1) {
      sources_.assign(1, acc + terms[head.begin].first);
      for (std::size_t i = head.begin; i < head.end; ++i) sources_.push_back(terms[i].source);
      run(any, acc + terms[head.begin].first, terms[head.begin].end - terms[head.begin].first);
      return;
    }
    // The lines' positions [low, high) that any of the groups reads, reduced
    // into one line (or the single line itself).
    std::int64_t low = INT64_MAX;
    std::int64_t high = INT64_MIN;
    std::uint32_t first = 0;
    std::uint32_t end = UINT32_MAX;
    for (const std::size_t g : shared_) {
      const Term& t = terms[groups_[g].begin];
      low = std::min(low, std::int64_t{t.first} + t.along);
      high = std::max(high, std::int64_t{t.end} + t.along);
      first = std::max(first, t.first);
      end = std::min(end, t.end);
    }
    // Byte of line i of the head group at line position `at`.
    const auto line_at = [&](std::size_t i, std::int64_t at) {
      return terms[i].source + (at - (std::int64_t{terms[i].first} + terms[i].along));
    };
    const unsigned char* line = line_at(head.begin, low);
    if (head.end - head.begin > 1) {
      sources_.clear();
      for (std::size_t i = head.begin; i < head.end; ++i) sources_.push_back(line_at(i, low));
      line_.resize(static_cast<std::size_t>(high - low));
      run(any, line_.data(), line_.size());
      line = line_.data();
    }
    // Each group's shift of that line into acc: all groups at once where
    // they all cover acc, one by one at their ends.
    const auto shifted = [&](const Term& t, std::uint32_t p) {
      return line + (std::int64_t{p} + t.along - low);
    };
    if (first < end) {
      sources_.assign(1, acc + first);
      for (const std::size_t g : shared_)
        sources_.push_back(shifted(terms[groups_[g].begin], first));
      run(any, acc + first, end - first);
    }
    for (const std::size_t g : shared_) {
      const Term& t = terms[groups_[g].begin];
      // The ends are as short as the mask is wide: a plain loop costs less
      // there than a vector call.
      const auto part = [&](std::uint32_t from, std::uint32_t to) {
        if (from >= to) return;
        const unsigned char* source = shifted(t, from);
        unsigned char* target = acc + from;
        if (to - from >= kShortPart) {
          sources_.assign({target, source});
          run(any, target, to - from);
        } else if (any) {
          for (std::uint32_t i = 0; i < to - from; ++i) target[i] = std::max(target[i], source[i]);
        } else {
          for (std::uint32_t i = 0; i < to - from; ++i) target[i] = std::min(target[i], source[i]);
        }
      };
      if (first < end) {
        part(t.first, first);
        part(end, t.end);
      } else {
        part(t.first, t.end);
      }
    }
  }

  static constexpr std::uint32_t kShortPart = 64;

  std::vector<std::size_t> counts_;
  std::vector<Term> sorted_;
  std::vector<Group> groups_;
  std::vector<LineClass> classes_;
  std::vector<std::size_t> shared_;
  std::vector<const unsigned char*> sources_;
  std::vector<unsigned char> line_;
};

// The rows that neighbors of rows `part` reach, inside the image.
RowRange reach_of(const RowRange& part, const OffsetBounds& bounds, std::uint32_t rows) {
  if (part.first >= part.end) return {0, 0};
  return {static_cast<std::uint32_t>(
              std::max<std::int64_t>(0, std::int64_t{part.first} + bounds.min_row)),
          static_cast<std::uint32_t>(
              std::min<std::int64_t>(rows, std::int64_t{part.end} + bounds.max_row))};
}

// Linear index of neighbor k at the first position where it lies inside, in
// a run down a column that starts at `column`. The sum wraps in 32 bits like
// every index of the image; only the end result is an index.
std::uint32_t at(std::uint32_t column, const Clipped& k) {
  return column + k.first + static_cast<std::uint32_t>(k.linear_offset);
}

// The terms of the current run down a column that starts at `column`: each
// neighbor reads the column it lies in, shifted by its row offset.
void column_terms(const NeighborhoodRunProcessor& processor, const unsigned char* in,
                  std::uint32_t column, std::vector<Term>& terms) {
  terms.clear();
  for (const Clipped& k : processor)
    terms.push_back({k.subscript_offsets[0], k.first, k.end, in + at(column, k)});
}

// Stores of the dilation, each (target line, term), handed to `reduce` as
// the list of terms of each target line in turn.
template <typename Reduce>
void gather_stores(std::vector<std::pair<std::uint32_t, Term>>& stores, std::vector<Term>& terms,
                   Reduce&& reduce) {
  std::sort(stores.begin(), stores.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < stores.size();) {
    const std::uint32_t target = stores[i].first;
    terms.clear();
    for (; i < stores.size() && stores[i].first == target; ++i) terms.push_back(stores[i].second);
    reduce(target, terms);
  }
}

// Columns left and right of the interior.
template <typename Visit>
void for_each_border_column(std::uint32_t cols, const InteriorRect& interior, Visit&& visit) {
  for (std::uint32_t c = 0; c < interior.first_col; ++c) visit(c);
  for (std::uint32_t c = interior.end_col; c < cols; ++c) visit(c);
}

}  // namespace

OffsetBounds clamped_bounds(const NeighborhoodDescription& description) {
  std::vector<std::int32_t> min_offsets = description.getMinSubscriptOffsets();
  for (auto& m : min_offsets) m = std::min(m, 0);
  std::vector<std::int32_t> max_offsets = description.getMaxSubscriptOffsets();
  for (auto& m : max_offsets) m = std::max(m, 0);
  const auto along = [](const std::vector<std::int32_t>& bounds, std::size_t d) {
    return d < bounds.size() ? bounds[d] : 0;
  };
  return {along(min_offsets, 0), along(max_offsets, 0), along(min_offsets, 1),
          along(max_offsets, 1)};
}

void dilate_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const InteriorRect& interior, const NeighborhoodDescription& description,
                        const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  TermReduction reduction;
  std::vector<Term> terms;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole: each element gathers from the elements it is a
  // neighbor of, as the reflected neighborhood gives them.
  NeighborhoodRunProcessor gather(description, image_size, 2, NeighborhoodSide::kReflection);
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    gather.setRun(column, rows, 0);
    std::fill(acc.begin(), acc.end(), 0);
    column_terms(gather, in, column, terms);
    reduction.reduce(terms, true, acc.data());
    const unsigned char* result = acc.data();
    simd::any_true(&result, 1, out + column, rows);
  });

  // True elements of the border columns store into the interior columns:
  // each interior column they reach gathers what they store, a neighbor at
  // row offset dr bringing a border column's bytes dr rows further down.
  NeighborhoodRunProcessor scatter(description, image_size, 2, NeighborhoodSide::kNeighbors);
  std::vector<std::pair<std::uint32_t, Term>> stores;
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    scatter.setRun(column, rows, 0);
    for (const Clipped& k : scatter) {
      const std::int64_t target_col = std::int64_t{c} + k.subscript_offsets[1];
      if (target_col < interior.first_col || target_col >= interior.end_col) continue;
      const std::int32_t dr = k.subscript_offsets[0];
      stores.push_back({static_cast<std::uint32_t>(target_col),
                        {-dr, k.first + dr, k.end + dr, in + column + k.first}});
    }
  });
  gather_stores(stores, terms, [&](std::uint32_t target_col, std::vector<Term>& list) {
    unsigned char* target = out + target_col * rows;
    std::copy(target, target + rows, acc.begin());
    reduction.reduce(list, true, acc.data());
    const unsigned char* result = acc.data();
    simd::any_true(&result, 1, target, rows);
  });

  // True elements above and below the interior, row by row through row
  // blocks of the input rows and of the output rows they reach. Each output
  // row gathers what the input rows store into it: a neighbor at column
  // offset dc brings an input row's bytes dc columns further.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({above, below}, interior.first_col, interior.end_col);
  input.load(in, rows);
  RowBlocks output({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  stores.clear();
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      scatter.setRun(r + interior.first_col * rows, width, 1);
      for (const Clipped& k : scatter) {
        const std::int32_t dc = k.subscript_offsets[1];
        stores.push_back({r + k.subscript_offsets[0],
                          {-dc, interior.first_col + k.first + dc, interior.first_col + k.end + dc,
                           input.at(r, interior.first_col + k.first)}});
      }
    }
  }
  gather_stores(stores, terms, [&](std::uint32_t target_row, std::vector<Term>& list) {
    reduction.reduce(list, true, output.at(target_row, 0));
  });
  output.store(out, rows, true);
}

void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const InteriorRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodRunProcessor neighbors(description, image_size, 2, NeighborhoodSide::kNeighbors);
  TermReduction reduction;
  std::vector<Term> terms;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole. Neighbors outside the image are not tested: a
  // position starts true and only in-image neighbors can clear it.
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    neighbors.setRun(column, rows, 0);
    std::fill(acc.begin(), acc.end(), 1);
    column_terms(neighbors, in, column, terms);
    reduction.reduce(terms, false, acc.data());
    const unsigned char* result = acc.data();
    simd::all_true(&result, 1, out + column, rows);
  });

  // Rows above and below the interior, in the interior columns, from row
  // blocks of the input rows their neighbors reach.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  input.load(in, rows);
  RowBlocks result({above, below}, interior.first_col, interior.end_col);
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      neighbors.setRun(r + interior.first_col * rows, width, 1);
      unsigned char* row = result.at(r, interior.first_col);
      std::fill(row, row + width, 1);
      terms.clear();
      for (const Clipped& k : neighbors) {
        const std::int32_t dc = k.subscript_offsets[1];
        terms.push_back({dc, k.first, k.end,
                         input.at(r + k.subscript_offsets[0], interior.first_col + k.first + dc)});
      }
      reduction.reduce(terms, false, row);
    }
  }
  result.store(out, rows, false);
}

}  // namespace tavmorphop
