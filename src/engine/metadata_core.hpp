// The engine state of one MetadataCore object: record columns by doc id, the code map,
// the all-records bitmap, the inverted index, the search terms and the built matcher.
//
// Doc ids are given out from 0 in insertion order and never reused. Position i of every
// column belongs to doc id i. A code may be added again: it gets a new doc id, the old
// record stays everywhere, and code_to_doc points at the newest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/doc_bitmap.hpp"
#include "engine/hash_map.hpp"
#include "engine/inverted_index.hpp"
#include "engine/record_fields.hpp"
#include "engine/text_column.hpp"
#include "json/json_value.hpp"
#include "matcher/automaton.hpp"

namespace tovra::engine {

using json::JsonValue;

struct MetadataCore {
  MetadataCore() = default;
  MetadataCore(MetadataCore&&) noexcept = default;
  MetadataCore& operator=(MetadataCore&&) noexcept = default;
  // Releases the fields in declaration order (members alone would go in reverse).
  ~MetadataCore();

  InvertedIndex inverted_index;
  std::shared_ptr<const matcher::Automaton> matcher;  // absent until a build with terms
  TextColumn patterns;                                // search terms: trimmed, never empty
  // Parallel to patterns: the doc id whose code term i stands for (a term's code is always
  // its record's code, so the id replaces a copy of it; resolve through doc_codes).
  std::vector<std::uint32_t> pattern_codes;
  DocBitmap all_doc_ids;
  TextColumn doc_codes;
  StringMap<std::uint32_t> code_to_doc;  // code -> newest doc id of that code
  TextColumn doc_names;
  TextColumn doc_pinyins;
  // Each payload as its compact JSON text: exactly what get hands to json.loads, and what
  // a snapshot writes, so neither writes it again.
  TextColumn doc_payloads;
  std::vector<JoinedFields> doc_fields;
  std::uint32_t next_doc_id = 0;

  // Replaces the contents with an empty state (used by a snapshot load).
  void reset() { *this = MetadataCore(); }

  // Appends one record and returns its doc id. Never fails. The caller then indexes
  // "code" and "name", adds the search terms and appends the record's JoinedFields.
  std::uint32_t push_record(std::string_view code, std::string_view name, std::string_view pinyin,
                            const JsonValue& payload);
};

// The payload of a record added without one: eight members, empty strings and objects
// beside the record's three texts.
[[nodiscard]] JsonValue minimal_record_payload(std::string_view code, std::string_view name,
                                               std::string_view pinyin);

}  // namespace tovra::engine
