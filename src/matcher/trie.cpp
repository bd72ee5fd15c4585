/*
 * Turns the patterns into a trie in one insertion pass, then links it breadth first. Insertion
 * sets each state's own match, the byte classes follow from the bytes seen, and fill_failure_links
 * runs last because it needs the finished child lists and own matches. States are indices into
 * nodes_, so they stay valid when it grows.
 */
#include "matcher/trie.hpp"

#include <algorithm>

#include "matcher/limits.hpp"

namespace tovra::matcher {

std::uint32_t Trie::child(std::uint32_t state, std::uint8_t byte) const noexcept {
  for (std::uint32_t c = nodes_[state].first_child; c != kNoState; c = nodes_[c].next_sibling) {
    if (nodes_[c].byte == byte) return c;
  }
  return kNoState;
}

// The loop ends because a failure link leads to a shallower state or to the dead one, and the root
// absorbs bytes it has no child for.
std::uint32_t Trie::next(std::uint32_t state, std::uint8_t byte) const noexcept {
  for (;;) {
    if (state == kDeadState) return kDeadState;
    const std::uint32_t c = child(state, byte);
    if (c != kNoState) return c;
    if (state == kRootState) return kRootState;
    state = nodes_[state].fail;
  }
}

Result<Trie> Trie::build(std::span<const std::string_view> patterns, const Limits& limits) {
  Trie trie;
  trie.nodes_.resize(2);  // the dead state and the root
  trie.lengths_.reserve(patterns.size());
  std::array<bool, 256> used{};
  for (std::size_t id = 0; id < patterns.size(); ++id) {
    if (auto e = check_pattern_id(id, limits)) return tovra::fail(std::move(*e));
    const std::string_view pattern = patterns[id];
    if (auto e = check_pattern_length(id, pattern.size(), limits)) return tovra::fail(std::move(*e));
    trie.lengths_.push_back(static_cast<std::uint32_t>(pattern.size()));
    // An empty pattern keeps its slot in lengths_, so ids still line up, but it adds no state and
    // is never reported.
    if (pattern.empty()) continue;
    trie.start_bytes_[static_cast<std::uint8_t>(pattern[0])] = true;
    std::uint32_t state = kRootState;
    for (const char ch : pattern) {
      const auto byte = static_cast<std::uint8_t>(ch);
      used[byte] = true;
      std::uint32_t c = trie.child(state, byte);
      if (c == kNoState) {
        if (auto e = check_state_id(trie.nodes_.size(), limits)) return tovra::fail(std::move(*e));
        c = trie.add_child(state, byte);
      }
      state = c;
    }
    // Equal patterns end in the same state; the first one added keeps it.
    if (trie.nodes_[state].match == kNoPattern) trie.nodes_[state].match = static_cast<std::uint32_t>(id);
  }
  ByteClasses& classes = trie.classes_;
  const bool all_used = std::find(used.begin(), used.end(), false) == used.end();
  // Counting from 1 would give the last of 256 classes the number 256, which wraps to 0 in a
  // uint8_t.
  if (all_used) classes.count = 0;  // no shared class needed: every byte is its own
  for (unsigned b = 0; b < 256; ++b) {
    if (used[b]) {
      classes.of[b] = static_cast<std::uint8_t>(classes.count);
      classes.representative[classes.count] = static_cast<std::uint8_t>(b);
      ++classes.count;
    }
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (!used[b]) {
      classes.representative[0] = static_cast<std::uint8_t>(b);
      break;
    }
  }
  trie.fill_failure_links();
  return trie;
}

std::uint32_t Trie::add_child(std::uint32_t state, std::uint8_t byte) {
  const auto c = static_cast<std::uint32_t>(nodes_.size());
  Node child;
  child.byte = byte;
  child.next_sibling = nodes_[state].first_child;
  nodes_.push_back(child);
  nodes_[state].first_child = c;
  return c;
}

// order_ is both the queue and the result: the shallower states are finished before a state is
// reached, so their links and matches can be used for it.
void Trie::fill_failure_links() {
  order_.reserve(nodes_.size() - 1);
  order_.push_back(kRootState);
  for (std::size_t head = 0; head < order_.size(); ++head) {
    const std::uint32_t parent = order_[head];
    for (std::uint32_t c = nodes_[parent].first_child; c != kNoState; c = nodes_[c].next_sibling) {
      order_.push_back(c);
      Node& node = nodes_[c];
      if (node.match != kNoPattern) {
        node.fail = kDeadState;  // a reported match may only be extended
        continue;
      }
      std::uint32_t target;
      // The root's own link is dead, so next() from it would send depth-one states to the dead
      // state with no match to report.
      if (parent == kRootState) {
        target = kRootState;
      } else {
        // With "abcd" and "bc", state "abc" goes from its parent "ab" through the link to "b" and
        // on 'c' to "bc", whose match it takes over below; if no 'd' follows, "bc" is reported.
        target = next(nodes_[parent].fail, node.byte);
      }
      node.fail = target;
      if (target != kDeadState) node.match = nodes_[target].match;
    }
  }
}

}  // namespace tovra::matcher
