/*
 * Builds a trie from the patterns and links it into an automaton for leftmost search. build()
 * inserts the patterns byte by byte, then numbers the byte classes from the bytes seen, and adds
 * failure links last, since they need the finished tree. States are indices into nodes_. Children
 * form a sibling list, newest first; the root, and any state that reaches eight children, also has
 * a 256-entry table that child() reads instead of walking the list.
 */
#include "matcher/trie.hpp"

#include <algorithm>

#include "matcher/limits.hpp"

namespace tovra::matcher {

std::uint32_t Trie::child(std::uint32_t state, std::uint8_t byte) const noexcept {
  const Node& node = nodes_[state];
  if (node.table != kNoState) return child_tables_[std::size_t{node.table} * 256 + byte];
  for (std::uint32_t c = nodes_[state].first_child; c != kNoState; c = nodes_[c].next_sibling) {
    if (nodes_[c].byte == byte) return c;
  }
  return kNoState;
}

std::uint32_t Trie::child_count(std::uint32_t state) const noexcept {
  std::uint32_t count = 0;
  for (std::uint32_t c = nodes_[state].first_child; c != kNoState; c = nodes_[c].next_sibling) ++count;
  return count;
}

// Each failure link leads to a shallower state, so the loop ends: at a child, at the root, which
// absorbs bytes it has no child for, or at the dead state.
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
  // Table 0 belongs to the root from the start, so add_child keeps it current and never counts the
  // root's children.
  trie.nodes_[kRootState].table = 0;
  trie.child_tables_.assign(256, kNoState);
  trie.lengths_.reserve(patterns.size());
  std::array<bool, 256> used{};
  for (std::size_t id = 0; id < patterns.size(); ++id) {
    if (auto e = check_pattern_id(id, limits)) return tovra::fail(std::move(*e));
    const std::string_view pattern = patterns[id];
    if (auto e = check_pattern_length(id, pattern.size(), limits)) return tovra::fail(std::move(*e));
    trie.lengths_.push_back(static_cast<std::uint32_t>(pattern.size()));
    // An empty pattern keeps its id and its length entry but gets no state, so it is never
    // reported.
    if (pattern.empty()) continue;
    trie.start_bytes_[static_cast<std::uint8_t>(pattern[0])] = true;
    std::uint32_t state = kRootState;
    for (const char ch : pattern) {
      const auto byte = static_cast<std::uint8_t>(ch);
      used[byte] = true;
      std::uint32_t c = trie.child(state, byte);
      if (c == kNoState) {
        // The current size is the id the new node would get.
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
  // Up to 255 used bytes fit in classes 1 to 255; all 256 need class 0 too, which keeps the ids
  // within a uint8_t.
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
  // Taken after push_back, which may move the nodes and would leave an earlier reference dangling.
  Node& parent = nodes_[state];
  parent.first_child = c;
  // Many children make the sibling walk slow: index them by byte from then on.
  if (parent.table == kNoState && ++parent.child_count == kTableChildren) {
    parent.table = static_cast<std::uint32_t>(child_tables_.size() / 256);
    child_tables_.resize(child_tables_.size() + 256, kNoState);
    // The new child already heads the list, so this walk enters it as well.
    for (std::uint32_t k = parent.first_child; k != kNoState; k = nodes_[k].next_sibling) {
      child_tables_[std::size_t{parent.table} * 256 + nodes_[k].byte] = k;
    }
  } else if (parent.table != kNoState) {
    child_tables_[std::size_t{parent.table} * 256 + byte] = c;
  }
  return c;
}

void Trie::fill_failure_links() {
  order_.reserve(nodes_.size() - 1);
  order_.push_back(kRootState);
  level_starts_.push_back(0);
  std::size_t level_end = 1;
  // order_ is the queue as well as the result: children are appended while head moves on, and a
  // level ends where the queue ended when that level began.
  for (std::size_t head = 0; head < order_.size(); ++head) {
    if (head == level_end) {
      level_starts_.push_back(static_cast<std::uint32_t>(head));
      level_end = order_.size();
    }
    const std::uint32_t parent = order_[head];
    for (std::uint32_t c = nodes_[parent].first_child; c != kNoState; c = nodes_[c].next_sibling) {
      order_.push_back(c);
      Node& node = nodes_[c];
      // Until here match can only be the node's own pattern; inherited ones are set further down.
      if (node.match != kNoPattern) {
        node.fail = kDeadState;  // a reported match may only be extended
        continue;
      }
      std::uint32_t target;
      if (parent == kRootState) {
        target = kRootState;
      } else {
        // The target is shallower than c, so its link and match are already final. With patterns
        // "abcd" and "bc", state "abc" fails to "bc" and inherits its match, while "bc" itself
        // fails to the dead state.
        target = next(nodes_[parent].fail, node.byte);
      }
      node.fail = target;
      if (target != kDeadState) node.match = nodes_[target].match;
    }
  }
  // Closing entry, so depth d spans level_starts_[d] up to level_starts_[d + 1].
  level_starts_.push_back(static_cast<std::uint32_t>(order_.size()));
}

}  // namespace tovra::matcher
