#include "json/float_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/fatal.hpp"

namespace tovra::json {

namespace {

// Shortest round-trip digits of a finite, non-zero magnitude: x = d1.d2...dn * 10^exponent.
struct ShortestDigits {
  char digits[24];  // <= 17 used
  int count;
  int exponent;
};

ShortestDigits shortest_digits(double magnitude) noexcept {
  // "d.ddde-XXX" is at most 24 bytes for a double.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  TOVRA_ASSERT(ec == std::errc());
  ShortestDigits d{};
  const char* p = text;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  TOVRA_ASSERT(p != end && d.count > 0);
  ++p;  // 'e'
  const bool negative = *p == '-';
  ++p;  // sign: to_chars always writes one
  int exponent = 0;
  for (; p != end; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative ? -exponent : exponent;
  // to_chars gives the shortest form, which never ends in a zero past the first digit.
  return d;
}

void append_exponent(std::string& out, int exponent) {
  out += exponent < 0 ? "e-" : "e+";
  char text[8];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, exponent < 0 ? -exponent : exponent);
  TOVRA_ASSERT(ec == std::errc());
  out.append(text, end);
}

// Plain layout with k = exponent + 1 digits before the point: "0.000ddd" when k <= 0,
// "dd.ddd" inside, "ddd000" when every digit is integral (fraction added by the caller).
// Returns whether the value is integral.
bool append_plain(std::string& out, const ShortestDigits& d) {
  const int k = d.exponent + 1;
  if (k <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-k), '0');
    out.append(d.digits, static_cast<std::size_t>(d.count));
    return false;
  }
  if (k < d.count) {
    out.append(d.digits, static_cast<std::size_t>(k));
    out += '.';
    out.append(d.digits + k, static_cast<std::size_t>(d.count - k));
    return false;
  }
  out.append(d.digits, static_cast<std::size_t>(d.count));
  out.append(static_cast<std::size_t>(k - d.count), '0');
  return true;
}

}  // namespace

void append_json_f64(std::string& out, double x) {
  if (x == 0) {
    out += std::signbit(x) ? "-0.0" : "0.0";
    return;
  }
  if (x < 0) out += '-';
  const ShortestDigits d = shortest_digits(std::fabs(x));
  if (d.exponent < -5 || d.exponent > 15) {
    out += d.digits[0];
    if (d.count > 1) {
      out += '.';
      out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    append_exponent(out, d.exponent);
    return;
  }
  if (append_plain(out, d)) out += ".0";
}

std::string json_format_f64(double x) {
  std::string out;
  append_json_f64(out, x);
  return out;
}

bool is_json_f64_text(std::string_view text, double x) {
  // Plain "I.F" with at most 15 significant digits: distinct decimals of <= 15 digits read
  // as distinct doubles, so no shorter text reads as x and these digits are the shortest.
  // Then only the layout decides: a fraction without a trailing zero (or exactly ".0"),
  // and a decimal exponent in -5..15.
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  const std::size_t point = text.find('.');
  if (point != std::string_view::npos && text.find_first_of("eE") == std::string_view::npos) {
    const std::string_view integer = text.substr(sign, point - sign);
    const std::string_view fraction = text.substr(point + 1);
    if (integer == "0") {
      const std::size_t zeros = fraction.find_first_not_of('0');
      if (zeros == std::string_view::npos) return fraction.size() == 1;  // "0.0", "-0.0"
      if (fraction.back() == '0' || zeros > 4) return false;
      if (fraction.size() - zeros <= 15) return true;
    } else if (fraction == "0") {
      const std::size_t significant = integer.find_last_not_of('0') + 1;
      if (integer.size() > 16) return false;
      if (significant <= 15) return true;
    } else {
      if (fraction.back() == '0' || integer.size() > 16) return false;
      if (integer.size() + fraction.size() <= 15) return true;
    }
  }
  return json_format_f64(x) == text;
}

void append_python_float_text(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return;
  }
  if (x == 0) {
    out += std::signbit(x) ? "-0" : "0";
    return;
  }
  if (x < 0) out += '-';
  const ShortestDigits d = shortest_digits(std::fabs(x));
  const int k = d.exponent + 1;
  // Size once: 1e300 gives 301 digits, the smallest subnormal 326 characters.
  out.reserve(out.size() + static_cast<std::size_t>(k <= 0 ? 2 - k + d.count : std::max(k, d.count) + 1));
  (void)append_plain(out, d);
}

std::string python_float_text(double x) {
  std::string out;
  append_python_float_text(out, x);
  return out;
}

}  // namespace tovra::json
