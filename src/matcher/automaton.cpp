/*
 * Picks the matcher's form and builds it, passing a build error on to the caller.
 */
#include "matcher/automaton.hpp"

#include "matcher/dense_dfa.hpp"
#include "matcher/double_array.hpp"
#include "matcher/trie.hpp"

namespace tovra::matcher {

Result<std::shared_ptr<const Automaton>> Automaton::build(std::span<const std::string_view> patterns,
                                                          const BuildOptions& options) {
  // Under kAuto, 100 patterns still try the DFA, while 101 go straight to the double array.
  const bool want_dfa = options.form == Form::kDenseDfa ||
                        (options.form == Form::kAuto && patterns.size() <= kMaxDfaPatterns);
  if (want_dfa) {
    auto trie = Trie::build(patterns, options.limits);
    // A trie error ends the build; only a DFA that cannot be made leads on to the double array.
    if (!trie) return fail(std::move(trie.error()));
    // Too large a table falls back to the double array, which gives the same results.
    if (auto dfa = DenseDfa::make(*trie)) return std::shared_ptr<const Automaton>(std::move(dfa));
  }
  auto automaton = build_double_array(patterns, options.limits);
  if (!automaton) return fail(std::move(automaton.error()));
  return std::shared_ptr<const Automaton>(std::move(*automaton));
}

}  // namespace tovra::matcher
