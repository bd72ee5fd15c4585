// Reader against writer: random JsonValue trees written by our writer read back equal and
// write again byte for byte; texts that spell the same values otherwise (whitespace, member
// order and repeats, other escapes, other number texts) read back equal too; and the span
// option says "writer's form" exactly when the text is what the writer writes.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/float_text.hpp"
#include "json/json_cursor.hpp"
#include "json/json_reader.hpp"
#include "json/json_writer.hpp"
#include "json_test_text.hpp"

namespace tovra::json {
namespace {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points of valid UTF-8.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

class Trees {
 public:
  explicit Trees(std::uint64_t seed) : random_(seed) {}

  std::uint64_t below(std::uint64_t n) { return random_() % n; }

  std::string text() {
    static constexpr char32_t kPieces[] = {U'a', U'Z', U'0', U' ', U'"', U'\\', U'/', 0x7F, 0x00, 0x08, 0x09,
                                           0x0A, 0x0C, 0x0D, 0x1F, 0x01, U'é', U'名', 0x2028, 0xFFFF,
                                           0x10000, 0x1F600, 0x10FFFF};
    std::string out;
    for (std::uint64_t n = below(9); n > 0; --n) append_utf8(out, kPieces[below(std::size(kPieces))]);
    return out;
  }

  double float_value() {
    switch (below(6)) {
      case 0: return static_cast<double>(below(2000)) / 8.0 - 100;  // 1.0, 12.5, -0.125, ...
      case 1: return below(2) ? 0.0 : -0.0;
      case 2: return std::numeric_limits<double>::denorm_min() * static_cast<double>(1 + below(1000));
      case 3: return static_cast<double>(below(1u << 30)) * 1e10;  // >= 1e16 written with e+
      default: {
        double x;
        do x = std::bit_cast<double>(random_());
        while (!std::isfinite(x));
        return x;
      }
    }
  }

  JsonValue scalar() {
    switch (below(7)) {
      case 0: return JsonValue();
      case 1: return JsonValue(below(2) == 1);
      case 2: return JsonValue(below(2) ? below(1000) : random_());
      case 3: {
        const std::int64_t i = below(2) ? -static_cast<std::int64_t>(1 + below(1000))
                                        : static_cast<std::int64_t>(random_() | (std::uint64_t{1} << 63));
        return JsonValue::from_i64(i);
      }
      case 4: return JsonValue(float_value());
      default: return JsonValue(text());
    }
  }

  JsonValue tree(int depth) {
    if (depth == 0 || below(3) == 0) return scalar();
    if (below(2)) {
      JsonArray elements;
      for (std::uint64_t n = below(5); n > 0; --n) elements.push_back(tree(depth - 1));
      return JsonValue(std::move(elements));
    }
    std::vector<JsonMember> members;
    for (std::uint64_t n = below(7); n > 0; --n) members.push_back({below(3) ? text() : "k", tree(depth - 1)});
    return JsonValue(JsonObject::from_members(std::move(members)));
  }

  // The same value spelt with the freedom a reader must allow: whitespace between tokens,
  // members in any order with earlier repeats, other escapes, other number texts.
  std::string loose(const JsonValue& value) {
    std::string out;
    write_loose(value, out);
    return out;
  }

 private:
  void space(std::string& out) {
    static constexpr const char* kSpaces[] = {" ", "\n", "\t", "\r\n", "  "};
    if (below(8) == 0) out += kSpaces[below(std::size(kSpaces))];
  }

  void escape_unit(std::string& out, char32_t unit) {
    char code[8];
    std::snprintf(code, sizeof code, below(2) ? "\\u%04x" : "\\u%04X", static_cast<unsigned>(unit));
    out += code;
  }

  void write_string(std::string& out, std::string_view text) {
    if (below(2)) {  // the writer's own spelling
      append_json_string(out, text);
      return;
    }
    out += '"';
    for (const char32_t cp : code_points(text)) {
      if (below(6) == 0 || cp < 0x20 || cp == U'"' || cp == U'\\') {
        if (cp == U'/' && below(2)) {
          out += "\\/";
        } else if (cp >= 0x10000) {
          escape_unit(out, 0xD800 + ((cp - 0x10000) >> 10));
          escape_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else if (below(2)) {
          escape_unit(out, cp);
        } else {
          std::string one;
          append_utf8(one, cp);
          std::string written;
          append_json_string(written, one);
          out += written.substr(1, written.size() - 2);
        }
      } else {
        append_utf8(out, cp);
      }
    }
    out += '"';
  }

  void write_number(std::string& out, double x) {
    char text[40];
    switch (below(4)) {
      case 0: std::snprintf(text, sizeof text, "%.17e", x); out += text; return;
      case 1: std::snprintf(text, sizeof text, "%.17E", x); out += text; return;
      default: append_json_f64(out, x);
    }
  }

  void write_loose(const JsonValue& value, std::string& out) {
    switch (value.kind()) {
      case JsonValue::Kind::kString: write_string(out, value.as_string()); return;
      case JsonValue::Kind::kF64: write_number(out, value.as_f64()); return;
      case JsonValue::Kind::kArray: {
        out += '[';
        bool first = true;
        for (const JsonValue& element : value.as_array()) {
          if (!first) out += ',';
          first = false;
          space(out);
          write_loose(element, out);
          space(out);
        }
        out += ']';
        return;
      }
      case JsonValue::Kind::kObject: {
        std::vector<const JsonMember*> order;
        for (const JsonMember& member : value.as_object()) order.push_back(&member);
        if (below(2)) {
          for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[below(i)]);
        }
        // Now and then an earlier member of the same name, whose value the true one replaces.
        std::vector<std::pair<std::string, JsonValue>> members;
        for (const JsonMember* member : order) {
          if (below(5) == 0) {
            const auto at = members.begin() + static_cast<std::ptrdiff_t>(below(members.size() + 1));
            members.insert(at, {member->key, scalar()});
          }
          members.emplace_back(member->key, member->value);
        }
        out += '{';
        bool first = true;
        for (const auto& [name, member_value] : members) {
          if (!first) out += ',';
          first = false;
          space(out);
          write_string(out, name);
          space(out);
          out += ':';
          space(out);
          write_loose(member_value, out);
          space(out);
        }
        out += '}';
        return;
      }
      default: write_json_compact(value, out);
    }
  }

  std::mt19937_64 random_;
};

// The span option's promise, for any text it accepts: writer's form exactly when the text
// is what the writer writes for the value read, and the value handed back is that value.
void expect_span_agrees(std::string_view text, const std::string& written) {
  JsonCursor cursor(text);
  JsonValue rebuilt;
  const auto span = cursor.read_value_span(&rebuilt);
  ASSERT_TRUE(span.has_value()) << text;
  ASSERT_TRUE(cursor.finish().has_value()) << text;
  const std::string_view bytes = text.substr(span->begin, span->end - span->begin);
  ASSERT_EQ(span->writer_form, bytes == written) << text;
  if (!span->writer_form) {
    ASSERT_EQ(compact(rebuilt), written) << text;
  }
}

TEST(JsonRoundTrip, WriterTextReadsBackAndWritesAgainByteForByte) {
  Trees trees(1);
  for (int round = 0; round < 20000; ++round) {
    const JsonValue value = trees.tree(1 + round % 6);
    const std::string written = compact(value);
    const auto read = read_json_value(written);
    ASSERT_TRUE(read.has_value()) << written << ": " << read.error().message;
    ASSERT_EQ(*read, value) << written;
    ASSERT_EQ(compact(*read), written);
    expect_span_agrees(written, written);
    // Indented text is the same value, never the writer's compact form (unless scalar).
    std::string indented;
    write_json_indented(value, indented);
    const auto from_indented = read_json_value(indented);
    ASSERT_TRUE(from_indented.has_value()) << indented;
    ASSERT_EQ(compact(*from_indented), written);
    expect_span_agrees(indented, written);
  }
}

TEST(JsonRoundTrip, OtherSpellingsReadAsTheSameValue) {
  Trees trees(2);
  int writer_form = 0;
  for (int round = 0; round < 20000; ++round) {
    const JsonValue value = trees.tree(1 + round % 5);
    const std::string written = compact(value);
    const std::string loose = trees.loose(value);
    const auto read = read_json_value(loose);
    ASSERT_TRUE(read.has_value()) << loose << ": " << read.error().message << " at " << read.error().column;
    ASSERT_EQ(compact(*read), written) << loose;
    expect_span_agrees(loose, written);
    writer_form += loose == written;
  }
  // Both answers of the span option are exercised.
  EXPECT_GT(writer_form, 1000);
  EXPECT_LT(writer_form, 19000);
}

TEST(JsonRoundTrip, SpansOfMembersAsTheSnapshotLoadReadsThem) {
  // One object of many members read member by member: each value's span and form, with
  // the same messages and nesting limit as reading the whole object.
  Trees trees(3);
  std::string text = "{";
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; ++i) {
    const JsonValue value = trees.tree(4);
    const std::string name = "code" + std::to_string(i);
    const std::string member_text = i % 3 ? compact(value) : trees.loose(value);
    if (i > 0) text += ',';
    text += "\"" + name + "\":" + member_text;
    expected.push_back(member_text);
  }
  text += '}';
  JsonCursor cursor(text);
  ASSERT_TRUE(cursor.enter_object().has_value());
  for (const std::string& member_text : expected) {
    ASSERT_TRUE(cursor.next_member().value().has_value());
    JsonValue rebuilt;
    const auto span = cursor.read_value_span(&rebuilt);
    ASSERT_TRUE(span.has_value());
    const std::string_view bytes = std::string_view(text).substr(span->begin, span->end - span->begin);
    ASSERT_EQ(bytes, member_text);
    const std::string written = compact(*read_json_value(member_text));
    ASSERT_EQ(span->writer_form, member_text == written) << member_text;
    if (!span->writer_form) {
      ASSERT_EQ(compact(rebuilt), written);
    }
  }
  ASSERT_FALSE(cursor.next_member().value().has_value());
  ASSERT_TRUE(cursor.finish().has_value());
}

TEST(JsonRoundTrip, WriterFormCases) {
  // (text, whether it is the writer's form of its value).
  const std::pair<const char*, bool> cases[] = {
      {R"({"a":1,"b":[true,null,"x"]})", true},
      {R"({"b":1,"a":2})", false},           // members out of order
      {R"({"a":1,"a":2})", false},           // a repeated name
      {R"({"a":1 })", false},                // whitespace
      {R"(["\/"])", false},                  // an escape the writer does not use
      {R"(["\u0041"])", false},
      {R"(["\u001f\n\"\\"])", true},         // the writer's escapes
      {R"(["\u001F"])", false},              // uppercase hex
      {R"(["\u000a"])", false},              // \n has a short escape
      {"[\"\xe5\x90\x8d\"]", true},          // raw UTF-8
      {R"(["\u540d"])", false},
      {"[1.0,-2.5,1e+16,5e-324,0.00001,1e-6,-0.0]", true},
      {"[1e16]", false}, {"[1.00]", false}, {"[-0]", false}, {"[1E+16]", false}, {"[0.0e0]", false},
      {"[1e-06]", false}, {"[18446744073709551616]", false}, {"[18446744073709551615,-9223372036854775808]", true},
      {R"({"":{},"a":[],"a\u0000":0})", true}, {R"({"a\u0000":0,"a":[]})", false},
  };
  for (const auto& [text, writer_form] : cases) {
    JsonCursor cursor(text);
    const auto span = cursor.read_value_span();
    ASSERT_TRUE(span.has_value()) << text;
    EXPECT_EQ(span->writer_form, writer_form) << text;
    expect_span_agrees(text, compact(*read_json_value(text)));
  }
}

}  // namespace
}  // namespace tovra::json
