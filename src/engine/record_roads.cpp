/*
 * Adds one record to the engine state, either from fields already flattened or from a whole
 * payload object. Both ways store the record first, then use its new doc id to index fields and
 * add search terms, and append exactly one JoinedFields, which keeps doc_fields in step with the
 * other columns.
 */
#include "engine/record_roads.hpp"

#include <algorithm>

#include "engine/flatten.hpp"
#include "engine/search_terms.hpp"

namespace tovra::engine {

namespace {

// Past this many fields the quadratic name check loses to FieldValues' own name index.
constexpr std::size_t kDirectJoinLimit = 32;

// Compares each pair once, at most 32 * 31 / 2 = 496 comparisons under the caller's limit.
bool names_distinct(std::span<const FlatField> fields) noexcept {
  for (std::size_t i = 1; i < fields.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (fields[j].name == fields[i].name) return false;
    }
  }
  return true;
}

}  // namespace

void add_flat_record(MetadataCore& core, std::string_view code, std::string_view name, std::string_view pinyin,
                     const JsonValue& payload, std::span<const FlatField> fields) noexcept {
  // Must come before add_search_terms, which reads the code, name and pinyin back from the columns
  // by this id.
  const std::uint32_t id = core.push_record(code, name, pinyin, payload);
  core.inverted_index.index_field_value("code", code, id);
  core.inverted_index.index_field_value("name", name, id);
  add_search_terms(core, id);
  for (const FlatField& field : fields) {
    for (const std::string& value : field.values) core.inverted_index.index_field_value(field.name, value, id);
  }
  // Keys of one dict rarely share a text (only str subclasses can); then the values of
  // equal names are merged through FieldValues.
  if (fields.size() <= kDirectJoinLimit && names_distinct(fields)) {
    core.doc_fields.push_back(join_distinct_entries(fields));
    return;
  }
  // Two entries of the same name, holding x and y, end up as one field "x|y", keeping the names in
  // JoinedFields distinct.
  FieldValues field_values;
  for (const FlatField& field : fields) {
    for (const std::string& value : field.values) push_field_value(field_values, field.name, value);
  }
  core.doc_fields.push_back(join_field_values(field_values));
}

void add_payload_record(MetadataCore& core, const JsonValue& payload) noexcept {
  const std::string_view code = payload_str_field(payload, "code");
  const std::string_view name = payload_str_field(payload, "name");
  const std::string_view pinyin = payload_str_field(payload, "pinyin");

  FieldValues field_values;
  for (const char* top_level : {"market", "asset_type", "region"}) {
    push_field_value(field_values, top_level, payload_str_field(payload, top_level));  // untrimmed
  }
  if (payload.is_object()) {
    for (const char* nested : {"categories", "attributes"}) {
      // An absent member gives a null pointer and adds no fields.
      if (const JsonValue* member = payload.as_object().find(nested)) flatten_object_fields(*member, field_values);
    }
  }
  JoinedFields joined = join_field_values(field_values);

  const std::uint32_t id = core.push_record(code, name, pinyin, payload);
  core.inverted_index.index_field_value("code", code, id);
  core.inverted_index.index_field_value("name", name, id);
  add_search_terms(core, id);
  // Passes each field's joined text in one call, such as "a|b", where add_flat_record passes the
  // values one by one. The views point into joined, so it is moved away only afterwards.
  for (const JoinedField field : joined) core.inverted_index.index_field_value(field.name, field.value, id);
  core.doc_fields.push_back(std::move(joined));
}

}  // namespace tovra::engine
