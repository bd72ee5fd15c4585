// Numbers read by the JSON cursor, against glibc's strtod (correctly rounded) as the oracle
// for every double, and the integer rules (u64, i64, "-0") by table.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "json/json_cursor.hpp"
#include "json/json_reader.hpp"

namespace tovra::json {
namespace {

JsonResult<JsonValue> read_number_text(const std::string& text) {
  JsonCursor cursor(text);
  auto value = cursor.read_number();
  if (value) {
    EXPECT_EQ(cursor.offset(), text.size()) << text;
  }
  return value;
}

// What the reader must give for a text that is not held as an integer: strtod's double,
// or "number out of range" where strtod overflows to infinity. Any text length.
void expect_as_strtod(const std::string& text) {
  errno = 0;
  const double expected = std::strtod(text.c_str(), nullptr);
  const auto value = read_number_text(text);
  if (std::isinf(expected)) {
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_EQ(value.error().message, "number out of range") << text;
    EXPECT_EQ(value.error().column, text.size()) << text;
    return;
  }
  ASSERT_TRUE(value.has_value()) << text << ": " << value.error().message;
  ASSERT_EQ(value->kind(), JsonValue::Kind::kF64) << text;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(value->as_f64()), std::bit_cast<std::uint64_t>(expected)) << text;
}

TEST(JsonNumber, IntegersAtTheEdges) {
  struct Case {
    const char* text;
    JsonValue::Kind kind;
  };
  const Case cases[] = {
      {"0", JsonValue::Kind::kU64},
      {"7", JsonValue::Kind::kU64},
      {"9223372036854775808", JsonValue::Kind::kU64},   // 2^63
      {"18446744073709551615", JsonValue::Kind::kU64},  // 2^64 - 1
      {"18446744073709551616", JsonValue::Kind::kF64},  // 2^64
      {"99999999999999999999", JsonValue::Kind::kF64},  // 20 digits, beyond u64
      {"100000000000000000000", JsonValue::Kind::kF64},
      {"-1", JsonValue::Kind::kI64},
      {"-9223372036854775808", JsonValue::Kind::kI64},  // -2^63
      {"-9223372036854775809", JsonValue::Kind::kF64},  // -2^63 - 1
      {"-18446744073709551616", JsonValue::Kind::kF64},
      {"-0", JsonValue::Kind::kF64},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const auto value = read_number_text(text);
    ASSERT_TRUE(value.has_value()) << text;
    ASSERT_EQ(value->kind(), c.kind) << text;
    switch (c.kind) {
      case JsonValue::Kind::kU64: EXPECT_EQ(value->as_u64(), std::strtoull(c.text, nullptr, 10)) << text; break;
      case JsonValue::Kind::kI64: EXPECT_EQ(value->as_i64(), std::strtoll(c.text, nullptr, 10)) << text; break;
      default: expect_as_strtod(text);
    }
  }
  // The sign of negative zero survives.
  EXPECT_TRUE(std::signbit(read_number_text("-0")->as_f64()));
  EXPECT_FALSE(std::signbit(read_number_text("0.0")->as_f64()));
}

TEST(JsonNumber, DoublesAtTheEdges) {
  const char* const cases[] = {
      "0.0", "-0.0", "0e0", "-0E-0", "0e999999999999999999", "1.0", "1e2", "1E+2", "1e-2", "-2.5",
      "1e308", "1.7976931348623157e308", "1.7976931348623158e308",  // rounds to the largest
      "1.7976931348623159e308", "1.8e308", "-1.8e308", "1e309", "1e99999999999999999999",
      "5e-324", "4.9406564584124654e-324", "2.4703282292062328e-324",  // just above half of it
      "2.4703282292062327e-324", "2.4e-324", "-2.4e-324", "1e-400", "-1e-400",
      "1e-99999999999999999999", "2.2250738585072011e-308", "2.2250738585072014e-308",
      "0.1", "0.30000000000000004", "9007199254740993.0", "9007199254740993.000000000000000000001",
      "9007199254740995.0", "123456789012345678901234567890.0",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000000001e400",
      "1000000000000000000000000000000000000000000000000000000000000000000000000000000e-400",
  };
  for (const char* text : cases) expect_as_strtod(text);
}

TEST(JsonNumber, LongDigitStrings) {
  // 17 to 800 significant digits, before and after the point, with exponents.
  std::mt19937_64 random(42);
  for (const std::size_t digits : {17u, 18u, 19u, 20u, 40u, 100u, 330u, 767u, 768u, 769u, 800u}) {
    for (int round = 0; round < 200; ++round) {
      std::string text = std::to_string(1 + random() % 9);
      for (std::size_t i = 1; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
      const std::size_t point = 1 + random() % (digits - 1);
      text.insert(point, ".");
      text += "e" + std::to_string(static_cast<int>(random() % 700) - 350 - static_cast<int>(point));
      expect_as_strtod(text);
    }
  }
}

// The exact decimal text of the midpoint of two neighbouring doubles (x87 long double
// holds it exactly), for the round-half-even rule; and the same a hair above.
TEST(JsonNumber, HalfwayBetweenTwoDoubles) {
  std::mt19937_64 random(7);
  char text[1300];
  for (int round = 0; round < 3000; ++round) {
    double low;
    switch (round % 3) {
      case 0: low = std::bit_cast<double>(random() >> 1); break;        // any finite magnitude
      case 1: low = std::bit_cast<double>(random() % (1u << 20)); break;  // subnormals
      default: low = static_cast<double>(random() >> 11); break;         // integers below 2^53
    }
    if (!std::isfinite(low) || low == std::numeric_limits<double>::max()) continue;
    const long double middle = (static_cast<long double>(low) +
                                static_cast<long double>(std::nextafter(low, INFINITY))) / 2;
    std::snprintf(text, sizeof text, "%.1200Le", middle);
    std::string exact = text;
    const std::size_t e = exact.find('e');
    std::string mantissa = exact.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa += '0';
    expect_as_strtod(mantissa + exact.substr(e));
    expect_as_strtod(mantissa + "000001" + exact.substr(e));
  }
}

TEST(JsonNumber, RandomDecimalTexts) {
  // A few hundred thousand texts of every shape the grammar allows.
  std::mt19937_64 random(20260320);
  const auto digits = [&](std::size_t count, bool leading_nonzero) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      s += static_cast<char>('0' + (i == 0 && leading_nonzero ? 1 + random() % 9 : random() % 10));
    }
    return s;
  };
  char shortest[64];
  for (int round = 0; round < 300000; ++round) {
    std::string text;
    if (round % 4 == 0) {
      // Round-trip digits of a random double, in the three printf layouts.
      const double x = std::bit_cast<double>(random());
      if (!std::isfinite(x)) continue;
      const char* const formats[] = {"%.17g", "%.17e", "%.16e"};
      std::snprintf(shortest, sizeof shortest, formats[round / 4 % 3], x);
      text = shortest;
      if (text.find_first_of(".e") == std::string::npos) text += ".0";
    } else {
      if (random() % 2) text += '-';
      const std::size_t int_digits = random() % 25;
      text += int_digits == 0 ? "0" : digits(int_digits, true);
      bool is_float = false;
      if (random() % 3) {
        text += '.' + digits(1 + random() % 25, false);
        is_float = true;
      }
      if (random() % 2) {
        text += random() % 2 ? 'e' : 'E';
        const int sign = static_cast<int>(random() % 3);
        if (sign == 1) text += '+';
        if (sign == 2) text += '-';
        text += std::to_string(random() % 400);
        is_float = true;
      }
      if (!is_float) {
        // Integer texts: as an integer when they fit, else the double.
        const auto value = read_number_text(text);
        ASSERT_TRUE(value.has_value()) << text;
        errno = 0;
        if (text[0] == '-') {
          const long long i = std::strtoll(text.c_str(), nullptr, 10);
          if (errno == 0 && i != 0) {
            ASSERT_EQ(value->kind(), JsonValue::Kind::kI64) << text;
            ASSERT_EQ(value->as_i64(), i) << text;
            continue;
          }
        } else {
          const unsigned long long u = std::strtoull(text.c_str(), nullptr, 10);
          if (errno == 0) {
            ASSERT_EQ(value->kind(), JsonValue::Kind::kU64) << text;
            ASSERT_EQ(value->as_u64(), u) << text;
            continue;
          }
        }
      }
    }
    expect_as_strtod(text);
  }
}

TEST(JsonNumber, InvalidGrammar) {
  // (text, column just past the byte where the grammar broke, or the end).
  struct Case {
    const char* text;
    std::size_t column;
  };
  const Case cases[] = {
      {"-", 1}, {"-x", 2}, {"--1", 2}, {"-.5", 2}, {"01", 2}, {"00", 2}, {"-01", 3}, {"1.", 2},
      {"1.x", 3}, {"1.e5", 3}, {"1e", 2}, {"1E", 2}, {"1e+", 3}, {"1e-", 3}, {"1ex", 3},
      {"1e+-1", 4}, {"[1.]", 4}, {"[-]", 3}, {"{\"a\":01}", 7},
  };
  for (const Case& c : cases) {
    const auto value = read_json_value(c.text);
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(value.error().message, "invalid number") << c.text;
    EXPECT_EQ(value.error().line, 1u) << c.text;
    EXPECT_EQ(value.error().column, c.column) << c.text;
  }
  // A leading "+" or "." begins no value; what follows a complete number does not belong to it.
  for (const char* text : {"+1", ".5", "Infinity", "NaN"}) {
    const auto value = read_json_value(text);
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_EQ(value.error().message, "expected value") << text;
    EXPECT_EQ(value.error().column, 1u) << text;
  }
  for (const char* text : {"1.5.3", "0x1", "1e5e5", "-0-"}) {
    const auto value = read_json_value(text);
    ASSERT_FALSE(value.has_value()) << text;
    EXPECT_EQ(value.error().message, "trailing characters") << text;
  }
}

}  // namespace
}  // namespace tovra::json
