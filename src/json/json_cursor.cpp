/*
 * Reads JSON one token at a time by moving a single pointer, pos_, over text owned by the caller.
 * The public calls go through begin_value, which settles a pending ":" and leading whitespace, and
 * then hand over to a *_here method that consumes the value. Stepping through containers is split
 * in two: step_array and step_object know only punctuation, while next_element and next_member add
 * the depth_ and first_ bookkeeping that skip_value does without. Failures come back as JsonError
 * values, built from an offset through fail_at.
 */
#include "json/json_cursor.hpp"

#include <algorithm>
#include <utility>

#include "common/fatal.hpp"
#include "json/float_text.hpp"
#include "json/json_number.hpp"
#include "json/json_string_scan.hpp"

namespace tovra::json {

namespace {

bool is_whitespace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

const char* string_fault_message(StringFault fault) noexcept {
  switch (fault) {
    case StringFault::kEof: return "EOF while parsing a string";
    case StringFault::kControl: return "control character (\\u0000-\\u001F) found while parsing a string";
    case StringFault::kEscape: return "invalid escape";
    case StringFault::kLoneSurrogate: return "lone leading surrogate in hex escape";
    case StringFault::kHexEscapeEnd: return "unexpected end of hex escape";
    case StringFault::kInvalidUtf8: return "invalid unicode code point";
    case StringFault::kNone: break;
  }
  TOVRA_ASSERT(false);
  return "";
}

}  // namespace

// Keeps pointers into the text and no copy of it, so the text must outlive the cursor and the
// string views that point into it.
JsonCursor::JsonCursor(std::string_view text) noexcept
    : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

JsonError JsonCursor::error_at(std::size_t p, std::string message) const {
  TOVRA_ASSERT(p <= static_cast<std::size_t>(end_ - begin_));
  const std::string_view before(begin_, p);
  const std::size_t line_feeds = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last = before.rfind('\n');
  const std::size_t column = last == std::string_view::npos ? p : p - last - 1;
  return JsonError{std::move(message), line_feeds + 1, column};
}

std::unexpected<JsonError> JsonCursor::fail_at(const char* p, const char* message) const {
  return std::unexpected(error_at(static_cast<std::size_t>(p - begin_), message));
}

// Just past the byte at pos_, or at the end when there is none.
std::unexpected<JsonError> JsonCursor::fail_past_byte(const char* message) const {
  return fail_at(pos_ == end_ ? end_ : pos_ + 1, message);
}

// spaced_ is set only when at least one whitespace byte is passed, which is how a span learns that
// it is not compact.
void JsonCursor::skip_whitespace() noexcept {
  if (pos_ == end_ || !is_whitespace(*pos_)) return;
  spaced_ = true;
  do ++pos_;
  while (pos_ != end_ && is_whitespace(*pos_));
}

JsonResult<JsonToken> JsonCursor::begin_value() {
  // The flag is cleared and the whitespace consumed on the first call, so a second call at the
  // same value changes nothing. That lets a read_* call follow peek_value().
  if (colon_pending_) {
    colon_pending_ = false;
    if (pos_ == end_) return fail_at(end_, "EOF while parsing an object");
    if (*pos_ != ':') return fail_past_byte("expected `:`");
    ++pos_;
  }
  skip_whitespace();
  if (pos_ == end_) return fail_at(end_, "EOF while parsing a value");
  switch (*pos_) {
    case '"': return JsonToken::kString;
    case '[': return JsonToken::kArray;
    case '{': return JsonToken::kObject;
    case 'n': return JsonToken::kNull;
    case 't': return JsonToken::kTrue;
    case 'f': return JsonToken::kFalse;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return JsonToken::kNumber;
    default: return fail_past_byte("expected value");
  }
}

JsonResult<JsonToken> JsonCursor::peek_value() { return begin_value(); }

JsonResult<std::string_view> JsonCursor::string_here() {
  const char* const text = pos_ + 1;
  bool high = false;
  const char* const special = find_string_special<true>(text, end_, &high);
  // With the closing quote found first and high unset, the result is a view straight into the
  // text; decoded_ and writer_form_ stay as they were.
  if (special != end_ && *special == '"' && !high) [[likely]] {
    pos_ = special + 1;
    return std::string_view(text, static_cast<std::size_t>(special - text));
  }
  // Resumes at the byte where the quick scan stopped. The text returned may lie in decoded_, which
  // a later string can overwrite.
  const StringScan scan = scan_json_string_from(text, special, high, end_, decoded_);
  if (scan.fault != StringFault::kNone) return fail_at(scan.end, string_fault_message(scan.fault));
  pos_ = scan.end;
  // Once false, the flag stays false until read_value_span sets it again.
  writer_form_ = writer_form_ && scan.writer_form;
  return scan.text;
}

JsonResult<JsonValue> JsonCursor::number_here() {
  const NumberScan scan = scan_json_number(pos_, end_);
  if (!scan.valid) return fail_at(scan.end, "invalid number");
  const std::string_view text(pos_, static_cast<std::size_t>(scan.end - pos_));
  std::optional<JsonValue> value = json_number_value(text, scan.integral);
  if (!value) return fail_at(scan.end, "number out of range");
  pos_ = scan.end;
  // An integer text held as an integer is the writer's text; a double must match it.
  if (track_form_ && value->kind() == JsonValue::Kind::kF64) {
    // "1.00" reads as 1.0, whose text is "1.0", so the flag drops. When it is already false, the
    // comparison is skipped.
    writer_form_ = writer_form_ && is_json_f64_text(text, value->as_f64());
  }
  return std::move(*value);
}

JsonResult<JsonValue> JsonCursor::literal_here(JsonToken token) {
  std::string_view word;
  JsonValue value;
  switch (token) {
    case JsonToken::kNull: word = "null"; break;
    case JsonToken::kTrue: word = "true"; value = JsonValue(true); break;
    case JsonToken::kFalse: word = "false"; value = JsonValue(false); break;
    default: TOVRA_ASSERT(false);
  }
  // Starts at 1 because begin_value chose the token by the first byte. "nux" fails at i = 2 with
  // offset 3, counted from the word's start.
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (pos_ + i == end_) return fail_at(end_, "EOF while parsing a value");
    if (pos_[i] != word[i]) return fail_at(pos_ + i + 1, "expected ident");
  }
  pos_ += word.size();
  return value;
}

JsonResult<void> JsonCursor::open_here() {
  // Tested before the increment, so depth_ never exceeds kMaxDepth and can index scratch vectors
  // of kMaxDepth + 1 entries.
  if (depth_ == kMaxDepth) return fail_past_byte("recursion limit exceeded");
  ++depth_;
  ++pos_;
  first_ = true;
  return {};
}

JsonResult<std::string_view> JsonCursor::read_string() {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  TOVRA_ASSERT(*token == JsonToken::kString);
  return string_here();
}

JsonResult<JsonValue> JsonCursor::read_number() {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  TOVRA_ASSERT(*token == JsonToken::kNumber);
  return number_here();
}

JsonResult<JsonValue> JsonCursor::read_literal() {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  // No assertion on the token is needed here, since literal_here asserts on any other kind.
  return literal_here(*token);
}

JsonResult<void> JsonCursor::open_container(JsonToken kind) {
  const auto token = begin_value();
  if (!token) return std::unexpected(std::move(token.error()));
  TOVRA_ASSERT(*token == kind);
  return open_here();
}

JsonResult<void> JsonCursor::enter_array() { return open_container(JsonToken::kArray); }
JsonResult<void> JsonCursor::enter_object() { return open_container(JsonToken::kObject); }

// Takes first as a parameter and leaves depth_ and first_ alone, so that skip_value can share it.
JsonResult<bool> JsonCursor::step_array(bool first) {
  skip_whitespace();
  if (pos_ == end_) return fail_at(end_, "EOF while parsing a list");
  if (*pos_ == ']') {
    ++pos_;
    return false;
  }
  if (!first) {
    if (*pos_ != ',') return fail_past_byte("expected `,` or `]`");
    ++pos_;
    skip_whitespace();
    // Caught here because begin_value would report the "]" as "expected value".
    if (pos_ != end_ && *pos_ == ']') return fail_past_byte("trailing comma");
  }
  return true;
}

JsonResult<std::optional<std::string_view>> JsonCursor::step_object(bool first) {
  // A name must have had its value read or skipped before the next step.
  TOVRA_ASSERT(!colon_pending_);
  skip_whitespace();
  if (pos_ == end_) return fail_at(end_, "EOF while parsing an object");
  if (*pos_ == '}') {
    ++pos_;
    return std::nullopt;
  }
  if (!first) {
    if (*pos_ != ',') return fail_past_byte("expected `,` or `}`");
    ++pos_;
    skip_whitespace();
    // Unlike step_array, this must test for the end itself, since the check for a quote below
    // reads *pos_.
    if (pos_ == end_) return fail_at(end_, "EOF while parsing a value");
    if (*pos_ == '}') return fail_past_byte("trailing comma");
  }
  if (*pos_ != '"') return fail_past_byte("key must be a string");
  auto name = string_here();
  if (!name) return std::unexpected(std::move(name.error()));
  skip_whitespace();
  colon_pending_ = true;
  return *name;
}

JsonResult<bool> JsonCursor::next_element() {
  // One flag serves all depths: a nested container's first step clears it, so in "[[],1]" the
  // outer array already sees false after the inner "]" and demands a comma.
  const auto more = step_array(std::exchange(first_, false));
  if (more && !*more) --depth_;
  return more;
}

JsonResult<std::optional<std::string_view>> JsonCursor::next_member() {
  auto name = step_object(std::exchange(first_, false));
  // The outer test is for an error, the inner for the closing brace. An empty name "" is still a
  // name and does not end the object.
  if (name && !*name) --depth_;
  return name;
}

JsonResult<void> JsonCursor::close_array() {
  first_ = false;
  skip_whitespace();
  if (pos_ == end_) return fail_at(end_, "EOF while parsing a list");
  if (*pos_ == ']') {
    ++pos_;
    --depth_;
    return {};
  }
  // The comma is passed to tell the two messages apart. In "[1, 2]" after reading 1, the error
  // stands just past the 2, at offset 5.
  if (*pos_ == ',') {
    ++pos_;
    skip_whitespace();
    if (pos_ != end_ && *pos_ == ']') return fail_past_byte("trailing comma");
  }
  return fail_past_byte("trailing characters");
}

// Nesting lives in open_ and a local first, so depth_ and first_ keep describing the containers
// the caller entered.
JsonResult<void> JsonCursor::skip_value() {
  open_.clear();
  bool first = false;
  for (;;) {
    const auto token = begin_value();
    if (!token) return std::unexpected(std::move(token.error()));
    switch (*token) {
      case JsonToken::kArray:
      case JsonToken::kObject:
        open_.push_back(*token == JsonToken::kObject);
        ++pos_;
        first = true;
        break;
      case JsonToken::kString:
        if (auto text = string_here(); !text) return std::unexpected(std::move(text.error()));
        first = false;
        break;
      case JsonToken::kNumber: {
        // Scans without number_here, so "1e999" passes here although read_number() would reject
        // it.
        const NumberScan scan = scan_json_number(pos_, end_);
        if (!scan.valid) return fail_at(scan.end, "invalid number");
        pos_ = scan.end;
        first = false;
        break;
      }
      default:
        if (auto literal = literal_here(*token); !literal) return std::unexpected(std::move(literal.error()));
        first = false;
        break;
    }
    // Close what ends here, up to the container whose next value comes.
    for (;;) {
      // A scalar outside any bracket returns here at once. For "[1,[]]", the inner "]" pops one
      // entry, the outer "]" pops the last, and the next turn returns.
      if (open_.empty()) return {};
      if (open_.back()) {
        auto name = step_object(first);
        if (!name) return std::unexpected(std::move(name.error()));
        // Only the presence of a name matters; begin_value consumes its ":" on the next turn.
        if (*name) break;
      } else {
        auto more = step_array(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (*more) break;
      }
      open_.pop_back();
      // The closed container was itself an item of its parent, so the parent now needs a comma or
      // its own closing bracket.
      first = false;
    }
  }
}

JsonResult<void> JsonCursor::finish() {
  skip_whitespace();
  if (pos_ != end_) return fail_past_byte("trailing characters");
  return {};
}

}  // namespace tovra::json
