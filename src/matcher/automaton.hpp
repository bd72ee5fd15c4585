// A multi-pattern matcher over bytes (Aho-Corasick): leftmost-longest, non-overlapping,
// unanchored, case-sensitive. Of several equal patterns the one added first wins.
//
//   patterns {"ab", "abc", "bcd"}, haystack "abcd":  one match, pattern 1 "abc" at [0, 3)
//   (the leftmost start wins, then the longest at that start; "bcd" overlaps it and is
//   never considered).
//
// It knows nothing of records: patterns in, (pattern index, start, end) out. A built
// automaton is immutable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace tovra::matcher {

inline constexpr std::uint32_t kMaxId = 2147483646;  // 2^31 - 2: largest pattern or state id

struct Match {
  std::uint32_t pattern;  // position of the pattern in the list given to build()
  std::size_t start;      // byte offsets into the haystack, end exclusive
  std::size_t end;
};

class Automaton {
 public:
  virtual ~Automaton() = default;

  // Builds over patterns in order; pattern i reports as i. Patterns must not be empty.
  // Fails (ValueError with the limit's message) when a limit of the automaton is met.
  [[nodiscard]] static Result<std::shared_ptr<const Automaton>> build(std::span<const std::string> patterns);

  // Calls on_match(Match) for each match of the leftmost-longest pass, left to right.
  virtual void find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const = 0;

  template <class F>
  void for_each_match(std::string_view haystack, F&& f) const {
    find_all(haystack, [](void* c, const Match& m) { (*static_cast<F*>(c))(m); }, &f);
  }

  // Heap bytes held by the automaton.
  [[nodiscard]] virtual std::size_t memory_usage() const noexcept = 0;
};

}  // namespace tovra::matcher
