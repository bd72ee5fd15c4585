#include "json/json_string_scan.hpp"

#include <cstdint>

#include "common/utf8.hpp"

namespace tovra::json {

namespace {

int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else if (cp < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, sizeof bytes);
  }
}

// The four hex digits after "\u". On success p moves past them.
StringFault read_hex4(const char*& p, const char* end, std::uint32_t& unit) noexcept {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (p == end) return StringFault::kEof;
    const int digit = hex_digit_value(*p++);
    if (digit < 0) return StringFault::kEscape;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  return StringFault::kNone;
}

// The escape whose letter stands at p (just past the backslash): appends its bytes to
// out and moves p past it, or says what is wrong with p just past the offending byte.
StringFault decode_escape(const char*& p, const char* end, std::string& out, bool& writer_form) {
  if (p == end) return StringFault::kEof;
  const char letter = *p++;
  char byte;
  switch (letter) {
    case '"': byte = '"'; break;
    case '\\': byte = '\\'; break;
    case '/': byte = '/'; break;
    case 'b': byte = '\b'; break;
    case 'f': byte = '\f'; break;
    case 'n': byte = '\n'; break;
    case 'r': byte = '\r'; break;
    case 't': byte = '\t'; break;
    case 'u': {
      const char* const digits = p;
      std::uint32_t cp;
      if (const StringFault fault = read_hex4(p, end, cp); fault != StringFault::kNone) return fault;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return StringFault::kLoneSurrogate;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (p == end) return StringFault::kEof;
        if (*p++ != '\\') return StringFault::kHexEscapeEnd;
        if (p == end) return StringFault::kEof;
        if (*p++ != 'u') return StringFault::kHexEscapeEnd;
        std::uint32_t low;
        if (const StringFault fault = read_hex4(p, end, low); fault != StringFault::kNone) return fault;
        if (low < 0xDC00 || low > 0xDFFF) return StringFault::kLoneSurrogate;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        writer_form = false;
      } else {
        // The writer's \u00XX: a control byte without a short escape, lowercase hex.
        writer_form = writer_form && cp < 0x20 && kStringEscape[cp] == 'u' && digits[0] == '0' &&
                      digits[1] == '0' && digits[2] == kLowerHexDigits[cp >> 4] &&
                      digits[3] == kLowerHexDigits[cp & 0xF];
      }
      append_utf8(out, cp);
      return StringFault::kNone;
    }
    default: return StringFault::kEscape;
  }
  writer_form = writer_form && kStringEscape[static_cast<unsigned char>(byte)] == letter;
  out += byte;
  return StringFault::kNone;
}

}  // namespace

StringScan scan_json_string_from(const char* const start, const char* p, bool high, const char* const end,
                                 std::string& decoded) {
  const char* run = start;
  bool escaped = false;
  bool writer_form = true;
  for (;;) {
    if (p == end) return {end, StringFault::kEof, {}, false};
    const char c = *p;
    if (c == '"') break;
    if (c != '\\') return {p + 1, StringFault::kControl, {}, false};
    if (!escaped) {
      decoded.assign(run, p);
      escaped = true;
    } else {
      decoded.append(run, p);
    }
    ++p;
    if (const StringFault fault = decode_escape(p, end, decoded, writer_form); fault != StringFault::kNone) {
      return {fault == StringFault::kEof ? end : p, fault, {}, false};
    }
    run = p;
    p = find_string_special<true>(p, end, &high);
  }
  std::string_view text(run, p);
  if (escaped) {
    decoded.append(run, p);
    text = decoded;
  }
  ++p;  // the closing quote
  // Checked once the whole string is known: a later fault inside it comes first. Escapes
  // give whole characters, so an ASCII text is valid as it stands.
  if (high && !is_valid_utf8(text)) return {p, StringFault::kInvalidUtf8, {}, false};
  return {p, StringFault::kNone, text, writer_form};
}

}  // namespace tovra::json
