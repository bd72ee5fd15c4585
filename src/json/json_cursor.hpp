// Token-level reading of one JSON text, for readers that check a structure as they go (the
// snapshot's record reader) and for the whole-value reader (json_reader.hpp), so that both
// share one set of rules, messages and positions.
//
// Every error is a JsonError whose message ends where the reader found the fault: p is the
// offset just past the offending byte (the unexpected byte, the last byte of an
// out-of-range number, the closing quote of a string that is not UTF-8), or the text's
// length when the text ends early. Line and column come from p only when an error is made
// (error_at). After an error the cursor is spent: only offset() and error_at() still serve.
//
// Whitespace is space, tab, line feed and carriage return, nothing else.
//
// A walk over [{"a":1},true]:
//   enter_array()                  consumes "["
//   next_element() -> true         nothing consumed yet
//   enter_object()                 consumes "{"
//   next_member() -> "a"           consumes "\"a\"" (and whitespace after it)
//   read_number() -> 1             consumes ":1"
//   next_member() -> nullopt       consumes "}"
//   next_element() -> true         consumes ","
//   peek_value() -> kTrue          nothing consumed; read_literal() -> true consumes "true"
//   next_element() -> false        consumes "]"
//   finish()                       only whitespace may follow
//
// A payload file, one object of millions of members, read without a tree of them all:
//   enter_object()
//   next_member() -> code          for each member, until nullopt
//   read_value_span(&value)        its payload: when writer_form, keep those bytes as they
//                                  are; otherwise `value` holds it, to be written compact
//   finish()
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_text.hpp"
#include "json/json_value.hpp"

namespace tovra::json {

template <class T>
using JsonResult = std::expected<T, JsonError>;

// What the first byte of a value says it is. A literal is checked only when it is read.
enum class JsonToken : unsigned char { kNull, kTrue, kFalse, kNumber, kString, kArray, kObject };

// A value's bytes in the text, [begin, end), and whether they are exactly what
// write_json_compact writes for the value: no whitespace, members in strictly ascending
// byte order of their decoded names, only the writer's string escapes (json_writer.hpp),
// numbers as the writer writes them ("1.0" and "1e+16" are, "1.00", "1e16" and "-0" are not).
struct ValueSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool writer_form = false;
};

class JsonCursor {
 public:
  // Arrays and objects nested in one another, the outermost counting as one.
  static constexpr std::size_t kMaxDepth = 127;

  explicit JsonCursor(std::string_view text) noexcept;

  [[nodiscard]] std::string_view text() const noexcept { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  // The offset of the next unread byte. Just past a scalar read; at the opening bracket of
  // a container after peek_value(); just past "}" or "]" when a container ended; just past
  // a member name and the whitespace after it when next_member() gave the name.
  [[nodiscard]] std::size_t offset() const noexcept { return static_cast<std::size_t>(pos_ - begin_); }
  // Containers entered and not yet closed.
  [[nodiscard]] std::size_t depth() const noexcept { return depth_; }
  // message + the line and column of offset p: line 1 + the line feeds before p; column
  // the bytes between the last of them and p (p itself on the first line).
  [[nodiscard]] JsonError error_at(std::size_t p, std::string message) const;

  // ---- Values. Each stands where a value must begin: at the start of the text, after
  // next_element() said true, after next_member() gave a name. First it consumes the ":"
  // after a member name ("EOF while parsing an object", "expected `:`") and whitespace;
  // at the end of the text it fails with "EOF while parsing a value".

  // Says what the next value is; consumes nothing more, so offset() is its first byte.
  // "expected value" when that byte begins no value.
  [[nodiscard]] JsonResult<JsonToken> peek_value();

  // The next value, which must be a string (peek_value() said kString), decoded: escapes
  // resolved, surrogate pairs joined, UTF-8 checked. The view is valid until the next call
  // that reads a string. Messages: "EOF while parsing a string", "control character
  // (\u0000-\u001F) found while parsing a string", "invalid escape", "lone leading surrogate
  // in hex escape", "unexpected end of hex escape", "invalid unicode code point".
  [[nodiscard]] JsonResult<std::string_view> read_string();

  // The next value, which must be a number: a u64 (not negative) or i64 (negative) when the
  // integer text fits, otherwise the nearest double ("-0" is -0.0). "invalid number",
  // "number out of range" (p just past the number).
  [[nodiscard]] JsonResult<JsonValue> read_number();

  // The next value, which must be null, true or false: "expected ident" just past the first
  // byte that differs from the word, "EOF while parsing a value" when the text ends inside it.
  [[nodiscard]] JsonResult<JsonValue> read_literal();

  // The next value whole, of any kind, into a JsonValue. Objects hold their members in
  // ascending byte order of their names; of repeated names the last one's value wins.
  // Entering a container counts against kMaxDepth ("recursion limit exceeded").
  [[nodiscard]] JsonResult<JsonValue> read_value();

  // Reads the next value exactly as read_value() does (same checks, limit, messages and
  // offsets) without building it, and gives its span. When `value` is not null and the
  // span is not in the writer's form, *value receives the value read (by a second pass
  // over the span, which cannot fail); otherwise *value is left alone.
  [[nodiscard]] JsonResult<ValueSpan> read_value_span(JsonValue* value = nullptr);

  // Passes over the next value whole, of any depth: no nesting limit (an explicit stack of
  // the open brackets stands in for recursion), every message of reading, except that a
  // number is only checked against the grammar (it is never converted, so it has no range).
  [[nodiscard]] JsonResult<void> skip_value();

  // ---- Containers. enter_* consume the opening bracket of the next value, which must be
  // of that kind; "recursion limit exceeded" just past it when kMaxDepth are already open.

  [[nodiscard]] JsonResult<void> enter_array();
  // Whether another element follows in the array entered last: consumes whitespace and the
  // "," before every element but the first; false once it has consumed the closing "]".
  // "EOF while parsing a list" (after "[" or an element), "expected `,` or `]`",
  // "trailing comma" (just past the "]" of ",]"); the end after "," is left to the value
  // call ("EOF while parsing a value").
  [[nodiscard]] JsonResult<bool> next_element();
  // The array entered last must end here, after the elements read so far: consumes
  // whitespace and "]". "EOF while parsing a list"; "," + "]" is "trailing comma"; any
  // other byte, or "," + anything else or the end of the text, is "trailing characters".
  [[nodiscard]] JsonResult<void> close_array();

  [[nodiscard]] JsonResult<void> enter_object();
  // The name of the next member of the object entered last, decoded as read_string() does
  // and valid as long; nullopt once it has consumed the closing "}". Consumes the ","
  // before every member but the first, the name and the whitespace after it, and leaves
  // the ":" to the value call. "EOF while parsing an object" (after "{" or a member),
  // "expected `,` or `}`", "EOF while parsing a value" (after ","), "trailing comma" (just
  // past the "}" of ",}"), "key must be a string", and the string messages.
  [[nodiscard]] JsonResult<std::optional<std::string_view>> next_member();

  // After the outermost value: only whitespace may follow ("trailing characters").
  [[nodiscard]] JsonResult<void> finish();

 private:
  [[nodiscard]] JsonResult<JsonToken> begin_value();
  [[nodiscard]] JsonResult<bool> step_array(bool first);
  [[nodiscard]] JsonResult<std::optional<std::string_view>> step_object(bool first);
  [[nodiscard]] JsonResult<void> open_container(JsonToken kind);
  // The value whose first byte stands at pos_ (begin_value() has run).
  [[nodiscard]] JsonResult<std::string_view> string_here();
  [[nodiscard]] JsonResult<JsonValue> number_here();
  [[nodiscard]] JsonResult<JsonValue> literal_here(JsonToken token);
  [[nodiscard]] JsonResult<void> open_here();
  // A scalar, stored in *out unless out is null.
  [[nodiscard]] JsonResult<void> scalar_here(JsonToken token, JsonValue* out);
  [[nodiscard]] JsonResult<void> value_here(JsonToken token, JsonValue& out);
  [[nodiscard]] JsonResult<void> check_form_here(JsonToken token);
  void skip_whitespace() noexcept;
  [[nodiscard]] std::unexpected<JsonError> fail_past_byte(const char* message) const;
  [[nodiscard]] std::unexpected<JsonError> fail_at(const char* p, const char* message) const;

  const char* begin_;
  const char* pos_;
  const char* end_;
  std::size_t depth_ = 0;
  bool colon_pending_ = false;  // next_member() gave a name; its ":" comes next
  bool first_ = false;          // the container entered last has not been stepped yet
  // Writer-form tracking for read_value_span: whitespace seen, anything else not as the
  // writer writes it, and whether numbers are compared with the writer's text.
  bool spaced_ = false;
  bool writer_form_ = true;
  bool track_form_ = false;
  std::string decoded_;       // strings with escapes
  std::vector<bool> open_;    // skip_value: true for "{", false for "["
  // read_value: the members and elements of the containers open at each depth, collected
  // here and then moved into a vector of their own size.
  std::vector<std::vector<JsonMember>> member_scratch_;
  std::vector<JsonArray> element_scratch_;
};

}  // namespace tovra::json
