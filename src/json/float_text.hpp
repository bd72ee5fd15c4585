// The two decimal texts of a double: the JSON writer's, and the Python index string's.
// Both use the shortest digits that read back as the same double; they differ in layout.
//
//   value     JSON text   Python text
//   1.0       "1.0"       "1"
//   1e16      "1e+16"     "10000000000000000"
//   1.5e-7    "1.5e-7"    "0.00000015"
#pragma once

#include <string>
#include <string_view>

namespace tovra::json {

// JSON float text of a finite x: plain form, an integral value keeping ".0", while the
// decimal exponent of the first digit lies in -5..15 ("100.0", "0.00001"); otherwise
// exponent form with an explicit sign and no leading zeros ("1e+16", "1.5e-7", "5e-324").
// Zero is "0.0", negative zero "-0.0". NaN and infinities are the caller's to avoid.
[[nodiscard]] std::string json_format_f64(double x);
void append_json_f64(std::string& out, double x);

// Whether text is exactly json_format_f64(x), for a text that reads as x. Common texts
// ("33.81", "100.0") are judged from their digits alone; the others are formatted.
[[nodiscard]] bool is_json_f64_text(std::string_view text, double x);

// Python float as an index string: "NaN" (either sign), "inf", "-inf", "0", "-0";
// otherwise the shortest digits in plain form, never exponent form, and no fraction when
// integral: 1e20 gives "100000000000000000000", 1e-7 gives "0.0000001".
[[nodiscard]] std::string python_float_text(double x);
void append_python_float_text(std::string& out, double x);

}  // namespace tovra::json
