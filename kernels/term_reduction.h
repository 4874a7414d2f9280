// The reductions of the serial border passes: a run of border elements
// combines, position by position, the bytes that its neighbors bring from
// their lines (rows or columns) of the input.
#ifndef TAVMORPHOP_KERNELS_TERM_REDUCTION_H
#define TAVMORPHOP_KERNELS_TERM_REDUCTION_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavmorphop {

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
  void reduce(std::span<const Term> terms, bool any, unsigned char* acc);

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
  void group_terms(std::span<const Term> terms);
  bool same_lines(const Group& a, const Group& b) const;
  void run(bool any, unsigned char* out, std::size_t n);
  // The groups listed in shared_, which read the same lines.
  void reduce_shared(bool any, unsigned char* acc);

  std::vector<std::size_t> counts_;
  std::vector<Term> sorted_;
  std::vector<Group> groups_;
  std::vector<LineClass> classes_;
  std::vector<std::size_t> shared_;
  std::vector<const unsigned char*> sources_;
  std::vector<unsigned char> line_;
};

}  // namespace tavmorphop

#endif
