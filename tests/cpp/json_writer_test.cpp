/*
 * Pins the JSON writer's output to exact text, from single strings up to nested documents. String
 * escaping is checked first against literals, then against a plain byte-at-a-time encoder that
 * must agree with the writer at many lengths and positions. The later tests build values in
 * memory, write them in compact or indented form and compare the whole result, so a change in key
 * order, spacing or number format fails here. Texts are appended to a buffer the caller owns,
 * which is why the helpers start from an empty string.
 */
#include "json/json_writer.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "json_test_text.hpp"

namespace tovra::json {
namespace {

std::string as_json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(JsonString, EscapesEveryControlByte) {
  for (int b = 0; b < 0x20; ++b) {
    std::string expected;
    switch (b) {
      case 0x08: expected = "\\b"; break;
      case 0x09: expected = "\\t"; break;
      case 0x0A: expected = "\\n"; break;
      case 0x0C: expected = "\\f"; break;
      case 0x0D: expected = "\\r"; break;
      default: {
        char text[8];
        std::snprintf(text, sizeof text, "\\u%04x", b);
        expected = text;
      }
    }
    EXPECT_EQ(as_json_string(std::string(1, static_cast<char>(b))), "\"" + expected + "\"") << b;
  }
  EXPECT_EQ(as_json_string("\x1f"), "\"\\u001f\"");
  // The length is given because a view made from the bare literal would stop at the zero byte and
  // be empty.
  EXPECT_EQ(as_json_string(std::string_view("\0", 1)), "\"\\u0000\"");
}

TEST(JsonString, EscapesQuoteAndBackslashOnly) {
  EXPECT_EQ(as_json_string("a\"b\\c"), R"("a\"b\\c")");
  // Slash and 0x7f need no escape, so both must come through unchanged.
  EXPECT_EQ(as_json_string("/\x7f"), "\"/\x7f\"");
  EXPECT_EQ(as_json_string("甲乙 é \U0001F600"), "\"甲乙 é \U0001F600\"");
  EXPECT_EQ(as_json_string(""), "\"\"");
  EXPECT_EQ(as_json_string("plain run\tthen more\n"), "\"plain run\\tthen more\\n\"");
  // Every byte from 0x20 up except the two escaped ones comes through as it is.
  std::string high;
  // From 0x80 up these bytes do not form valid UTF-8, so this also pins that the writer copies
  // such input without rejecting or replacing it.
  for (int b = 0x20; b < 0x100; ++b) {
    if (b != '"' && b != '\\') high += static_cast<char>(b);
  }
  EXPECT_EQ(as_json_string(high), "\"" + high + "\"");
}

// Byte by byte, as the rules read: the oracle for the writer's block scan.
std::string reference_json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", byte);
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

TEST(JsonString, EscapesAtEveryPositionOfLongTexts) {
  // Escapes before, on and after each 16-byte block edge, among ASCII and UTF-8 runs.
  const char specials[] = {'"', '\\', '\0', '\n', '\x1f', ' ', '\x7f', '\x80', '\xff'};
  // Both fills are 40 bytes (the second is two 3-byte characters and 34 letters), so the longest
  // text spans two full blocks and an 8-byte tail.
  for (const std::string& fill : {std::string(40, 'a'), std::string("\xe7\x94\xb2\xe4\xb9\x99") + std::string(34, 'z')}) {
    for (std::size_t size = 0; size <= fill.size(); ++size) {
      for (std::size_t at = 0; at < size; ++at) {
        for (const char special : specials) {
          // The cut is by bytes and may split a character: size 4 of the second fill ends on a
          // lone lead byte.
          std::string text = fill.substr(0, size);
          text[at] = special;
          // A second escape close behind the first checks that scanning resumes correctly. With at
          // = 14 the quote lands on 17, in the next block.
          if (at + 3 < size) text[at + 3] = '"';
          ASSERT_EQ(as_json_string(text), reference_json_string(text)) << size << " " << at << " " << int(special);
        }
      }
    }
  }
}

TEST(JsonCompact, Scalars) {
  EXPECT_EQ(compact(JsonValue()), "null");
  EXPECT_EQ(compact(JsonValue(true)), "true");
  EXPECT_EQ(compact(JsonValue(false)), "false");
  EXPECT_EQ(compact(JsonValue(std::uint64_t{0})), "0");
  // This value fits neither a signed 64-bit integer nor a double exactly, so a detour through
  // either would change the digits.
  EXPECT_EQ(compact(JsonValue(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(compact(JsonValue::from_i64(-7)), "-7");
  // The magnitude of the minimum does not fit in int64_t, so negating it before printing would
  // overflow.
  EXPECT_EQ(compact(JsonValue::from_i64(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  // A whole double keeps its ".0", which tells it apart from the integer 1; the exponent form
  // below gets none.
  EXPECT_EQ(compact(JsonValue(1.0)), "1.0");
  EXPECT_EQ(compact(JsonValue(1e16)), "1e+16");
  EXPECT_EQ(compact(JsonValue("a\nb")), "\"a\\nb\"");
}

TEST(JsonCompact, ContainersInKeyOrder) {
  JsonObject inner;
  inner.insert_or_assign("z", JsonValue(JsonArray{}));
  inner.insert_or_assign("y", JsonValue(JsonObject()));
  JsonObject object;
  object.insert_or_assign("b", JsonValue(JsonArray{JsonValue(std::uint64_t{1}), JsonValue(), JsonValue("x")}));
  object.insert_or_assign("a", JsonValue(std::move(inner)));
  object.insert_or_assign("B", JsonValue(2.5));
  object.insert_or_assign("k\"", JsonValue(false));
  // Keys come out in byte order, not insertion order: "B" (0x42) precedes "a" (0x61). Keys are
  // escaped like any other string.
  EXPECT_EQ(compact(JsonValue(std::move(object))), R"({"B":2.5,"a":{"y":{},"z":[]},"b":[1,null,"x"],"k\"":false})");
  EXPECT_EQ(compact(JsonValue(JsonObject())), "{}");
  EXPECT_EQ(compact(JsonValue(JsonArray{})), "[]");
}

TEST(JsonCompact, AppendsToTheBuffer) {
  std::string out = "[";
  write_json_compact(JsonValue(std::uint64_t{1}), out);
  out += ',';
  write_json_compact(JsonValue("two"), out);
  EXPECT_EQ(out, "[1,\"two\"");
}

TEST(JsonIndented, FlatObjectAsTheManifest) {
  JsonObject object;
  object.insert_or_assign("version", JsonValue(std::uint64_t{202603}));
  object.insert_or_assign("full_file", JsonValue("a/b.bin"));
  object.insert_or_assign("created_at", JsonValue(1.5));
  std::string out;
  write_json_indented(JsonValue(std::move(object)), out);
  // One member per line, two spaces in, a space after the colon and no newline at the end.
  EXPECT_EQ(out, "{\n  \"created_at\": 1.5,\n  \"full_file\": \"a/b.bin\",\n  \"version\": 202603\n}");
}

TEST(JsonIndented, NestedAndEmptyContainers) {
  JsonObject inner;
  inner.insert_or_assign("x", JsonValue(JsonArray{JsonValue(true), JsonValue(JsonObject())}));
  JsonObject object;
  object.insert_or_assign("a", JsonValue(std::move(inner)));
  object.insert_or_assign("b", JsonValue(JsonArray{}));
  std::string out;
  write_json_indented(JsonValue(std::move(object)), out);
  // Each level adds two spaces, so the array's elements at depth three have six. Empty containers
  // stay on one line at any depth.
  EXPECT_EQ(out,
            "{\n"
            "  \"a\": {\n"
            "    \"x\": [\n"
            "      true,\n"
            "      {}\n"
            "    ]\n"
            "  },\n"
            "  \"b\": []\n"
            "}");
  out.clear();
  write_json_indented(JsonValue(JsonObject()), out);
  EXPECT_EQ(out, "{}");
}

}  // namespace
}  // namespace tovra::json
