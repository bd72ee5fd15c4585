// A multi-pattern matcher over bytes (Aho-Corasick): leftmost-longest, non-overlapping,
// unanchored, case-sensitive. Of several equal patterns the one added first wins.
//
//   patterns {"ab", "abc", "bcd"}, haystack "abcd":  one match, pattern 1 "abc" at [0, 3)
//   (the leftmost start wins, then the longest at that start; "bcd" overlaps it and is
//   never considered). Patterns {"K7", "K7"} on "K7": pattern 0 only (first added wins).
//
// The pass: among the occurrences starting at or after the current position take the one
// starting first, of those the longest; report it and go on from its end.
//
// It knows nothing of records: patterns in, (pattern index, start, end) out. A built
// automaton is immutable and may be searched from several threads at once.
//
// Two forms give the same results: a dense DFA over byte classes (fast, for a handful of
// patterns) and a double array that steps once a character (16 bytes a state, for
// millions of patterns).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/error.hpp"

namespace tovra::matcher {

inline constexpr std::uint32_t kMaxId = 2147483646;  // 2^31 - 2: largest pattern or state id

struct Match {
  std::uint32_t pattern;  // position of the pattern in the list given to build()
  std::size_t start;      // byte offsets into the haystack, end exclusive
  std::size_t end;
};

enum class Form : unsigned char {
  kAuto,         // the DFA up to kMaxDfaPatterns patterns while it fits its size limit, else the double array
  kDenseDfa,     // the DFA while it fits its size limit, else the double array
  kDoubleArray,  // always the double array
};

inline constexpr std::size_t kMaxDfaPatterns = 100;

// The ceilings the build checks; smaller ones are only for tests of the limit messages.
struct Limits {
  std::uint64_t max_pattern_id = kMaxId;
  std::uint64_t max_pattern_length = kMaxId;
  std::uint64_t max_state_id = kMaxId;
};

struct BuildOptions {
  Form form = Form::kAuto;
  Limits limits{};
};

class Automaton {
 public:
  virtual ~Automaton() = default;

  // Builds over patterns in order; pattern i reports as i. An empty pattern never matches.
  // The bytes are read during the build only: the automaton keeps no reference to them.
  // Fails (ValueError carrying the limit's message, naming the first offending pattern)
  // when a limit is met; nothing is left behind then.
  [[nodiscard]] static Result<std::shared_ptr<const Automaton>> build(std::span<const std::string_view> patterns,
                                                                      const BuildOptions& options = {});

  // Calls on_match(ctx, Match) for each match of the leftmost-longest pass, left to right.
  virtual void find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const = 0;

  template <class F>
  void for_each_match(std::string_view haystack, F&& f) const {
    using Fn = std::remove_reference_t<F>;
    find_all(haystack, [](void* c, const Match& m) { (*static_cast<Fn*>(c))(m); }, &f);
  }

  // The form that was built (never kAuto).
  [[nodiscard]] virtual Form form() const noexcept = 0;

  // Heap bytes held by the automaton.
  [[nodiscard]] virtual std::size_t memory_usage() const noexcept = 0;
};

}  // namespace tovra::matcher
