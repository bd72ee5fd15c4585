/*
 * Turns a trie into 8-byte states and one array of transition words, then searches them. The build
 * first fixes the layout, since a state's new id is its position there; one pass in that order
 * then writes failure links, match data and transitions. The match bits, their ranks and the
 * pattern list must keep the same state order, because pattern_of joins them by counting.
 * Searching is left to leftmost_search, which gets this object with its prefilter and pattern
 * lengths.
 */
#include "matcher/compact_nfa.hpp"

#include <algorithm>
#include <utility>

#include "common/fatal.hpp"
#include "matcher/leftmost_search.hpp"
#include "matcher/limits.hpp"

namespace tovra::matcher {

namespace {

constexpr std::size_t kShallowDepth = 3;     // laid out breadth first up to this depth
// Must not exceed kShallowDepth: make() picks these states by one range of layout positions, and
// positions follow depth only in the breadth-first part.
constexpr std::size_t kDenseDepth = 3;       // dense rows up to this depth (~15% more memory, ~20% faster)
constexpr std::uint32_t kDenseChildren = 24;  // and for states with this many children

}  // namespace

Result<std::unique_ptr<CompactNfa>> CompactNfa::make(Trie& trie, const Limits& limits) {
  const std::vector<std::uint32_t>& order = trie.breadth_first();
  const std::vector<std::uint32_t>& levels = trie.level_starts();
  const auto level_begin = [&](std::size_t depth) -> std::size_t {
    return depth < levels.size() ? levels[depth] : order.size();
  };
  const std::uint32_t n = trie.state_count();

  std::vector<std::uint32_t> layout;
  layout.reserve(n);
  layout.push_back(kDeadState);
  const std::size_t shallow_end = level_begin(kShallowDepth + 1);
  layout.insert(layout.end(), order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shallow_end));
  std::vector<std::uint32_t> stack;
  // Each state on the first deep level starts a depth-first walk. The child pushed last is popped
  // next, so an only child lands right after its parent, which the chain kind needs.
  for (std::size_t i = shallow_end; i < level_begin(kShallowDepth + 2); ++i) {
    stack.push_back(order[i]);
    while (!stack.empty()) {
      const std::uint32_t s = stack.back();
      stack.pop_back();
      layout.push_back(s);
      trie.for_each_child(s, [&](std::uint8_t, std::uint32_t child) { stack.push_back(child); });
    }
  }
  TOVRA_ASSERT(layout.size() == n);
  std::vector<std::uint32_t> new_id(n);
  for (std::uint32_t k = 0; k < n; ++k) new_id[layout[k]] = k;

  std::unique_ptr<CompactNfa> nfa(new CompactNfa());
  const ByteClasses& classes = trie.classes();
  nfa->classes_ = classes.of;
  nfa->prefilter_ = Prefilter(trie.start_bytes());
  nfa->max_special_ = nfa->prefilter_.active() ? kRootState : kDeadState;
  std::vector<State> states(n, State{kDeadState, kLeaf << kKindShift});
  nfa->match_bits_.assign((std::size_t{n} + 63) / 64, 0);
  std::vector<std::uint32_t> data;
  // The added 1 is for the dead state, which holds position 0 but is not in order.
  const std::size_t dense_end = level_begin(kDenseDepth + 1) + 1;  // in layout positions

  // Starts an even-aligned block of size words; its offset in word pairs, or the limit error.
  const auto open_block = [&](std::size_t size) -> Result<std::uint32_t> {
    // Blocks start at even indexes so that halving the index loses nothing and the offset fits the
    // payload bits. With 5 words in data one is padded, the block starts at 6 and its offset is 3.
    if (data.size() % 2 != 0) data.push_back(0);
    if (data.size() + size - 1 > limits.max_state_id) {
      // A block can start within the limit and still end past it; the max then passes an id over
      // the limit, so there is an error to return.
      return fail(std::move(*check_state_id(std::max<std::uint64_t>(data.size(), limits.max_state_id + 1), limits)));
    }
    const auto offset = static_cast<std::uint32_t>(data.size() >> 1);
    data.resize(data.size() + size);
    return offset;
  };

  std::vector<std::pair<std::uint8_t, std::uint32_t>> children;
  for (std::uint32_t k = 1; k < n; ++k) {
    const std::uint32_t s = layout[k];
    State& out = states[k];
    out.fail = s == kRootState ? kDeadState : new_id[trie.fail(s)];
    if (trie.match(s) != kNoPattern) {
      out.fail |= kMatchBit;
      nfa->match_bits_[k >> 6] |= std::uint64_t{1} << (k & 63);
      nfa->match_patterns_.push_back(trie.match(s));
    }
    children.clear();
    trie.for_each_child(s, [&](std::uint8_t byte, std::uint32_t child) { children.emplace_back(byte, new_id[child]); });
    const auto count = static_cast<std::uint32_t>(children.size());
    if (k < dense_end || count >= kDenseChildren) {
      auto offset = open_block(classes.count);
      if (!offset) return fail(std::move(offset.error()));
      // Taken after open_block, whose resize can move the words.
      std::uint32_t* row = data.data() + (std::size_t{*offset} << 1);
      for (std::uint32_t c = 0; c < classes.count; ++c) row[c] = new_id[trie.next(s, classes.representative[c])];
      out.word = (kDense << kKindShift) | *offset;
    } else if (count == 0) {
      out.word = kLeaf << kKindShift;
    } else if (count == 1 && children[0].second == k + 1) {
      out.word = (kChain << kKindShift) | children[0].first;
    } else {
      // Labels round up to whole words: 5 children take 2 label words, so the block is 1 + 2 + 5 =
      // 8 words and the ids start at word 3.
      const std::uint32_t label_words = (count + 3) >> 2;
      auto offset = open_block(1 + label_words + count);
      if (!offset) return fail(std::move(offset.error()));
      std::uint32_t* block = data.data() + (std::size_t{*offset} << 1);
      block[0] = count;
      auto* labels = reinterpret_cast<std::uint8_t*>(block + 1);
      for (std::uint32_t i = 0; i < count; ++i) {
        labels[i] = children[i].first;
        block[1 + label_words + i] = children[i].second;
      }
      out.word = (kSparse << kKindShift) | *offset;
    }
  }
  std::vector<std::uint32_t>().swap(new_id);
  std::vector<std::uint32_t>().swap(layout);
  nfa->states_ = FrozenArray<State>(states);
  std::vector<State>().swap(states);
  nfa->data_ = FrozenArray<std::uint32_t>(data);
  nfa->match_patterns_.shrink_to_fit();
  nfa->match_rank_.resize(nfa->match_bits_.size());
  std::uint32_t rank = 0;
  // A word's rank leaves out its own bits. If word 0 has 3 bits set, word 1 gets rank 3, and
  // pattern_of for state 70 adds the bits of word 1 below bit 6.
  for (std::size_t w = 0; w < nfa->match_bits_.size(); ++w) {
    nfa->match_rank_[w] = rank;
    rank += static_cast<std::uint32_t>(__builtin_popcountll(nfa->match_bits_[w]));
  }
  nfa->lengths_ = trie.take_pattern_lengths();
  return nfa;
}

void CompactNfa::find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const {
  leftmost_search(*this, prefilter_, lengths_, haystack, on_match, ctx);
}

std::size_t CompactNfa::memory_usage() const noexcept {
  return sizeof(*this) + states_.footprint() + data_.footprint() +
         match_bits_.capacity() * sizeof(std::uint64_t) + match_rank_.capacity() * sizeof(std::uint32_t) +
         match_patterns_.capacity() * sizeof(std::uint32_t) + lengths_.capacity() * sizeof(std::uint32_t);
}

}  // namespace tovra::matcher
