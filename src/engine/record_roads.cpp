#include "engine/record_roads.hpp"

#include "engine/flatten.hpp"
#include "engine/search_terms.hpp"

namespace tovra::engine {

void add_flat_record(MetadataCore& core, std::string_view code, std::string_view name, std::string_view pinyin,
                     JsonValue payload, std::span<const FlatField> fields) noexcept {
  const std::uint32_t id = core.push_record(code, name, pinyin, std::move(payload));
  core.inverted_index.index_field_value("code", code, id);
  core.inverted_index.index_field_value("name", name, id);
  add_search_terms(core, code, name, pinyin);
  FieldValues field_values;
  for (const FlatField& field : fields) {
    for (const std::string& value : field.values) {
      push_field_value(field_values, field.name, value);
      core.inverted_index.index_field_value(field.name, value, id);
    }
  }
  core.doc_fields.push_back(join_field_values(field_values));
}

void add_payload_record(MetadataCore& core, JsonValue payload) noexcept {
  const std::string code = payload_str_field(payload, "code");
  const std::string name = payload_str_field(payload, "name");
  const std::string pinyin = payload_str_field(payload, "pinyin");

  // The fields are read before the payload moves into the store, which saves a deep copy.
  FieldValues field_values;
  for (const char* top_level : {"market", "asset_type", "region"}) {
    push_field_value(field_values, top_level, payload_str_field(payload, top_level));  // untrimmed
  }
  if (payload.is_object()) {
    for (const char* nested : {"categories", "attributes"}) {
      if (const JsonValue* member = payload.as_object().find(nested)) flatten_object_fields(*member, field_values);
    }
  }
  JoinedFields joined = join_field_values(field_values);

  const std::uint32_t id = core.push_record(code, name, pinyin, std::move(payload));
  core.inverted_index.index_field_value("code", code, id);
  core.inverted_index.index_field_value("name", name, id);
  add_search_terms(core, code, name, pinyin);
  for (const JoinedField& field : joined) core.inverted_index.index_field_value(field.name, field.value, id);
  core.doc_fields.push_back(std::move(joined));
}

}  // namespace tovra::engine
