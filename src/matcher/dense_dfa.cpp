/*
 * Turns a trie into a table of next states and searches it. States are renumbered first so that
 * the special ones get the lowest ids; rows are then filled breadth first, since a row can start
 * as a copy of its failure state's row. Table entries and root_ hold ids already shifted by
 * stride_shift_, while match_patterns_ is indexed by the plain id.
 */
#include "matcher/dense_dfa.hpp"

#include "matcher/leftmost_search.hpp"

namespace tovra::matcher {

std::unique_ptr<DenseDfa> DenseDfa::make(Trie& trie) {
  const ByteClasses& classes = trie.classes();
  // Rows are a power of two wide so that a shift turns an id into its row: 5 classes give shift 3
  // and stride 8, and state 2 starts at entry 16.
  std::uint32_t shift = 0;
  while ((std::uint32_t{1} << shift) < classes.count) ++shift;
  const std::uint32_t stride = std::uint32_t{1} << shift;
  const std::size_t states = trie.state_count();
  if (states * stride > kMaxEntries) return nullptr;

  std::unique_ptr<DenseDfa> dfa(new DenseDfa());
  dfa->prefilter_ = Prefilter(trie.start_bytes());
  dfa->classes_ = classes.of;
  dfa->stride_shift_ = shift;

  // Numbering: dead, [root], match states, the rest; breadth first within each group.
  const std::vector<std::uint32_t>& order = trie.breadth_first();
  std::vector<std::uint32_t> new_id(states, 0);
  std::uint32_t next_id = 1;
  const bool root_special = dfa->prefilter_.active();
  if (root_special) new_id[kRootState] = next_id++;
  for (const std::uint32_t s : order) {
    if (trie.match(s) != kNoPattern) new_id[s] = next_id++;
  }
  const std::uint32_t special_count = next_id;
  for (const std::uint32_t s : order) {
    if (trie.match(s) == kNoPattern && !(root_special && s == kRootState)) new_id[s] = next_id++;
  }

  dfa->root_ = new_id[kRootState] << shift;
  // special_count includes the dead state, so the last special id is one less. With an active
  // prefilter, two match states and stride 8, ids 0 to 3 are special and this is 24.
  dfa->max_special_ = (special_count - 1) << shift;
  dfa->match_patterns_.assign(states, kNoPattern);
  // Zero is the dead state, so a non-root state that fails to it needs only its child entries
  // written.
  dfa->table_.assign(states * stride, 0);
  std::vector<std::uint32_t>& table = dfa->table_;
  for (const std::uint32_t s : order) {
    const std::uint32_t row = new_id[s] << shift;
    dfa->match_patterns_[new_id[s]] = trie.match(s);
    // Bytes without a child go where the failure state goes; its row is done already,
    // since a failure state is shallower.
    if (s == kRootState) {
      for (std::uint32_t c = 0; c < classes.count; ++c) table[row + c] = dfa->root_;
    } else if (const std::uint32_t fail = trie.fail(s); fail != kDeadState) {
      const std::uint32_t fail_row = new_id[fail] << shift;
      for (std::uint32_t c = 0; c < classes.count; ++c) table[row + c] = table[fail_row + c];
    }
    // Runs after the copy, since a child's entry must replace the inherited one.
    trie.for_each_child(s, [&](std::uint8_t byte, std::uint32_t child) {
      table[row + classes.of[byte]] = new_id[child] << shift;
    });
  }
  dfa->lengths_ = trie.take_pattern_lengths();
  return dfa;
}

void DenseDfa::find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const {
  leftmost_search(*this, prefilter_, lengths_, haystack, on_match, ctx);
}

std::size_t DenseDfa::memory_usage() const noexcept {
  return sizeof(*this) + table_.capacity() * sizeof(std::uint32_t) +
         match_patterns_.capacity() * sizeof(std::uint32_t) + lengths_.capacity() * sizeof(std::uint32_t);
}

}  // namespace tovra::matcher
