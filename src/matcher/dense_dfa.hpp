// The DFA form: one row per state over the byte classes, every transition resolved, so a
// step is one table load. State ids are premultiplied by the row stride; the dead state,
// the root (when the prefilter is active) and the match states come first, so one compare
// tells whether a state needs attention.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "matcher/automaton.hpp"
#include "matcher/prefilter.hpp"
#include "matcher/trie.hpp"
#include "matcher/units.hpp"

namespace tovra::matcher {

class DenseDfa final : public Automaton {
 public:
  // The DFA of trie, or nullptr when its table would exceed kMaxEntries.
  [[nodiscard]] static std::unique_ptr<DenseDfa> make(Trie& trie);

  static constexpr std::size_t kMaxEntries = std::size_t{1} << 22;  // 16 MiB of table

  void find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const override;
  [[nodiscard]] Form form() const noexcept override { return Form::kDenseDfa; }
  [[nodiscard]] std::size_t memory_usage() const noexcept override;

  // The search loop's view of the form.
  [[nodiscard]] std::uint32_t root() const noexcept { return root_; }
  [[nodiscard]] static constexpr std::uint32_t dead() noexcept { return 0; }
  [[nodiscard]] static Unit read(const std::uint8_t* bytes, std::size_t i, std::size_t) noexcept {
    return {bytes[i], 1};
  }
  [[nodiscard]] static constexpr bool absent(std::uint32_t) noexcept { return false; }  // the table has them
  [[nodiscard]] std::uint32_t step(std::uint32_t state, std::uint32_t byte) const noexcept {
    return table_[state + classes_[byte]];
  }
  [[nodiscard]] bool is_special(std::uint32_t state) const noexcept { return state <= max_special_; }
  [[nodiscard]] std::uint32_t pattern_of(std::uint32_t state) const noexcept {
    return match_patterns_[state >> stride_shift_];
  }
  [[nodiscard]] static constexpr bool is_leaf(std::uint32_t) noexcept { return false; }

 private:
  DenseDfa() = default;

  std::vector<std::uint32_t> table_;
  std::vector<std::uint32_t> match_patterns_;  // by unmultiplied state id; kNoPattern off the match states
  std::vector<std::uint32_t> lengths_;
  std::array<std::uint8_t, 256> classes_{};
  std::uint32_t root_ = 0;
  std::uint32_t max_special_ = 0;
  std::uint32_t stride_shift_ = 0;
  Prefilter prefilter_;
};

}  // namespace tovra::matcher
