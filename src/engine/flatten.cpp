/*
 * Turns JSON values into field and value strings by recursing on the kind of each value. Arrays
 * hand their field name down unchanged, objects extend it with the member name, and the other
 * kinds but null are turned into text and pushed to the caller's field_values.
 * flatten_object_fields starts the recursion with the top-level member names.
 */
#include "engine/flatten.hpp"

#include <charconv>

#include "engine/text_rules.hpp"
#include "json/float_text.hpp"

namespace tovra::engine {

namespace {

using json::JsonValue;

template <class Integer>
void push_integer(std::string_view field, Integer value, FieldValues& field_values) {
  // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so to_chars has
  // room and its error code is not checked.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  push_field_value(field_values, field, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace

std::string_view payload_str_field(const JsonValue& object, std::string_view key) {
  if (!object.is_object()) return {};
  const JsonValue* member = object.as_object().find(key);
  return member != nullptr && member->is_string() ? std::string_view(member->as_string()) : std::string_view();
}

void flatten_value(std::string_view field, const JsonValue& value, FieldValues& field_values) {
  switch (value.kind()) {
    case JsonValue::Kind::kNull:
      return;
    case JsonValue::Kind::kBool:
      // The words are capitalised, unlike the JSON literals true and false.
      push_field_value(field_values, field, value.as_bool() ? "True" : "False");
      return;
    case JsonValue::Kind::kU64:
      push_integer(field, value.as_u64(), field_values);
      return;
    case JsonValue::Kind::kI64:
      push_integer(field, value.as_i64(), field_values);
      return;
    case JsonValue::Kind::kF64:
      push_field_value(field_values, field, json::json_format_f64(value.as_f64()));
      return;
    case JsonValue::Kind::kString:
      push_field_value(field_values, field, trim_white_space(value.as_string()));
      return;
    case JsonValue::Kind::kArray:
      for (const JsonValue& element : value.as_array()) flatten_value(field, element, field_values);
      return;
    case JsonValue::Kind::kObject: {
      // One buffer serves all members of this object. The recursive call gets a view of it, which
      // holds until the next assign; assigning field afresh drops the previous member's name.
      std::string child;
      for (const auto& member : value.as_object()) {
        child.assign(field);
        if (!field.empty()) child.push_back('.');
        child.append(member.key);
        flatten_value(child, member.value, field_values);
      }
      return;
    }
  }
}

void flatten_object_fields(const JsonValue& value, FieldValues& field_values) {
  if (!value.is_object()) return;
  for (const auto& member : value.as_object()) flatten_value(member.key, member.value, field_values);
}

}  // namespace tovra::engine
