// The NFA form for many patterns: 8 bytes a state plus transition blocks for branching
// states. A step that misses follows failure links.
//
// Layout: the dead state 0, the root 1, then the shallow states breadth first (they are
// visited most, so they share cache lines), then each deeper subtree depth first, so that
// the one child of a state on a single-child chain is the next state and needs no id.
//
// Each state is {fail, word}. fail holds the failure state and, in its top bit, whether
// the state reports a match (the pattern is found by rank over a bit vector). word's top
// two bits give the kind:
//   leaf   no children;
//   chain  one child, state + 1, on the byte in the low 8 bits;
//   sparse a block [count, labels packed 4 a word, child ids] at the offset in the low bits;
//   dense  a block of one resolved next state per byte class (the failure chain already
//          followed), used for the root, states up to depth 3 (one CJK character:
//          the hottest ones) and states with many children.
// Block offsets count pairs of words, so a block id (its word index) reaches kMaxId.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/error.hpp"
#include "matcher/automaton.hpp"
#include "matcher/frozen_array.hpp"
#include "matcher/prefilter.hpp"
#include "matcher/trie.hpp"

namespace tovra::matcher {

class CompactNfa final : public Automaton {
 public:
  [[nodiscard]] static Result<std::unique_ptr<CompactNfa>> make(Trie& trie, const Limits& limits);

  void find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const override;
  [[nodiscard]] Form form() const noexcept override { return Form::kCompactNfa; }
  [[nodiscard]] std::size_t memory_usage() const noexcept override;

  // The search loop's view of the form.
  [[nodiscard]] static constexpr std::uint32_t root() noexcept { return kRootState; }
  [[nodiscard]] static constexpr std::uint32_t dead() noexcept { return kDeadState; }
  [[nodiscard]] std::uint32_t step(std::uint32_t state, std::uint8_t byte) const noexcept {
    for (;;) {
      const State s = states_[state];
      const std::uint32_t payload = s.word & kPayloadMask;
      switch (s.word >> kKindShift) {
        case kDense:
          return data_[(std::size_t{payload} << 1) + classes_[byte]];
        case kChain:
          if (payload == byte) return state + 1;
          break;
        case kSparse: {
          const std::uint32_t* block = data_.data() + (std::size_t{payload} << 1);
          const std::uint32_t count = block[0];
          const auto* labels = reinterpret_cast<const std::uint8_t*>(block + 1);
          for (std::uint32_t k = 0; k < count; ++k) {
            if (labels[k] == byte) return block[1 + ((count + 3) >> 2) + k];
          }
          break;
        }
        default:
          break;
      }
      state = s.fail & ~kMatchBit;
      if (state == kDeadState) return kDeadState;
    }
  }
  [[nodiscard]] bool is_special(std::uint32_t state) const noexcept {
    return state <= max_special_ || (states_[state].fail & kMatchBit) != 0;
  }
  [[nodiscard]] std::uint32_t pattern_of(std::uint32_t state) const noexcept {
    const std::uint32_t word = state >> 6;
    const std::uint64_t below = match_bits_[word] & ((std::uint64_t{1} << (state & 63)) - 1);
    return match_patterns_[match_rank_[word] + static_cast<std::uint32_t>(__builtin_popcountll(below))];
  }

 private:
  struct State {
    std::uint32_t fail;
    std::uint32_t word;
  };
  static constexpr std::uint32_t kMatchBit = 0x80000000;
  static constexpr std::uint32_t kKindShift = 30;
  static constexpr std::uint32_t kPayloadMask = (std::uint32_t{1} << kKindShift) - 1;
  static constexpr std::uint32_t kLeaf = 0, kChain = 1, kSparse = 2, kDense = 3;

  CompactNfa() = default;

  FrozenArray<State> states_;
  FrozenArray<std::uint32_t> data_;
  std::vector<std::uint64_t> match_bits_;
  std::vector<std::uint32_t> match_rank_;      // match states before each word of match_bits_
  std::vector<std::uint32_t> match_patterns_;  // by rank
  std::vector<std::uint32_t> lengths_;
  std::array<std::uint8_t, 256> classes_{};
  std::uint32_t max_special_ = kDeadState;  // the root too when the prefilter is active
  Prefilter prefilter_;
};

}  // namespace tovra::matcher
