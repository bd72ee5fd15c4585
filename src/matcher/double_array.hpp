// The form for many patterns: an Aho-Corasick automaton over units (characters, see
// units.hpp) laid out as a double array, one step a character.
//
// Every state is a 16-byte slot {base, check, fail, match}. The child of state s on code
// c is slot base(s) + c when that slot's check is s: one load, which also brings the
// child's own base, failure state and match. A miss follows the failure state, kept
// short: a failure state without children is skipped (its match is already inherited).
// A unit in no pattern (code 0) sends the search to the root, or ends it when a match
// is pending, without a table lookup.
//
// Layout: the dead state 0, the root 1, then the states level by level from the root,
// children in code order, so the shallow states and the frequent characters, which
// searches visit most, share the first pages. Each state's children go to the first base
// where all of them fit. Past the highest state lie count() + 1 free slots, so that
// base + c never leaves the array. A state whose children would reach beyond a fixed
// multiple of the patterns' length (an adversarial set) lists them in a side table
// instead, so that no pattern set makes the array grow out of proportion.
//
// match is the pattern reported on entering the state: its own (of equal patterns the
// first added) or, failing that, the one its failure state reports (the leftmost rules
// of trie.hpp). Leaves (base 0) end the search for the match at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "matcher/automaton.hpp"
#include "matcher/mapped_array.hpp"
#include "matcher/prefilter.hpp"
#include "matcher/units.hpp"

namespace tovra::matcher {

struct Slot {
  std::uint32_t base;   // 0 for a leaf
  std::uint32_t check;  // the parent state; 0 for a free slot
  std::uint32_t fail;   // the failure state (kDead: report the pending match), kSparse bit
  std::uint32_t match;  // kNoMatch, a pattern, or kSpecial
};

// Build settings that only tests change.
struct DoubleArrayLayout {
  // Slots that children may take before a state lists them in the side table; 0: the
  // default, a fixed multiple of the patterns' units.
  std::uint64_t max_slots = 0;
};

template <class Units>
class DoubleArray final : public Automaton {
 public:
  // The automaton over patterns with byte lengths `lengths` (checked against the limits
  // already) and the given units; the state limit is checked here.
  [[nodiscard]] static Result<std::unique_ptr<DoubleArray>> make(std::span<const std::string_view> patterns,
                                                                 std::vector<std::uint32_t> lengths, Units units,
                                                                 const Limits& limits,
                                                                 const DoubleArrayLayout& layout = {});

  void find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const override;
  [[nodiscard]] Form form() const noexcept override { return Form::kDoubleArray; }
  [[nodiscard]] std::size_t memory_usage() const noexcept override;

  // States that list their children in the side table (for tests of the layout).
  [[nodiscard]] std::size_t side_table_states() const noexcept { return sparse_.size(); }
  // Slots in the array, free ones included.
  [[nodiscard]] std::size_t slot_count() const noexcept { return slot_count_; }

  // The search loop's view of the form (leftmost_search.hpp).
  static constexpr std::uint32_t kDead = 0;
  static constexpr std::uint32_t kRoot = 1;
  [[nodiscard]] static constexpr std::uint32_t root() noexcept { return kRoot; }
  [[nodiscard]] static constexpr std::uint32_t dead() noexcept { return kDead; }
  [[nodiscard]] Unit read(const std::uint8_t* bytes, std::size_t i, std::size_t n) const noexcept {
    return units_.read(bytes, i, n);
  }
  [[nodiscard]] static constexpr bool absent(std::uint32_t code) noexcept { return code == 0; }
  [[nodiscard]] std::uint32_t step(std::uint32_t state, std::uint32_t code) const noexcept {
    const Slot* slots = slots_.data();
    for (;;) {
      const Slot& here = slots[state];
      const std::uint32_t next = here.base + code;
      if (slots[next].check == state) return next;
      std::uint32_t fail = here.fail;
      if ((fail & kSparse) != 0) [[unlikely]] {
        if (const std::uint32_t child = sparse_child(state, code); child != kDead) return child;
        fail &= ~kSparse;
      }
      if (state == kRoot) return kRoot;
      if (fail == kDead) return kDead;
      state = fail;
    }
  }
  [[nodiscard]] bool is_special(std::uint32_t state) const noexcept { return slots_[state].match != kNoMatch; }
  [[nodiscard]] std::uint32_t pattern_of(std::uint32_t state) const noexcept { return slots_[state].match; }
  [[nodiscard]] bool is_leaf(std::uint32_t state) const noexcept { return slots_[state].base == 0; }

  static constexpr std::uint32_t kSparse = 0x80000000;    // in fail: children in the side table
  static constexpr std::uint32_t kNoMatch = 0xFFFFFFFF;   // in match
  static constexpr std::uint32_t kSpecial = 0xFFFFFFFE;   // in match: the dead state; the root with a prefilter
  static constexpr std::uint32_t kSideChild = 0xFFFFFFFF; // in check: a child found through the side table

 private:
  template <class U>
  friend class DoubleArrayBuilder;

  struct SparseChild {
    std::uint32_t code;
    std::uint32_t slot;
  };
  struct SparseState {
    std::uint32_t slot;
    std::uint32_t first;  // its children: sparse_children_[first, first + count)
    std::uint32_t count;
  };

  DoubleArray() = default;
  [[nodiscard]] std::uint32_t sparse_child(std::uint32_t state, std::uint32_t code) const noexcept;

  MappedArray<Slot> slots_;
  std::size_t slot_count_ = 0;
  std::vector<std::uint32_t> lengths_;
  std::vector<SparseState> sparse_;           // by slot
  std::vector<SparseChild> sparse_children_;  // by state, then by code
  Units units_;
  Prefilter prefilter_;
};

// The double array over patterns, with characters for units when every pattern is
// well-formed UTF-8 and bytes otherwise; the limits are checked pattern by pattern first.
[[nodiscard]] Result<std::unique_ptr<Automaton>> build_double_array(std::span<const std::string_view> patterns,
                                                                    const Limits& limits,
                                                                    const DoubleArrayLayout& layout = {});

}  // namespace tovra::matcher
