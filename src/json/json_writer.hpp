// JSON text of a JsonValue. Members come out in the order the object holds them
// (ascending key bytes). Floats use json_format_f64.
//
// Strings escape exactly: \" \\ \b \t \n \f \r, and every other byte 0x00-0x1F as \u00XX in
// lowercase hex; every other byte (slash, 0x7F, multi-byte UTF-8) is copied as it is.
#pragma once

#include <string>
#include <string_view>

#include "json/json_value.hpp"

namespace tovra::json {

// Appends the compact form: no whitespace between tokens, {"a":1,"b":[true,null]}.
void write_json_compact(const JsonValue& value, std::string& out);

// Appends the indented form with 2 spaces per level and no final line feed:
//   {
//     "a": 1,
//     "b": "x"
//   }
// Nested non-empty containers open at the current depth, their members one level deeper;
// an empty object or array is "{}" or "[]".
void write_json_indented(const JsonValue& value, std::string& out);

// Appends text as a JSON string: quotes and escapes as above.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tovra::json
