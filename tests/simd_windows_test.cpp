// The window reductions on every instruction set compiled in and runnable
// here, against a byte-by-byte reference: output lengths around the vector
// widths and the block size, every source alignment, windows from one row to
// past the longest piece a block takes, terms of one and several sources, and
// the shapes of the pass that shifts a combination across in registers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "simd/logical_windows.h"
#include "simd_targets.h"

namespace {

using tavmorphop::simd::PyramidLevels;
using tavmorphop::simd::ShiftedWindow;
using tavmorphop::simd::WindowTerm;
using Bytes = std::vector<unsigned char>;

struct TermShape {
  std::uint32_t count;
  std::uint32_t length;
};

// The reference: term values by definition, then the output bit.
Bytes expected(const std::vector<std::vector<const unsigned char*>>& sources,
               const std::vector<TermShape>& shapes, std::size_t n, bool any) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    bool result = !any;
    for (std::size_t t = 0; t < shapes.size(); ++t) {
      bool term = !any;
      for (const unsigned char* s : sources[t])
        for (std::uint32_t r = 0; r < shapes[t].length; ++r)
          term = any ? (term || s[i + r] != 0) : (term && s[i + r] != 0);
      result = any ? (result || term) : (result && term);
    }
    out[i] = result ? 1 : 0;
  }
  return out;
}

// `count` sources, each in a region of its own of `region` bytes and at a
// random offset of up to 63 into it, whose bytes are true (1 to 255) with
// probability `density`.
struct RandomSources {
  Bytes buffer;
  std::vector<const unsigned char*> pointers;
};
RandomSources random_sources(std::mt19937& rng, std::size_t count, std::size_t region,
                             double density) {
  RandomSources sources{Bytes(count * region), {}};
  for (unsigned char& b : sources.buffer)
    b = std::bernoulli_distribution(density)(rng) ? static_cast<unsigned char>(1 + rng() % 255) : 0;
  for (std::size_t s = 0; s < count; ++s)
    sources.pointers.push_back(sources.buffer.data() + s * region + rng() % 64);
  return sources;
}

TEST(SimdWindows, MatchTheDefinitionOnEveryTarget) {
  const std::vector<std::vector<TermShape>> kTermLists = {
      {{1, 1}},
      {{1, 2}},
      {{1, 3}},
      {{1, 4}},
      {{1, 5}},
      {{1, 15}},
      // One term through its pyramid: every count of taps from its top level,
      // and levels above the first.
      {{2, 3}},
      {{1, 8}},
      {{1, 9}},
      {{1, 11}},
      {{1, 13}},
      {{1, 40}},
      {{2, 15}},
      {{3, 2}},
      {{8, 1}},
      {{5, 7}},
      {{1, 300}},
      {{2, 257}},
      {{1, 11}, {6, 9}, {2, 7}, {11, 1}},
      {{1, 1}, {1, 2}, {2, 1}, {1, 3}, {3, 3}},
      // One pass with the combination across shifted in registers: every
      // window length and count of single rows it takes, and just past them.
      {{5, 3}, {2, 1}},
      {{5, 3}, {1, 1}, {1, 1}},
      {{2, 2}, {3, 1}},
      {{7, 4}, {1, 1}},
      {{8, 5}, {4, 1}},
      {{4, 5}, {1, 2}},
      {{3, 3}, {5, 1}},
      {{9, 3}},
      {{3, 12}},
      // More shifted rows and more pyramids than one pass takes.
      {{40, 1}, {1, 2}},
      std::vector<TermShape>(10, {2, 9})};
  // A pyramid of one or two sources held in registers: every window length
  // it takes, and just past them.
  std::vector<std::vector<TermShape>> term_lists = kTermLists;
  for (std::uint32_t count = 1; count <= 2; ++count)
    for (std::uint32_t length = 1; length <= 17; ++length) term_lists.push_back({{count, length}});
  const std::size_t kLengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 256, 257, 700};
  std::mt19937 rng(7);
  for (const bool any : {true, false}) {
    for (const auto& shapes : term_lists) {
      for (const std::size_t n : kLengths) {
        // Sources at random alignments inside one buffer, each exactly as
        // long as it is read, so that a read past the end shows under ASan.
        std::vector<Bytes> storage;
        std::vector<std::vector<const unsigned char*>> sources(shapes.size());
        const double density = any ? 0.05 : 0.97;
        for (std::size_t t = 0; t < shapes.size(); ++t) {
          for (std::uint32_t s = 0; s < shapes[t].count; ++s) {
            const std::size_t offset = rng() % 64;
            Bytes bytes(offset + n + shapes[t].length - 1);
            for (unsigned char& b : bytes)
              b = std::bernoulli_distribution(density)(rng)
                      ? static_cast<unsigned char>(1 + rng() % 255)
                      : 0;
            storage.push_back(std::move(bytes));
          }
        }
        std::size_t next = 0;
        std::vector<std::vector<const unsigned char*>> pointers(shapes.size());
        for (std::size_t t = 0; t < shapes.size(); ++t) {
          for (std::uint32_t s = 0; s < shapes[t].count; ++s) {
            const Bytes& bytes = storage[next++];
            pointers[t].push_back(bytes.data() + (bytes.size() - (n + shapes[t].length - 1)));
          }
        }
        std::vector<WindowTerm> terms;
        for (std::size_t t = 0; t < shapes.size(); ++t)
          terms.push_back({pointers[t].data(), shapes[t].count, shapes[t].length});
        const Bytes want = expected(pointers, shapes, n, any);
        testing_support::for_each_simd_target([&] {
          Bytes out(n + 1, 0xAB);
          if (any)
            tavmorphop::simd::any_true_windows(terms.data(), terms.size(), out.data(), n);
          else
            tavmorphop::simd::all_true_windows(terms.data(), terms.size(), out.data(), n);
          ASSERT_EQ(out[n], 0xAB) << "wrote past the end";
          out.pop_back();
          ASSERT_EQ(out, want) << (any ? "any" : "all") << " n " << n << " first term "
                               << shapes[0].count << "x" << shapes[0].length;
        });
      }
    }
  }
}

// Windows of one or two sources with slack after them: the bytes there are
// the ones that would change the result (true for any, false for all), so a
// pass that let them reach the output fails, and each buffer ends where its
// slack does, so that a load past it shows under ASan. Slack from none to
// more than the doubled pass's loads ahead need, at every window length it
// takes and lengths around the vector.
TEST(SimdWindows, SlackIsReadableButNeverCounts) {
  const std::size_t kLengths[] = {16, 31, 32, 33, 63, 64, 65, 100, 200};
  const std::size_t kSlacks[] = {0, 1, 17, 64, 100, 160, 400};
  std::mt19937 rng(5);
  for (const bool any : {true, false}) {
    for (std::uint32_t count = 1; count <= 2; ++count) {
      for (std::uint32_t length = 2; length <= 16; ++length) {
        for (const std::size_t n : kLengths) {
          const std::size_t slack = kSlacks[rng() % std::size(kSlacks)];
          std::vector<Bytes> storage;
          std::vector<std::vector<const unsigned char*>> sources(1);
          for (std::uint32_t s = 0; s < count; ++s) {
            const std::size_t offset = rng() % 64;
            const std::size_t read = n + length - 1;
            Bytes bytes(offset + read + slack, any ? 1 : 0);
            for (std::size_t i = offset; i < offset + read; ++i)
              bytes[i] = std::bernoulli_distribution(any ? 0.05 : 0.97)(rng) ? 1 : 0;
            storage.push_back(std::move(bytes));
            sources[0].push_back(storage.back().data() + offset);
          }
          const WindowTerm term{sources[0].data(), count, length, slack};
          const Bytes want = expected(sources, {{count, length}}, n, any);
          testing_support::for_each_simd_target([&] {
            Bytes out(n + 1, 0xAB);
            if (any)
              tavmorphop::simd::any_true_windows(&term, 1, out.data(), n);
            else
              tavmorphop::simd::all_true_windows(&term, 1, out.data(), n);
            ASSERT_EQ(out[n], 0xAB) << "wrote past the end";
            out.pop_back();
            ASSERT_EQ(out, want) << (any ? "any" : "all") << " n " << n << " " << count << "x"
                                 << length << " slack " << slack;
          });
        }
      }
    }
  }
}

// The shifted windows over blocks of columns: every count of sources across
// and of singles, every window length, sources at any offset in columns of
// one buffer, and the output's bytes between its columns left alone.
TEST(SimdWindows, ShiftedBlocksMatchTheDefinitionOnEveryTarget) {
  using tavmorphop::simd::kMaxShiftedLength;
  using tavmorphop::simd::kMaxShiftedSingles;
  using tavmorphop::simd::kMaxShiftedSources;
  const std::size_t kLengths[] = {1, 31, 32, 33, 64, 95, 200};
  std::mt19937 rng(11);
  for (const bool any : {true, false}) {
    for (std::uint32_t across = 2; across <= kMaxShiftedSources; ++across) {
      for (std::uint32_t length = 1; length <= kMaxShiftedLength; ++length) {
        const std::uint32_t singles = rng() % (kMaxShiftedSingles + 1);
        const std::size_t n = kLengths[rng() % std::size(kLengths)];
        const std::size_t columns = 1 + rng() % 3;
        // Each source lies in a region of its own, columns `stride` apart.
        const std::size_t reach = n + kMaxShiftedLength + 64;
        const std::size_t stride = reach + rng() % 40;
        const std::size_t region = stride * (columns - 1) + reach;
        const RandomSources random =
            random_sources(rng, across + singles, region, any ? 0.05 : 0.97);
        const std::vector<const unsigned char*>& sources = random.pointers;
        const ShiftedWindow window{sources.data(),          across,  length,
                                   sources.data() + across, singles, stride};
        const std::size_t out_stride = n + 1 + rng() % 8;
        Bytes want((columns - 1) * out_stride + n + 1, 0xAB);
        for (std::size_t j = 0; j < columns; ++j) {
          for (std::size_t i = 0; i < n; ++i) {
            bool result = !any;
            const auto take = [&](unsigned char byte) {
              result = any ? (result || byte != 0) : (result && byte != 0);
            };
            for (std::uint32_t s = 0; s < across; ++s)
              for (std::uint32_t t = 0; t < length; ++t) take(sources[s][j * stride + i + t]);
            for (std::uint32_t k = 0; k < singles; ++k) take(sources[across + k][j * stride + i]);
            want[j * out_stride + i] = result ? 1 : 0;
          }
        }
        testing_support::for_each_simd_target([&] {
          Bytes out(want.size(), 0xAB);
          if (any)
            tavmorphop::simd::any_true_shifted_windows(window, out.data(), out_stride, n, columns);
          else
            tavmorphop::simd::all_true_shifted_windows(window, out.data(), out_stride, n, columns);
          ASSERT_EQ(out, want) << (any ? "any" : "all") << " across " << across << " length "
                               << length << " singles " << singles << " n " << n << " columns "
                               << columns;
        });
      }
    }
  }
}

// The pyramid's top level over blocks of columns against its definition:
// the combination across the sources and down 2^top rows. Levels shorter
// than a vector and longer, every top level a window takes, sources at any
// offset, and the bytes past each column's valid rows and padding left
// alone.
TEST(SimdWindows, PyramidTopLevelMatchesTheDefinitionOnEveryTarget) {
  using tavmorphop::simd::kPyramidPadding;
  const std::size_t kLengths[] = {1, 2, 7, 15, 16, 31, 32, 33, 64, 100, 257};
  std::mt19937 rng(13);
  for (const bool any : {true, false}) {
    for (std::uint32_t length = 2; length <= 40; length += 1 + length / 8) {
      for (int top = 1; (1u << top) <= length; ++top) {
        const std::uint32_t count = 1 + rng() % 4;
        const std::size_t n = kLengths[rng() % std::size(kLengths)];
        const std::size_t columns = 1 + rng() % 3;
        const std::size_t extent = n + length - 1;
        const std::size_t stride = extent + rng() % 40;
        const std::size_t region = stride * (columns - 1) + extent + 64;
        const RandomSources random = random_sources(rng, count, region, any ? 0.1 : 0.9);
        const std::vector<const unsigned char*>& sources = random.pointers;
        const std::size_t valid = extent + 1 - (std::size_t{1} << top);
        const std::size_t level_stride = extent + kPyramidPadding + rng() % 8;
        // Each column: valid bytes of the level, then a byte that must stay.
        const std::size_t guard = extent - 1 + kPyramidPadding;
        std::vector<std::vector<bool>> want(columns, std::vector<bool>(valid));
        for (std::size_t j = 0; j < columns; ++j)
          for (std::size_t i = 0; i < valid; ++i) {
            bool result = !any;
            for (std::uint32_t s = 0; s < count; ++s)
              for (std::size_t t = 0; t < (std::size_t{1} << top); ++t) {
                const bool bit = sources[s][j * stride + i + t] != 0;
                result = any ? (result || bit) : (result && bit);
              }
            want[j][i] = result;
          }
        const std::size_t skip = 1 + rng() % 63;
        const PyramidLevels shape{sources.data(), count,        stride, length, top, n,
                                  nullptr,        level_stride, columns};
        testing_support::for_each_simd_target([&] {
          // The levels at any alignment, the guard byte last in the buffer.
          Bytes buffer_of_levels(skip + (columns - 1) * level_stride + guard + 1, 0xAB);
          unsigned char* const levels = buffer_of_levels.data() + skip;
          PyramidLevels pyramid = shape;
          pyramid.level = levels;
          if (any)
            tavmorphop::simd::any_of_pyramid(pyramid);
          else
            tavmorphop::simd::all_of_pyramid(pyramid);
          for (std::size_t j = 0; j < columns; ++j)
            for (std::size_t i = 0; i < valid; ++i)
              ASSERT_EQ(levels[j * level_stride + i] != 0, want[j][i])
                  << (any ? "any" : "all") << " count " << count << " length " << length << " top "
                  << top << " n " << n << " column " << j << " row " << i;
          ASSERT_EQ(buffer_of_levels.back(), 0xAB) << "wrote past the padding";
        });
      }
    }
  }
}

}  // namespace
