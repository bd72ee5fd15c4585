#include "engine/search_terms.hpp"

#include "engine/text_rules.hpp"

namespace tovra::engine {

void push_search_term(MetadataCore& core, std::string_view text, std::string_view code) {
  const std::string_view term = trim_white_space(text);
  if (term.empty()) return;
  core.patterns.emplace_back(term);
  core.pattern_codes.emplace_back(code);
}

void add_search_terms(MetadataCore& core, std::string_view code, std::string_view name, std::string_view pinyin) {
  push_search_term(core, code, code);
  push_search_term(core, name, code);
  // k separators give k + 1 aliases, empty ones dropped by the trim.
  for (std::size_t start = 0;;) {
    const std::size_t bar = pinyin.find('|', start);
    push_search_term(core, pinyin.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start),
                     code);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
}

}  // namespace tovra::engine
