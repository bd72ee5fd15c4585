/*
 * Checks two float-to-text writers and a text predicate against fixed tables and the C library.
 * For random values, reference_digits finds the shortest digits with snprintf and strtod, and
 * significant_digits strips a written text to the same bare form so the two can be compared. The
 * predicate is held to the JSON writer instead: it must accept a text exactly when formatting the
 * value read from it gives the same text back. The generators have fixed seeds, so a failing value
 * comes up again when the same binary is rerun.
 */
#include "json/float_text.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovra::json {
namespace {

struct Case {
  double value;
  const char* text;
};

TEST(JsonFormatF64, Table) {
  // The pairs around 1e15 and 1e16, and around 0.00001 and 0.000001, pin both points where the
  // layout switches between plain and exponent form.
  const Case cases[] = {
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {12.5, "12.5"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e100, "1e+100"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456789012345.6, "123456789012345.6"},
      {9999999999999998.0, "9999999999999998.0"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_format_f64(c.value), c.text) << c.text;
}

TEST(PythonFloatText, Table) {
  // Large integers show the shortest digits padded with zeros, not the exact value:
  // 9223372036854775808 needs 16 digits, 9223372036854776, and three zeros fill it up. NaN loses
  // its sign, while zero and infinity keep theirs.
  const Case cases[] = {
      {1.0, "1"},
      {100.0, "100"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {-2.5, "-2.5"},
      {1e-7, "0.0000001"},
      {1.5e-7, "0.00000015"},
      {1e20, "100000000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {9223372036854775808.0, "9223372036854776000"},
      {12345678901234567890.0, "12345678901234567000"},
  };
  for (const Case& c : cases) EXPECT_EQ(python_float_text(c.value), c.text) << c.text;
}

TEST(PythonFloatText, NeverUsesExponentForm) {
  EXPECT_EQ(python_float_text(1e300), "1" + std::string(300, '0'));
  const std::string tiny = python_float_text(std::numeric_limits<double>::denorm_min());
  // 5e-324 has its digit in decimal place 324, so the length is 2 for "0.", 323 zeros and 1 digit.
  EXPECT_EQ(tiny.size(), 326u);
  EXPECT_EQ(tiny, "0." + std::string(323, '0') + "5");
}

TEST(FloatText, AppendKeepsWhatIsThere) {
  std::string out = "x=";
  append_json_f64(out, 2.0);
  append_python_float_text(out, 2.0);
  EXPECT_EQ(out, "x=2.02");
}

// Shortest digits by an independent road: the fewest significant digits that printf
// rounds to and strtod reads back as x; returns the digits and the exponent of the first.
std::pair<std::string, int> reference_digits(double x) {
  char text[64];
  // 17 significant digits identify any finite double, so the loop returns for finite input. NaN
  // compares unequal to itself and would fall through to the failure below.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, x);
    if (std::strtod(text, nullptr) != x) continue;
    std::string digits;
    const char* p = text;
    // Stops at the 'e', from which the exponent is read afterwards: "1.5e-07" gives digits "15"
    // and exponent -7.
    for (; *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') digits += *p;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, std::atoi(p + 1)};
  }
  // ASSERT macros need a void function, so this records a failure and returns an empty pair.
  ADD_FAILURE() << "no round trip";
  return {};
}

std::string significant_digits(const std::string& text) {
  const std::size_t e = text.find('e');
  std::string digits;
  // Without an 'e', e is npos and substr takes the whole text. Sign and point are dropped, then
  // zeros at both ends: "-0.00015" becomes "15", and so does "1500.0".
  for (char c : text.substr(0, e)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  digits.erase(0, digits.find_first_not_of('0'));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

double random_double(std::mt19937_64& rng) {
  switch (rng() % 3) {
    case 0: {  // any finite bit pattern
      double x;
      do {
        x = std::bit_cast<double>(rng());
      } while (!std::isfinite(x));
      return x;
    }
    // Thousandths from -1000 to 1000, which have few digits; this branch can return zero.
    case 1: return static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0;
    // A 53-bit integer converts to double exactly; scaling it by 2^-80 to 2^39 gives mostly long
    // digit strings on both sides of the layout limits.
    default: return std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 80);
  }
}

TEST(FloatText, RandomValuesRoundTripWithShortestDigits) {
  std::mt19937_64 rng(20260301);
  for (int i = 0; i < 40000; ++i) {
    const double x = random_double(rng);
    // The helpers disagree on zero: reference_digits gives "0", significant_digits an empty
    // string.
    if (x == 0) continue;
    const auto [digits, exponent] = reference_digits(std::fabs(x));

    const std::string json = json_format_f64(x);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(json.c_str(), nullptr)), std::bit_cast<std::uint64_t>(x))
        << json;
    ASSERT_EQ(significant_digits(json), digits) << json;
    ASSERT_EQ(json.find('e') != std::string::npos, exponent < -5 || exponent > 15) << json;
    if (json.find('e') == std::string::npos) {
      ASSERT_NE(json.find('.'), std::string::npos) << json;
    }

    const std::string python = python_float_text(x);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(python.c_str(), nullptr)), std::bit_cast<std::uint64_t>(x))
        << python;
    ASSERT_EQ(python.find('e'), std::string::npos) << python;
    ASSERT_EQ(significant_digits(python), digits) << python;
    // The last digit stands at power exponent + 1 - size. 1500 has "15" and exponent 3, so 4 >= 2
    // and it is integral; 12.5 has "125" and exponent 1, so 2 < 3.
    const bool integral = exponent + 1 >= static_cast<int>(digits.size());
    ASSERT_EQ(python.find('.') == std::string::npos, integral) << python;
    // Plain text by printf, rounded to the digits the shortest form needs.
    if (!integral) {
      // For 1.5e-7 this is 2 + 7 - 1 = 8 decimals, giving "0.00000015".
      const int decimals = static_cast<int>(digits.size()) - exponent - 1;
      std::string expected(400, '\0');
      // Cuts the buffer to the printed length; leftover NUL bytes would count in the string
      // comparison.
      expected.resize(std::snprintf(expected.data(), expected.size(), "%.*f", decimals, x));
      ASSERT_EQ(python, expected);
    } else {
      std::string expected = (x < 0 ? "-" : "") + digits;
      // The subtraction is unsigned and relies on integral being true to stay at zero or above.
      expected.append(exponent + 1 - digits.size(), '0');
      ASSERT_EQ(python, expected);
    }
  }
}

TEST(IsJsonF64Text, AgreesWithFormatting) {
  // Texts that read as x in many layouts: the writer's own, printf's fixed and exponent
  // forms at every precision, with trailing zeros, and values near the layout limits.
  std::mt19937_64 random(11);
  const double near_limits[] = {1e15, 9999999999999998.0, 1e16, 0.00001, 0.000015, 0.000001, 0.0, -0.0,
                                123456789012345.6, 1234567890123456.0, 0.1, 100.0, 33.81, -2.5};
  char text[400];
  for (int round = 0; round < 20000; ++round) {
    double x;
    if (round < static_cast<int>(std::size(near_limits))) {
      x = near_limits[round];
    } else if (round % 3 == 0) {
      // Short decimals, for which printf hits the writer's own text at some precision, so the
      // accepting side is exercised too.
      x = static_cast<double>(random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 12));
    } else {
      do x = std::bit_cast<double>(random());
      while (!std::isfinite(x) || std::fabs(x) > 1e30 || std::fabs(x) < 1e-30);
    }
    std::vector<std::string> texts = {json_format_f64(x)};
    for (int precision = 0; precision <= 20; ++precision) {
      std::snprintf(text, sizeof text, "%.*f", precision, x);
      texts.push_back(text);
      std::snprintf(text, sizeof text, "%.*e", precision, x);
      texts.push_back(text);
    }
    for (const std::string& t : texts) {
      // A rounded text may read as a double other than x, so the check uses the value read. 33.81
      // at precision 0 prints "34", which must be refused because 34 is written "34.0"; "33.8"
      // must be accepted.
      const double read = std::strtod(t.c_str(), nullptr);
      ASSERT_EQ(is_json_f64_text(t, read), json_format_f64(read) == t) << t;
    }
  }
}

}  // namespace
}  // namespace tovra::json
