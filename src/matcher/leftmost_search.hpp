// The one search loop of every form: from the root, step byte by byte; remember the last
// match state passed; at the dead state (or the haystack's end) report that match and
// resume at its end. A form whose prefilter is active also stops at the root, where
// nothing is pending, so the prefilter can skip ahead.
//
// A form provides: root(), dead(), step(state, byte), is_special(state) (true for the dead
// state, every match state and, with an active prefilter, the root) and pattern_of(state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "matcher/automaton.hpp"
#include "matcher/prefilter.hpp"
#include "matcher/trie.hpp"

namespace tovra::matcher {

template <class FormT>
void leftmost_search(const FormT& form, const Prefilter& prefilter, std::span<const std::uint32_t> lengths,
                     std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(haystack.data());
  const std::size_t n = haystack.size();
  std::size_t pos = 0;
  while (pos < n) {
    pos = prefilter.skip(bytes, pos, n);
    if (pos >= n) return;
    auto state = form.root();
    std::uint32_t last = kNoPattern;
    std::size_t last_end = 0;
    std::size_t i = pos;
    while (i < n) {
      state = form.step(state, bytes[i++]);
      if (form.is_special(state)) [[unlikely]] {
        if (state == form.dead() || state == form.root()) break;
        last = form.pattern_of(state);
        last_end = i;
      }
    }
    if (last == kNoPattern) {
      // At the root nothing is pending; the dead state is only reached after a match.
      pos = i;
      continue;
    }
    const Match match{last, last_end - lengths[last], last_end};
    on_match(ctx, match);
    pos = last_end;  // bytes read past the match are read again from here
  }
}

}  // namespace tovra::matcher
