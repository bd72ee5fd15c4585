// JSON number texts: the grammar check and the value a valid text stands for.
//
//   number = [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ ( "e" / "E" ) [ "+" / "-" ] 1*digit ]
//
//   text                    value
//   "0", "18446744073709551615"    u64
//   "-1", "-9223372036854775808"   i64
//   "-0"                    the double -0.0 (its sign survives)
//   "18446744073709551616"  the double 1.8446744073709552e19 (beyond u64)
//   "1.0", "1e2", "1E-2"    the nearest double, correctly rounded for any number of digits
//   "1e-400", "-1e-400"     0.0, -0.0 (below the smallest subnormal)
//   "1e309", "-1.8e308"     no value: beyond the largest double
#pragma once

#include <optional>
#include <string_view>

#include "json/json_value.hpp"

namespace tovra::json {

struct NumberScan {
  // Valid: just past the number's last byte. Invalid: just past the byte that broke the
  // grammar, or at the end of the text when it ended first ("-", "1.", "1e+").
  const char* end;
  bool valid;
  bool integral;  // no fraction and no exponent
};

// Checks the longest number text that starts at p (a '-' or a digit, p < end). What follows
// a valid number is not looked at: "1x" scans as "1".
[[nodiscard]] NumberScan scan_json_number(const char* p, const char* end) noexcept;

// The value of a valid number text (integral as scan_json_number says), or nullopt when
// its magnitude rounds beyond the largest double.
[[nodiscard]] std::optional<JsonValue> json_number_value(std::string_view text, bool integral) noexcept;

}  // namespace tovra::json
