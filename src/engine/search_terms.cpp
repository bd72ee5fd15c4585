#include "engine/search_terms.hpp"

#include "engine/text_rules.hpp"

namespace tovra::engine {

void push_search_term(MetadataCore& core, std::string_view text, std::uint32_t doc) {
  const std::string_view term = trim_white_space(text);
  if (term.empty()) return;
  core.patterns.append(term);
  core.pattern_codes.push_back(doc);
}

void add_search_terms(MetadataCore& core, std::uint32_t doc) {
  // Views into the record columns, which pushing terms leaves alone.
  const std::string_view code = core.doc_codes[doc];
  const std::string_view pinyin = core.doc_pinyins[doc];
  push_search_term(core, code, doc);
  push_search_term(core, core.doc_names[doc], doc);
  // Empty aliases are dropped by the trim.
  for_each_piece(pinyin, '|', [&](std::string_view alias) { push_search_term(core, alias, doc); });
}

}  // namespace tovra::engine
