// The one search loop of every form: from the root, step unit by unit; remember the last
// match state passed; at the dead state (or the haystack's end) report that match and
// resume at its end. A form whose prefilter is active also stops at the root, where
// nothing is pending, so the prefilter can skip ahead.
//
// A form provides: root(), dead(), read(bytes, i, n) (the unit at i: its code and length),
// absent(code) (a unit in no pattern: back to the root, or the end of a pending match),
// step(state, code), is_special(state) (true for the dead state, every match state and,
// with an active prefilter, the root), pattern_of(state) and is_leaf(state) (a match
// state that nothing extends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "matcher/automaton.hpp"
#include "matcher/prefilter.hpp"
#include "matcher/units.hpp"

namespace tovra::matcher {

template <class FormT>
void leftmost_search(const FormT& form, const Prefilter& prefilter, std::span<const std::uint32_t> lengths,
                     std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) {
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(haystack.data());
  const std::size_t n = haystack.size();
  std::size_t pos = 0;
  while (pos < n) {
    pos = prefilter.skip(bytes, pos, n);
    if (pos >= n) return;
    auto state = form.root();
    std::uint32_t last = kNone;
    std::size_t last_end = 0;
    std::size_t i = pos;
    while (i < n) {
      const Unit unit = form.read(bytes, i, n);
      i += unit.length;
      if (form.absent(unit.code)) [[unlikely]] {
        if (last != kNone || prefilter.active()) break;
        state = form.root();
        continue;
      }
      state = form.step(state, unit.code);
      if (form.is_special(state)) [[unlikely]] {
        if (state == form.dead() || state == form.root()) break;
        last = form.pattern_of(state);
        last_end = i;
        if (form.is_leaf(state)) break;
      }
    }
    if (last == kNone) {
      // At the root nothing is pending; the dead state is only reached after a match.
      pos = i;
      continue;
    }
    const Match match{last, last_end - lengths[last], last_end};
    on_match(ctx, match);
    pos = last_end;  // units read past the match are read again from here
  }
}

}  // namespace tovra::matcher
