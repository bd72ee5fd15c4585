/*
 * Turns a JsonValue into text appended to the caller's string; what the string already holds
 * stays. The compact and the indented walk both offer each value to append_scalar first and handle
 * arrays and objects themselves, recursing once per nesting level. Keys and string values share
 * append_json_string, so they are escaped alike.
 */
#include "json/json_writer.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "common/fatal.hpp"
#include "json/float_text.hpp"
#include "json/string_bytes.hpp"

namespace tovra::json {

namespace {

// The largest u64, 18446744073709551615, has exactly 20 digits, so the buffer fits every value and
// to_chars cannot run out of room.
void append_u64(std::string& out, std::uint64_t u) {
  char text[20];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, u);
  TOVRA_ASSERT(ec == std::errc());
  out.append(text, end);
}

void append_i64(std::string& out, std::int64_t i) {
  if (i < 0) {
    // For -5 the cast gives 2^64 - 5, and subtracting that from 0 wraps round to 5, written after
    // the sign.
    out += '-';
    // Unsigned negation: the magnitude of INT64_MIN does not fit in an int64_t.
    append_u64(out, std::uint64_t{0} - static_cast<std::uint64_t>(i));
  } else {
    append_u64(out, static_cast<std::uint64_t>(i));
  }
}

// Scalars and strings; false when the value is a container.
bool append_scalar(const JsonValue& value, std::string& out) {
  switch (value.kind()) {
    case JsonValue::Kind::kNull: out += "null"; return true;
    case JsonValue::Kind::kBool: out += value.as_bool() ? "true" : "false"; return true;
    case JsonValue::Kind::kU64: append_u64(out, value.as_u64()); return true;
    case JsonValue::Kind::kI64: append_i64(out, value.as_i64()); return true;
    case JsonValue::Kind::kF64: append_json_f64(out, value.as_f64()); return true;
    case JsonValue::Kind::kString: append_json_string(out, value.as_string()); return true;
    case JsonValue::Kind::kArray:
    case JsonValue::Kind::kObject: return false;
  }
  // The switch lists every Kind without a default, so a compiler can warn when a Kind is added but
  // not handled here.
  return false;
}

void write_compact(const JsonValue& value, std::string& out) {
  // On false nothing has been appended, so the opening bracket lands right where the value
  // belongs.
  if (append_scalar(value, out)) return;
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const JsonValue& element : value.as_array()) {
      if (!first) out += ',';
      first = false;
      write_compact(element, out);
    }
    out += ']';
    return;
  }
  // Neither scalar nor array leaves only an object, which as_object needs because it does not
  // check the kind.
  out += '{';
  bool first = true;
  for (const JsonMember& member : value.as_object()) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, member.key);
    out += ':';
    write_compact(member.value, out);
  }
  out += '}';
}

void new_line(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

void write_indented(const JsonValue& value, std::string& out, std::size_t depth) {
  if (append_scalar(value, out)) return;
  if (value.is_array()) {
    const JsonArray& array = value.as_array();
    // Handled early because the line break before the closing bracket would otherwise split an
    // empty array over two lines.
    if (array.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const JsonValue& element : array) {
      if (!first) out += ',';
      first = false;
      new_line(out, depth + 1);
      write_indented(element, out, depth + 1);
    }
    new_line(out, depth);
    out += ']';
    return;
  }
  const JsonObject& object = value.as_object();
  if (object.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const JsonMember& member : object) {
    if (!first) out += ',';
    first = false;
    new_line(out, depth + 1);
    append_json_string(out, member.key);
    out += ": ";
    write_indented(member.value, out, depth + 1);
  }
  new_line(out, depth);
  out += '}';
}

}  // namespace

// text must not point into out: the reserve below may move the buffer before text is read.
void append_json_string(std::string& out, std::string_view text) {
  // Most texts need no escape: one growth step for the common case.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  for (;;) {
    // Gives end when no special byte is left, so the last plain run, possibly empty, is copied
    // before the loop stops.
    const char* const p = find_string_special(run, end);
    out.append(run, p);
    if (p == end) break;
    const unsigned char byte = static_cast<unsigned char>(*p);
    const char escape = kStringEscape[byte];
    if (escape == 'u') {
      const char code[6] = {'\\', 'u', '0', '0', kLowerHexDigits[byte >> 4], kLowerHexDigits[byte & 0xF]};
      out.append(code, sizeof code);
    } else {
      const char code[2] = {'\\', escape};
      out.append(code, sizeof code);
    }
    // Skips the byte just escaped, so it is not copied raw with the next run.
    run = p + 1;
  }
  out += '"';
}

void write_json_compact(const JsonValue& value, std::string& out) {
  // Containers are written into the same buffer; start it at a size that spares the
  // first few doublings for a typical payload.
  if (out.capacity() - out.size() < 256) out.reserve(out.size() + 256);
  write_compact(value, out);
}

void write_json_indented(const JsonValue& value, std::string& out) {
  write_indented(value, out, 0);
}

}  // namespace tovra::json
