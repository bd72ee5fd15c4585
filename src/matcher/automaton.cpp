/*
 * Builds one trie from the patterns and turns it into a searchable form: the dense table where the
 * options allow it and it fits, otherwise the compact NFA.
 */
#include "matcher/automaton.hpp"

#include "matcher/compact_nfa.hpp"
#include "matcher/dense_dfa.hpp"
#include "matcher/trie.hpp"

namespace tovra::matcher {

Result<std::shared_ptr<const Automaton>> Automaton::build(std::span<const std::string_view> patterns,
                                                          const BuildOptions& options) {
  auto trie = Trie::build(patterns, options.limits);
  if (!trie) return fail(std::move(trie.error()));
  const bool want_dfa = options.form == Form::kDenseDfa ||
                        (options.form == Form::kAuto && patterns.size() <= kMaxDfaPatterns);
  if (want_dfa) {
    // Too large a table falls back to the NFA, which gives the same results.
    if (auto dfa = DenseDfa::make(*trie)) return std::shared_ptr<const Automaton>(std::move(dfa));
  }
  // DenseDfa::make refuses by size before it takes the pattern lengths, so the same trie can still
  // be used here.
  auto nfa = CompactNfa::make(*trie, options.limits);
  if (!nfa) return fail(std::move(nfa.error()));
  return std::shared_ptr<const Automaton>(std::move(*nfa));
}

}  // namespace tovra::matcher
