// Two ranges that oneTBB divides in lockstep, so that a piece of the input and
// the matching piece of the output reach the same body call.
#ifndef TAVMORPHOP_PARALLEL_SPLITTABLE_PAIR_H
#define TAVMORPHOP_PARALLEL_SPLITTABLE_PAIR_H

#include <oneapi/tbb/blocked_range.h>

#include <concepts>

namespace quel {

template <typename A, typename B>
class SplittablePair {
 public:
  SplittablePair(A first, B second) : first(first), second(second) {}
  SplittablePair(SplittablePair& r, tbb::split split)
      : first(r.first, split), second(r.second, split) {}

  bool empty() const { return first.empty() || second.empty(); }
  bool is_divisible() const { return first.is_divisible() && second.is_divisible(); }

  A first;
  B second;
};

// oneTBB's Range requirements: copyable, splittable, and the two queries.
template <typename R>
concept TbbRange = std::copy_constructible<R> && std::destructible<R> &&
    std::constructible_from<R, R&, tbb::split> && requires(const R& r) {
  { r.empty() } -> std::convertible_to<bool>;
  { r.is_divisible() } -> std::convertible_to<bool>;
};

}  // namespace quel

#endif
