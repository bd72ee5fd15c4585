// Reading one complete JSON text into a JsonValue.
#pragma once

#include <string_view>

#include "json/json_cursor.hpp"
#include "json/json_value.hpp"

namespace tovra::json {

// The value of text: whitespace, one value (JsonCursor::read_value: at most 127 nested
// arrays and objects, members in name order, the last of repeated names kept), whitespace
// and nothing else ("trailing characters"). Errors as JsonCursor gives them.
[[nodiscard]] JsonResult<JsonValue> read_json_value(std::string_view text);

}  // namespace tovra::json
