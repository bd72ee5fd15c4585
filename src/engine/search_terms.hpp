// Search terms and the text matcher of an engine state.
//
// Each record adds its code, its name and each "|"-separated pinyin alias as terms, all
// trimmed and standing for the record's code as given (untrimmed). `build` compiles all
// terms into one automaton; `find` reports the codes of the terms that a leftmost-longest,
// non-overlapping pass over the text meets, sorted by bytes, each once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "engine/metadata_core.hpp"

namespace tovra::engine {

// Adds text (trimmed; nothing when it trims to empty) as a term standing for the code of
// record doc. text must not view into core.patterns.
void push_search_term(MetadataCore& core, std::string_view text, std::uint32_t doc);

// Adds the terms of record doc, as stored: code, name, then each pinyin alias from left
// to right.
void add_search_terms(MetadataCore& core, std::uint32_t doc);

// Replaces the matcher by one over all terms (absent when there are none). On failure
// the previous matcher stays and the error carries the limit's message.
[[nodiscard]] Result<void> rebuild_matcher(MetadataCore& core);

// The codes the current matcher finds in text, as doc ids: one per distinct code, in the
// byte order of the codes (any of the records that share a code stands for it). Empty
// when there is no matcher.
[[nodiscard]] std::vector<std::uint32_t> find_codes(const MetadataCore& core, std::string_view text);

}  // namespace tovra::engine
