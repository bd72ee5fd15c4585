// The token-level cursor: what each call consumes, the offsets a structure reader builds
// its own positioned errors from, the fixed-length array end, and skipping.
#include "json/json_cursor.hpp"

#include <string>

#include <gtest/gtest.h>

#include "json/json_reader.hpp"
#include "json_test_text.hpp"

namespace tovra::json {
namespace {

// Unwraps a result the test expects to hold.
template <class T>
T ok(JsonResult<T> result) {
  EXPECT_TRUE(result.has_value()) << result.error().message << " at column " << result.error().column;
  return std::move(*result);
}

void ok(JsonResult<void> result) {
  EXPECT_TRUE(result.has_value()) << result.error().message << " at column " << result.error().column;
}

void expect_error(const JsonError& error, std::string_view message, std::size_t line, std::size_t column) {
  EXPECT_EQ(error.message, message);
  EXPECT_EQ(error.line, line);
  EXPECT_EQ(error.column, column);
}

TEST(JsonCursor, WalkConsumesTokenByToken) {
  JsonCursor cursor(R"([{"a":1, "b\u0021" :"x"} , true,null,[]])");
  ok(cursor.enter_array());
  EXPECT_EQ(cursor.depth(), 1u);
  EXPECT_TRUE(ok(cursor.next_element()));
  EXPECT_EQ(ok(cursor.peek_value()), JsonToken::kObject);
  EXPECT_EQ(cursor.offset(), 1u);
  ok(cursor.enter_object());
  EXPECT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("a"));
  EXPECT_EQ(cursor.offset(), 5u);  // the ":" is left to the value
  EXPECT_EQ(ok(cursor.read_number()), JsonValue(std::uint64_t{1}));
  EXPECT_EQ(cursor.offset(), 7u);
  EXPECT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("b!"));
  EXPECT_EQ(cursor.offset(), 19u);  // past the name and the space after it
  EXPECT_EQ(ok(cursor.read_string()), "x");
  EXPECT_FALSE(ok(cursor.next_member()).has_value());
  EXPECT_EQ(cursor.offset(), 24u);
  EXPECT_EQ(cursor.depth(), 1u);
  EXPECT_TRUE(ok(cursor.next_element()));
  EXPECT_EQ(ok(cursor.peek_value()), JsonToken::kTrue);
  EXPECT_EQ(ok(cursor.read_literal()), JsonValue(true));
  EXPECT_TRUE(ok(cursor.next_element()));
  EXPECT_EQ(ok(cursor.peek_value()), JsonToken::kNull);
  EXPECT_EQ(ok(cursor.read_literal()), JsonValue());
  EXPECT_TRUE(ok(cursor.next_element()));
  EXPECT_EQ(ok(cursor.peek_value()), JsonToken::kArray);
  ok(cursor.enter_array());
  EXPECT_FALSE(ok(cursor.next_element()));
  EXPECT_FALSE(ok(cursor.next_element()));
  EXPECT_EQ(cursor.depth(), 0u);
  ok(cursor.finish());
}

TEST(JsonCursor, PeekNamesEveryKindByItsFirstByte) {
  const std::pair<const char*, JsonToken> cases[] = {
      {" \"s\"", JsonToken::kString}, {"-1", JsonToken::kNumber}, {"0", JsonToken::kNumber},
      {"9", JsonToken::kNumber},      {"[", JsonToken::kArray},   {"{", JsonToken::kObject},
      {"nul", JsonToken::kNull},      {"t", JsonToken::kTrue},    {"f", JsonToken::kFalse},
  };
  for (const auto& [text, token] : cases) {
    JsonCursor cursor(text);
    EXPECT_EQ(ok(cursor.peek_value()), token) << text;
    EXPECT_EQ(cursor.offset(), text[0] == ' ' ? 1u : 0u) << text;
  }
}

// The offsets from which the snapshot's record reader makes its own messages: just past a
// scalar, at the bracket of a container not entered, just past a closing bracket, just
// past a repeated name and the whitespace after it.
TEST(JsonCursor, OffsetsForAStructureReader) {
  {  // [5]: an integer where a record should stand.
    JsonCursor cursor("[5]");
    ok(cursor.enter_array());
    ASSERT_TRUE(ok(cursor.next_element()));
    EXPECT_EQ(ok(cursor.read_number()), JsonValue(std::uint64_t{5}));
    expect_error(cursor.error_at(cursor.offset(), "m"), "m", 1, 2);
  }
  {  // A record array of two strings ends early.
    JsonCursor cursor(R"([["a","b"]])");
    ok(cursor.enter_array());
    ASSERT_TRUE(ok(cursor.next_element()));
    ok(cursor.enter_array());
    for (const char* expected : {"a", "b"}) {
      ASSERT_TRUE(ok(cursor.next_element()));
      EXPECT_EQ(ok(cursor.read_string()), expected);
    }
    EXPECT_FALSE(ok(cursor.next_element()));
    expect_error(cursor.error_at(cursor.offset(), "m"), "m", 1, 10);
  }
  {  // A record object that lacks members: just past its "}".
    JsonCursor cursor(R"([{"code":"a"}])");
    ok(cursor.enter_array());
    ASSERT_TRUE(ok(cursor.next_element()));
    ok(cursor.enter_object());
    EXPECT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("code"));
    EXPECT_EQ(ok(cursor.read_string()), "a");
    EXPECT_FALSE(ok(cursor.next_member()).has_value());
    expect_error(cursor.error_at(cursor.offset(), "m"), "m", 1, 13);
  }
  for (const auto& [text, line, column] : {std::tuple{R"([{"code":"a","code":"b"}])", 1u, 19u},
                                           std::tuple{"[{\"code\":\"a\",\"code\" \n :\"b\"}]", 2u, 1u}}) {
    // A repeated name: just past it and the whitespace after it, before its ":".
    JsonCursor cursor(text);
    ok(cursor.enter_array());
    ASSERT_TRUE(ok(cursor.next_element()));
    ok(cursor.enter_object());
    ASSERT_TRUE(ok(cursor.next_member()).has_value());
    EXPECT_EQ(ok(cursor.read_string()), "a");
    ASSERT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("code"));
    expect_error(cursor.error_at(cursor.offset(), "m"), "m", line, column);
  }
  {  // A number on the second line: the column of its last byte, counted from 1.
    JsonCursor cursor("[\n{\"code\": 7}]");
    ok(cursor.enter_array());
    ASSERT_TRUE(ok(cursor.next_element()));
    ok(cursor.enter_object());
    ASSERT_TRUE(ok(cursor.next_member()).has_value());
    EXPECT_EQ(ok(cursor.read_number()), JsonValue(std::uint64_t{7}));
    expect_error(cursor.error_at(cursor.offset(), "m"), "m", 2, 10);
  }
  {  // A container found where a string should be: at its bracket, not entered.
    JsonCursor cursor(R"({"fields": [1]})");
    ok(cursor.enter_object());
    ASSERT_TRUE(ok(cursor.next_member()).has_value());
    EXPECT_EQ(ok(cursor.peek_value()), JsonToken::kArray);
    EXPECT_EQ(cursor.offset(), 11u);
    EXPECT_EQ(cursor.depth(), 1u);
  }
  {  // The whole text an object, found at offset 0; the empty text.
    JsonCursor object("{}");
    EXPECT_EQ(ok(object.peek_value()), JsonToken::kObject);
    expect_error(object.error_at(object.offset(), "m"), "m", 1, 0);
    JsonCursor empty("");
    expect_error(empty.peek_value().error(), "EOF while parsing a value", 1, 0);
  }
}

TEST(JsonCursor, ColonIsCheckedByTheValueCall) {
  for (const auto& [text, message, column] :
       {std::tuple{R"({"a" 1})", "expected `:`", 6u}, std::tuple{R"({"a")", "EOF while parsing an object", 4u},
        std::tuple{R"({"a": )", "EOF while parsing a value", 6u}}) {
    JsonCursor cursor(text);
    ok(cursor.enter_object());
    ASSERT_TRUE(ok(cursor.next_member()).has_value());
    expect_error(cursor.peek_value().error(), message, 1, column);
  }
}

TEST(JsonCursor, CloseArrayAfterAFixedNumberOfElements) {
  // Four elements read, then the array must end.
  struct Case {
    const char* rest;  // after [1,2,3,4
    const char* message;  // nullptr: closes
    std::size_t column;
  };
  const Case cases[] = {
      {"]", nullptr, 0},
      {" \n]", nullptr, 0},
      {",]", "trailing comma", 10},
      {", ]", "trailing comma", 11},
      {",5]", "trailing characters", 10},
      {",", "trailing characters", 9},
      {", ", "trailing characters", 10},
      {" 5]", "trailing characters", 10},
      {"}", "trailing characters", 9},
      {"", "EOF while parsing a list", 8},
      {"  ", "EOF while parsing a list", 10},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[1,2,3,4") + c.rest;
    JsonCursor cursor(text);
    ok(cursor.enter_array());
    for (std::uint64_t i = 1; i <= 4; ++i) {
      ASSERT_TRUE(ok(cursor.next_element()));
      EXPECT_EQ(ok(cursor.read_number()), JsonValue(i));
    }
    const auto closed = cursor.close_array();
    if (c.message == nullptr) {
      EXPECT_TRUE(closed.has_value()) << text;
      EXPECT_EQ(cursor.depth(), 0u);
      ok(cursor.finish());
    } else {
      ASSERT_FALSE(closed.has_value()) << text;
      EXPECT_EQ(closed.error().message, c.message) << text;
      EXPECT_EQ(closed.error().column, c.column) << text;
    }
  }
}

TEST(JsonCursor, SkipPassesOverAnyDepthAndGoesOn) {
  const std::string deep = repeat("[{\"k\":", 300000) + "1" + repeat("}]", 300000);
  const std::string text = "{\"skip\":" + deep + ",\"next\":\"v\",\"tail\":[1e999, {\"\\ud83d\\ude00\":[]}] }";
  JsonCursor cursor(text);
  ok(cursor.enter_object());
  EXPECT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("skip"));
  ok(cursor.skip_value());
  EXPECT_EQ(cursor.offset(), 8 + deep.size());
  EXPECT_EQ(cursor.depth(), 1u);
  EXPECT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("next"));
  ok(cursor.skip_value());
  EXPECT_EQ(ok(cursor.next_member()), std::optional<std::string_view>("tail"));
  // A skipped number is checked against the grammar only: 1e999 passes.
  ok(cursor.skip_value());
  EXPECT_FALSE(ok(cursor.next_member()).has_value());
  ok(cursor.finish());
}

TEST(JsonCursor, SkipFailsAsReadingDoes) {
  // Every text here fails reading; skipping gives the same message at the same place.
  const std::string texts[] = {
      "",       "[1,]",        "{\"a\":1,}",     "[1 2]",          "{\"a\" 1}",    "{1:2}",
      "[nul]",  "[tru",        "\"\\x\"",        "\"\\ud800\"",    "\"\xff\"",     "\"a\x01\"",
      "[01]",   "[1.]",        "-",              "{\"a\":[1,{\"b\":}]}", "[[[[",  "{\"a\":{\"b\":[\"c\"",
      "x",      "[\"a\",]",    "{\"k\":\"\\udc00\"}", "[{},{}",     "{,}",          "[,]",
  };
  for (const std::string& text : texts) {
    const auto read = read_json_value(text);
    ASSERT_FALSE(read.has_value()) << text;
    JsonCursor cursor(text);
    const auto skipped = cursor.skip_value();
    ASSERT_FALSE(skipped.has_value()) << text;
    expect_error(skipped.error(), read.error().message, read.error().line, read.error().column);
  }
}

}  // namespace
}  // namespace tovra::json
