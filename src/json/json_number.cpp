#include "json/json_number.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "common/fatal.hpp"

namespace tovra::json {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* p, const char* end) noexcept {
  while (p != end && is_digit(*p)) ++p;
  return p;
}

// At least one digit must stand at p.
NumberScan digits_required(const char* p, const char* end, bool integral) noexcept {
  if (p == end) return {end, false, integral};
  if (!is_digit(*p)) return {p + 1, false, integral};
  return {skip_digits(p, end), true, integral};
}

// from_chars reports overflow and underflow alike. A valid text that it found out of
// range lies beyond the largest double exactly when the decimal exponent of its first
// non-zero digit is positive (overflow needs >= 308, underflow <= -324).
bool beyond_largest_double(std::string_view text) noexcept {
  // Exponents are clamped far beyond both limits; texts are shorter than 2^40 bytes.
  constexpr std::int64_t kClamp = std::int64_t{1} << 40;
  const char* p = text.data();
  const char* const end = p + text.size();
  if (*p == '-') ++p;
  const char* const int_begin = p;
  const char* const int_end = skip_digits(p, end);
  const char* frac_begin = int_end;
  const char* frac_end = int_end;
  p = int_end;
  if (p != end && *p == '.') {
    frac_begin = p + 1;
    frac_end = skip_digits(frac_begin, end);
    p = frac_end;
  }
  std::int64_t exponent = 0;
  if (p != end) {  // 'e' or 'E'
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; p != end; ++p) {
      if (exponent < kClamp) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  for (const char* q = int_begin; q != int_end; ++q) {
    if (*q != '0') {
      const std::int64_t lead = int_end - q - 1;
      return exponent + (lead < kClamp ? lead : kClamp) > 0;
    }
  }
  for (const char* q = frac_begin; q != frac_end; ++q) {
    if (*q != '0') return exponent - (q - frac_begin + 1) > 0;
  }
  return false;  // zero is never out of range
}

}  // namespace

NumberScan scan_json_number(const char* p, const char* const end) noexcept {
  if (*p == '-') ++p;
  if (p == end) return {end, false, true};
  if (*p == '0') {
    ++p;
    // One zero only: "01" and "-00" are not numbers.
    if (p != end && is_digit(*p)) return {p + 1, false, true};
  } else if (is_digit(*p)) {
    p = skip_digits(p, end);
  } else {
    return {p + 1, false, true};
  }
  bool integral = true;
  if (p != end && *p == '.') {
    const NumberScan fraction = digits_required(p + 1, end, false);
    if (!fraction.valid) return fraction;
    p = fraction.end;
    integral = false;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    return digits_required(p, end, false);
  }
  return {p, true, integral};
}

std::optional<JsonValue> json_number_value(std::string_view text, bool integral) noexcept {
  const bool negative = text.front() == '-';
  if (integral) {
    const std::string_view digits = text.substr(negative ? 1 : 0);
    // Up to 19 digits always fit; 20 may; more never do.
    if (digits.size() <= 20) {
      std::uint64_t magnitude = 0;
      bool fits = true;
      for (const char c : digits) {
        fits = fits && !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
               !__builtin_add_overflow(magnitude, static_cast<unsigned>(c - '0'), &magnitude);
      }
      if (fits && !negative) return JsonValue(magnitude);
      constexpr std::uint64_t kMinI64Magnitude = std::uint64_t{1} << 63;
      if (fits && negative && magnitude != 0 && magnitude <= kMinI64Magnitude) {
        // Unsigned negation, then a two's-complement conversion: -2^63 included.
        return JsonValue::from_i64(static_cast<std::int64_t>(std::uint64_t{0} - magnitude));
      }
      // "-0" falls through to the double -0.0.
    }
  }
  double value;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  TOVRA_ASSERT(end == text.data() + text.size());
  if (ec == std::errc::result_out_of_range) {
    if (beyond_largest_double(text)) return std::nullopt;
    return JsonValue(negative ? -0.0 : 0.0);
  }
  TOVRA_ASSERT(ec == std::errc());
  return JsonValue(value);
}

}  // namespace tovra::json
