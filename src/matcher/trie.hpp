// The build-time byte trie of a small pattern set with leftmost failure links: the source
// from which the DFA is laid out, then dropped.
//
// Leftmost rules (what makes one pass give leftmost-longest matches):
//  - a state where a pattern ends reports that pattern (of equal ones the first added);
//  - a state where no pattern ends reports what its failure state reports (a match that
//    starts later), so a candidate is known while a longer, earlier one may still come;
//  - once a match is reported, the search may only extend it: the failure link of a state
//    where a pattern ends is the dead state, and every failure chain through such a state
//    ends there. Reaching the dead state means: take the last match and resume at its end.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "matcher/automaton.hpp"

namespace tovra::matcher {

inline constexpr std::uint32_t kNoPattern = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoState = 0xFFFFFFFF;
inline constexpr std::uint32_t kDeadState = 0;
inline constexpr std::uint32_t kRootState = 1;

// Bytes that occur in no pattern all behave alike and share class 0; every other byte has
// a class of its own.
struct ByteClasses {
  std::array<std::uint8_t, 256> of{};
  std::array<std::uint8_t, 256> representative{};  // one byte of each class
  std::uint32_t count = 1;
};

class Trie {
 public:
  // Inserts every pattern in order, checking the limits as it goes.
  [[nodiscard]] static Result<Trie> build(std::span<const std::string_view> patterns, const Limits& limits);

  [[nodiscard]] std::uint32_t state_count() const noexcept { return static_cast<std::uint32_t>(nodes_.size()); }
  // The child on byte b, or kNoState.
  [[nodiscard]] std::uint32_t child(std::uint32_t state, std::uint8_t byte) const noexcept;
  template <class F>
  void for_each_child(std::uint32_t state, F&& f) const {
    for (std::uint32_t c = nodes_[state].first_child; c != kNoState; c = nodes_[c].next_sibling) f(nodes_[c].byte, c);
  }
  [[nodiscard]] std::uint32_t fail(std::uint32_t state) const noexcept { return nodes_[state].fail; }
  // The pattern reported on entering state (own or inherited), or kNoPattern.
  [[nodiscard]] std::uint32_t match(std::uint32_t state) const noexcept { return nodes_[state].match; }
  // The state after byte from state, following failure links; the root never fails.
  [[nodiscard]] std::uint32_t next(std::uint32_t state, std::uint8_t byte) const noexcept;

  // Every state but the dead one, by depth, root first.
  [[nodiscard]] const std::vector<std::uint32_t>& breadth_first() const noexcept { return order_; }

  [[nodiscard]] const ByteClasses& classes() const noexcept { return classes_; }
  // Bytes with which some pattern begins.
  [[nodiscard]] const std::array<bool, 256>& start_bytes() const noexcept { return start_bytes_; }
  // Byte length of each pattern, by pattern id.
  [[nodiscard]] std::vector<std::uint32_t> take_pattern_lengths() noexcept { return std::move(lengths_); }

 private:
  struct Node {
    std::uint32_t first_child = kNoState;
    std::uint32_t next_sibling = kNoState;
    std::uint32_t fail = kDeadState;
    std::uint32_t match = kNoPattern;
    std::uint8_t byte = 0;
  };

  std::uint32_t add_child(std::uint32_t state, std::uint8_t byte);

  void fill_failure_links();

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> lengths_;
  ByteClasses classes_;
  std::array<bool, 256> start_bytes_{};
};

}  // namespace tovra::matcher
