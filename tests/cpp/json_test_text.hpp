// Small text helpers shared by the JSON tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_value.hpp"
#include "json/json_writer.hpp"

namespace tovra::json {

// The writer's compact text of a value.
inline std::string compact(const JsonValue& value) {
  std::string out;
  write_json_compact(value, out);
  return out;
}

// piece, count times over: deep nesting without a loop in every test.
inline std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace tovra::json
