// read_json_value: every message of malformed text with its line and column, whitespace,
// repeated names, member order and the nesting limit.
#include "json/json_reader.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/json_writer.hpp"
#include "json_test_text.hpp"

namespace tovra::json {
namespace {

// Feeds JSON texts to read_json_value and compares the outcome with fixed expectations: the
// error's message, line and column for malformed text, the value for well-formed text. Malformed
// texts form a table in which each row becomes a separately named test running the same body,
// while the tests further down build their texts or expected values in code. Values are checked
// either directly with == or by writing them back through compact(), so those checks rely on the
// writer as well. The tests share only constants and can run in any order.
struct Malformed {
  // Doubles as the suffix of the generated test's name, so it must be unique in the table and use
  // only letters, digits and underscores.
  const char* name;
  // Held as std::string, with its own length, so that a row can contain a NUL byte and can own the
  // result of repeat().
  std::string text;
  const char* message;
  std::size_t line;
  // Bytes consumed since the last line feed, counting the one that caused the error. It is
  // therefore 0 for empty text, and also when the offending byte is itself a line feed: in ["\n"]
  // with a raw line feed the line has already advanced to 2 and the column has restarted.
  std::size_t column;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Malformed. It prints the row's name in place of a dump of the struct.
void PrintTo(const Malformed& c, std::ostream* out) { *out << c.name; }

class MalformedText : public testing::TestWithParam<Malformed> {};

TEST_P(MalformedText, MessageAndPosition) {
  const Malformed& c = GetParam();
  const auto value = read_json_value(c.text);
  // The streamed compact(*value) is evaluated only when the assertion fails, which is exactly when
  // there is a value to dereference. ASSERT leaves the test at that point, so error() below is
  // reached only with an error present.
  ASSERT_FALSE(value.has_value()) << compact(*value);
  EXPECT_EQ(value.error().message, c.message);
  EXPECT_EQ(value.error().line, c.line);
  EXPECT_EQ(value.error().column, c.column);
}

const std::string kEof = "EOF while parsing a value";
const char* const kControl = "control character (\\u0000-\\u001F) found while parsing a string";

// Columns follow from counting bytes. In level_128_objects each opening piece is 5 bytes, so 127
// of them take 635 and the next brace is byte 636. In level_128_after_complete_127 the first value
// closes after 254 bytes, so byte 255 is a trailing character and the nesting behind it is never
// reached. In control_before_bad_utf8 the control byte wins over the earlier bad byte, because
// UTF-8 is judged only at the closing quote. The no_break_space literal is split so that the hex
// escape does not swallow the digit 2.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedText,
    testing::Values(
        // The text ends where a value must begin, or inside a word.
        Malformed{"empty", "", "EOF while parsing a value", 1, 0},
        Malformed{"only_whitespace", " \n\t", "EOF while parsing a value", 2, 1},
        Malformed{"after_colon", "{\"a\":", "EOF while parsing a value", 1, 5},
        Malformed{"after_comma_in_array", "[1,", "EOF while parsing a value", 1, 3},
        Malformed{"after_comma_in_object", "{\"a\":1, ", "EOF while parsing a value", 1, 8},
        Malformed{"inside_true", "tru", "EOF while parsing a value", 1, 3},
        Malformed{"inside_null_in_array", "[nul", "EOF while parsing a value", 1, 4},
        Malformed{"list_after_bracket", "[", "EOF while parsing a list", 1, 1},
        Malformed{"list_after_element", "[1", "EOF while parsing a list", 1, 2},
        Malformed{"list_after_element_space", "[[] ", "EOF while parsing a list", 1, 4},
        Malformed{"object_after_brace", "{", "EOF while parsing an object", 1, 1},
        Malformed{"object_after_name", "{\"a\" ", "EOF while parsing an object", 1, 5},
        Malformed{"object_after_value", "{\"a\":1", "EOF while parsing an object", 1, 6},
        Malformed{"string", "\"abc", "EOF while parsing a string", 1, 4},
        Malformed{"string_name", "{\"ab", "EOF while parsing a string", 1, 4},
        Malformed{"string_after_backslash", "\"a\\", "EOF while parsing a string", 1, 3},
        Malformed{"string_inside_hex", "\"\\u12", "EOF while parsing a string", 1, 5},
        Malformed{"string_after_leading_surrogate", "\"\\ud800", "EOF while parsing a string", 1, 7},
        Malformed{"string_after_its_backslash", "\"\\ud800\\", "EOF while parsing a string", 1, 8},
        // A byte where it may not stand; p just past it.
        Malformed{"value_bad_byte", "x", "expected value", 1, 1},
        Malformed{"value_after_comma", "[1,x]", "expected value", 1, 4},
        Malformed{"value_after_colon", "{\"a\":}", "expected value", 1, 6},
        Malformed{"value_comma_first", "[,1]", "expected value", 1, 2},
        Malformed{"value_close_bracket", "]", "expected value", 1, 1},
        Malformed{"ident_null", "nulx", "expected ident", 1, 4},
        Malformed{"ident_true_second_byte", "tx", "expected ident", 1, 2},
        Malformed{"ident_false_in_array", "[falsy]", "expected ident", 1, 6},
        Malformed{"ident_capital", "True", "expected value", 1, 1},
        Malformed{"colon_missing", "{\"a\" 1}", "expected `:`", 1, 6},
        Malformed{"colon_brace", "{\"a\"}", "expected `:`", 1, 5},
        Malformed{"comma_or_bracket", "[1 2]", "expected `,` or `]`", 1, 4},
        Malformed{"comma_or_bracket_brace", "[1}", "expected `,` or `]`", 1, 3},
        Malformed{"comma_or_brace", "{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        Malformed{"comma_or_brace_bracket", "{\"a\":1]", "expected `,` or `}`", 1, 7},
        Malformed{"key_number", "{1:2}", "key must be a string", 1, 2},
        Malformed{"key_comma_first", "{,}", "key must be a string", 1, 2},
        Malformed{"key_after_comma", "{\"a\":1,true:2}", "key must be a string", 1, 8},
        Malformed{"trailing_comma_array", "[1,]", "trailing comma", 1, 4},
        Malformed{"trailing_comma_array_space", "[1, \n]", "trailing comma", 2, 1},
        Malformed{"trailing_comma_object", "{\"a\":1,}", "trailing comma", 1, 8},
        Malformed{"trailing_characters", "1 2", "trailing characters", 1, 3},
        Malformed{"trailing_characters_object", "{}}", "trailing characters", 1, 3},
        Malformed{"trailing_characters_word", "truex", "trailing characters", 1, 5},
        Malformed{"out_of_range", "[1e309]", "number out of range", 1, 6},
        Malformed{"out_of_range_negative", "-18e307", "number out of range", 1, 7},
        // Strings.
        Malformed{"control_byte", "\"a\x01\"", kControl, 1, 3},
        Malformed{"control_line_feed", "[\"\n\"]", kControl, 2, 0},
        Malformed{"control_before_bad_utf8", "\"\xff\x1f\"", kControl, 1, 3},
        Malformed{"escape_letter", "\"\\x\"", "invalid escape", 1, 3},
        Malformed{"escape_capital_u", "\"\\U0041\"", "invalid escape", 1, 3},
        Malformed{"escape_hex_digit", "\"\\u12g4\"", "invalid escape", 1, 6},
        Malformed{"escape_three_digits", "\"\\u123\"", "invalid escape", 1, 7},
        Malformed{"lone_trailing_surrogate", "\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
        Malformed{"leading_then_plain", "\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
        Malformed{"leading_then_leading", "\"\\uD800\\uDBFF\"", "lone leading surrogate in hex escape", 1, 13},
        Malformed{"leading_then_byte", "\"\\ud800x\"", "unexpected end of hex escape", 1, 8},
        Malformed{"leading_then_quote", "\"\\ud800\"", "unexpected end of hex escape", 1, 8},
        Malformed{"leading_then_other_escape", "\"\\ud800\\n\"", "unexpected end of hex escape", 1, 9},
        Malformed{"leading_then_bad_hex", "\"\\ud800\\udc0z\"", "invalid escape", 1, 13},
        Malformed{"utf8_stray_byte", "\"\xff\"", "invalid unicode code point", 1, 3},
        Malformed{"utf8_overlong", "\"\xc0\xaf\"", "invalid unicode code point", 1, 4},
        Malformed{"utf8_overlong_three", "\"\xe0\x80\xaf\"", "invalid unicode code point", 1, 5},
        Malformed{"utf8_encoded_surrogate", "\"\xed\xa0\x80\"", "invalid unicode code point", 1, 5},
        Malformed{"utf8_beyond_10ffff", "\"\xf4\x90\x80\x80\"", "invalid unicode code point", 1, 6},
        Malformed{"utf8_cut", "\"\xe4\xb8\"", "invalid unicode code point", 1, 4},
        Malformed{"utf8_cut_by_escape", "\"\xe4\xb8\\n\"", "invalid unicode code point", 1, 6},
        Malformed{"utf8_in_name", "{\"\xff\":1}", "invalid unicode code point", 1, 4},
        // Nesting: the opening bracket of the 128th level, p just past it.
        Malformed{"level_128_arrays", repeat("[", 128), "recursion limit exceeded", 1, 128},
        Malformed{"level_128_objects", repeat("{\"a\":", 127) + "{", "recursion limit exceeded", 1, 636},
        Malformed{"level_128_after_complete_127", repeat("[", 127) + repeat("]", 127) + repeat("[", 128),
                  "trailing characters", 1, 255},
        // Lines: L counts line feeds, C restarts after each (carriage returns are bytes).
        Malformed{"third_line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:`", 3, 7},
        Malformed{"third_line_crlf", "[1,\r\n2,\r\nx]", "expected value", 3, 1},
        Malformed{"second_line_start", "[1\n]]", "trailing characters", 2, 2},
        // Only space, tab, line feed and carriage return are whitespace.
        Malformed{"form_feed_before", "\f1", "expected value", 1, 1},
        Malformed{"form_feed_after", "1\f", "trailing characters", 1, 2},
        Malformed{"vertical_tab", "[1,\v2]", "expected value", 1, 4},
        Malformed{"no_break_space", "[1,\xc2\xa0" "2]", "expected value", 1, 4},
        Malformed{"nul_after", std::string("{}\0", 3), "trailing characters", 1, 3}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

// Puts whitespace in the gaps around brackets, names, colons and commas, with all four permitted
// bytes appearing, then compares the compact text, where none of it may remain.
TEST(ReadJsonValue, WhitespaceAroundAndBetweenTokens) {
  const auto value = read_json_value(" \t\r\n{ \"a\" : [ 1 ,\r\n2\t] , \"b\"\n:\ttrue }\n ");
  ASSERT_TRUE(value.has_value()) << value.error().message;
  EXPECT_EQ(compact(*value), R"({"a":[1,2],"b":true})");
}

// The results are dereferenced unchecked, which relies on every text here being well formed.
TEST(ReadJsonValue, Scalars) {
  EXPECT_EQ(*read_json_value("null"), JsonValue());
  EXPECT_EQ(*read_json_value("true"), JsonValue(true));
  EXPECT_EQ(*read_json_value(" false "), JsonValue(false));
  EXPECT_EQ(*read_json_value("\"\""), JsonValue(""));
  EXPECT_EQ(*read_json_value("[]"), JsonValue(JsonArray{}));
  EXPECT_EQ(*read_json_value("{}"), JsonValue(JsonObject()));
}

// Raw literals hand the backslashes to the reader undecoded. A surrogate pair gives 0x10000 plus
// the leading unit's low ten bits shifted left by ten, plus the trailing unit's: for D83D DE00
// that is 0x10000 + 0xF400 + 0x200 = 0x1F600. The next two rows are the highest and lowest code
// points a pair can spell. The row with 0x7F shows that this byte is accepted unescaped.
TEST(ReadJsonValue, StringEscapes) {
  struct Case {
    const char* text;
    // A std::string because one expected value is a single NUL byte, which a plain C string would
    // lose.
    std::string value;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("\u001F\u001f")", "\x1f\x1f"},
      {R"("\u00e9\u00E9")", "éé"},
      {R"("\u7532乙")", "甲乙"},
      {R"("\uD83D\uDE00")", "\U0001F600"},
      {R"("\udbff\udfff")", "\U0010FFFF"},
      {R"("\ud800\udc00")", "\U00010000"},
      {"\"a\x7f/\xf0\x9f\x98\x80 \"", "a\x7f/\U0001F600 "},
      {R"("plain then \n then plain again, longer than sixteen bytes")",
       "plain then \n then plain again, longer than sixteen bytes"},
  };
  for (const Case& c : cases) {
    const auto value = read_json_value(c.text);
    ASSERT_TRUE(value.has_value()) << c.text << ": " << value.error().message;
    EXPECT_EQ(value->as_string(), c.value) << c.text;
  }
}

TEST(ReadJsonValue, StringBytesAtEveryPositionOfLongTexts) {
  // The plain-run scan goes 16 bytes at a time: a special or non-ASCII byte before, on and
  // after each block edge, with the string's end inside or beyond the same block.
  const std::pair<std::string, const char*> cases[] = {
      {"\xc3\xa9", nullptr},  // valid UTF-8 read back as it is
      {"\xe5\x90\x8d", nullptr},
      {"\xff", "invalid unicode code point"},
      {"\xed\xa0\x80", "invalid unicode code point"},
      {"\x01", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\\n", nullptr},
  };
  // Up to 40 filler bytes span two full 16-byte blocks and part of a third, so the piece meets
  // each block edge from both sides.
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {
      for (const auto& [piece, message] : cases) {
        std::string content(size, 'a');
        content.insert(at, piece);
        // The 20 spaces are legal trailing whitespace and must not change the result. They only
        // put more than a whole block of readable bytes after the closing quote.
        for (const std::string& after : {std::string(), std::string(20, ' ')}) {
          const std::string text = "\"" + content + "\"" + after;
          const auto value = read_json_value(text);
          // A null message marks a piece that must be accepted.
          if (message == nullptr) {
            ASSERT_TRUE(value.has_value()) << size << " " << at << " " << value.error().message;
            std::string expected = content;
            // The piece is two characters in the text, a backslash and an n, but one line feed
            // once decoded. With size 3 and at 1, a\naa is expected to become an a, a line feed
            // and two more a's.
            if (piece == "\\n") expected.replace(at, 2, "\n");
            ASSERT_EQ(value->as_string(), expected);
            continue;
          }
          ASSERT_FALSE(value.has_value()) << size << " " << at;
          ASSERT_EQ(value.error().message, message);
          // Bad UTF-8 is found at the closing quote, a control byte where it stands.
          const std::size_t column = message[0] == 'i' ? content.size() + 2 : at + 2;
          // The first letter tells the two messages apart, "invalid" from "control". For size 3
          // and at 1, the byte FF gives 4 content bytes plus two quotes, column 6, while the
          // control byte 01 follows the opening quote and one a, column 3.
          ASSERT_EQ(value.error().column, column) << size << " " << at;
        }
      }
    }
  }
}

TEST(ReadJsonValue, MembersInNameByteOrderLastRepeatWins) {
  const auto value = read_json_value(
      R"({"b":1,"a":2,"\u00e9":3,"B":4,"":5,"ab":6,"a":7,"名":8,"é":9,"a\u0000":10,"b":11})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(compact(*value), R"({"":5,"B":4,"a":7,"a\u0000":10,"ab":6,"b":11,"é":9,"名":8})");
}

TEST(ReadJsonValue, LargeObjectKeepsLastOfRepeatedNames) {
  // Beyond the small-object sort: names in descending order with every third repeated.
  std::string text = "{";
  JsonObject expected;
  for (int i = 0; i < 3000; ++i) {
    // Integer division gives three consecutive members the same name: i = 0, 1, 2 make k9999 and i
    // = 3, 4, 5 make k9996, down to k7002. All numbers have four digits, so descending numbers are
    // also descending in byte order.
    const std::string name = "k" + std::to_string(9999 - i / 3 * 3);
    if (i > 0) text += ',';
    text += '"' + name + "\":" + std::to_string(i);
    // Overwriting mirrors the rule under test: k9999 ends with 2, the last of 0, 1 and 2. The cast
    // gives the unsigned kind, which is how the reader holds a non-negative integer that fits.
    expected.insert_or_assign(name, JsonValue(static_cast<std::uint64_t>(i)));
  }
  text += '}';
  const auto value = read_json_value(text);
  ASSERT_TRUE(value.has_value());
  // 3000 members in groups of three leave 1000 names.
  EXPECT_EQ(value->as_object().size(), 1000u);
  EXPECT_EQ(*value, JsonValue(std::move(expected)));
}

// The limit counts arrays and objects together. The second text has 126 objects around an empty
// one, and the third has 63 pairs, 126 levels, around an empty array.
TEST(ReadJsonValue, NestingLimitIs127Levels) {
  // Each text nests exactly 127 arrays and objects.
  const std::string texts[] = {
      repeat("[", 127) + repeat("]", 127),
      repeat("{\"k\":", 126) + "{}" + repeat("}", 126),
      repeat("[{\"\":", 63) + "[]" + repeat("}]", 63),
  };
  for (const std::string& text : texts) {
    const auto value = read_json_value(text);
    ASSERT_TRUE(value.has_value()) << text << ": " << value.error().message;
    // Copying, comparing, writing and releasing recurse once per level.
    const JsonValue copy = *value;
    EXPECT_EQ(copy, *value);
    // Works as a byte comparison because the texts are already in the writer's compact form,
    // without whitespace or repeated names.
    EXPECT_EQ(compact(copy), text);
    // One level more fails at the innermost opening bracket.
    const std::string deeper = "[" + text + "]";
    const auto failed = read_json_value(deeper);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "recursion limit exceeded");
    // The last opening bracket is the innermost, now at level 128. Its zero-based index plus one
    // is the column just past it: for the plain arrays, index 127 and column 128.
    EXPECT_EQ(failed.error().column, deeper.find_last_of("[{") + 1);
  }
}

// No text here is ever closed, so the limit has to stop the reader long before the end of input
// would. The pieces open one to three levels each, giving up to 600000, and the last also
// completes sibling values at each level before going deeper.
TEST(ReadJsonValue, DeepInputFailsWithoutExhaustingTheStack) {
  for (const char* piece : {"[", "{\"\":", "[{\"a\":[", "[1,{\"x\":\"y\",\"z\":"}) {
    const std::string text = repeat(piece, 200000);
    const auto value = read_json_value(text);
    ASSERT_FALSE(value.has_value());
    // Prints the piece, since the whole text can be 3200000 bytes long.
    EXPECT_EQ(value.error().message, "recursion limit exceeded") << piece;
  }
}

}  // namespace
}  // namespace tovra::json
