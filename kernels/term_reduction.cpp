#include "term_reduction.h"

#include <algorithm>
#include <tuple>

#include "simd/logical_reduce.h"

namespace tavmorphop {
namespace {

// Where a term's source line has its position 0, as a number: terms of one
// line compare equal. Only a key, never turned back into a pointer.
std::uintptr_t line_key(const Term& t) {
  return reinterpret_cast<std::uintptr_t>(t.source) - t.first -
         static_cast<std::uintptr_t>(t.along);
}

// The ends of shifted lines are as short as the mask is wide: a plain loop
// costs less there than a vector call.
constexpr std::uint32_t kShortPart = 64;

}  // namespace

void TermReduction::reduce(std::span<const Term> terms, bool any, unsigned char* acc) {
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

void TermReduction::group_terms(std::span<const Term> terms) {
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

bool TermReduction::same_lines(const Group& a, const Group& b) const {
  return std::equal(sorted_.begin() + a.begin, sorted_.begin() + a.end, sorted_.begin() + b.begin,
                    sorted_.begin() + b.end,
                    [](const Term& x, const Term& y) { return line_key(x) == line_key(y); });
}

void TermReduction::run(bool any, unsigned char* out, std::size_t n) {
  if (any)
    simd::max_of(sources_.data(), sources_.size(), out, n);
  else
    simd::min_of(sources_.data(), sources_.size(), out, n);
}

void TermReduction::reduce_shared(bool any, unsigned char* acc) {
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
    for (const std::size_t g : shared_) sources_.push_back(shifted(terms[groups_[g].begin], first));
    run(any, acc + first, end - first);
  }
  for (const std::size_t g : shared_) {
    const Term& t = terms[groups_[g].begin];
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

}  // namespace tavmorphop
