// Payload flattening: the field values that a whole payload gives.
//
//   {"categories": {"industry": {"level1": "A"}}, "attributes": {"tags": ["a", " b "],
//    "pe": 12.5, "st": false, "note": null}}
//   -> industry.level1: A   tags: a, b   pe: 12.5   st: False   (null gives nothing)
//
// Objects nest under "F.member" (the member name alone under the empty name, so an empty
// member name under "a" gives "a." and its member x "a..x"); array elements share their
// field's name; strings are trimmed; floats take the JSON float text (1.0 stays "1.0").
#pragma once

#include <string>
#include <string_view>

#include "engine/record_fields.hpp"
#include "json/json_value.hpp"

namespace tovra::engine {

// The object's top-level string member key, viewed in the object; "" when missing or not
// a string.
[[nodiscard]] std::string_view payload_str_field(const json::JsonValue& object, std::string_view key);

// Pushes the value strings of value under field (recursing into arrays and objects).
// Recursion depth is the value's nesting depth, which the payload conversion bounds.
void flatten_value(std::string_view field, const json::JsonValue& value, FieldValues& field_values);

// Each member of an object by flatten_value under its own name; other kinds add nothing.
void flatten_object_fields(const json::JsonValue& value, FieldValues& field_values);

}  // namespace tovra::engine
