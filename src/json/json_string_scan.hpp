// Decoding the text of one JSON string: escapes resolved, "\u" surrogate pairs joined, the
// bytes then checked as UTF-8. The cursor (json_cursor.hpp) turns a fault into its message.
#pragma once

#include <string>
#include <string_view>

#include "json/string_bytes.hpp"

namespace tovra::json {

enum class StringFault : unsigned char {
  kNone,
  kEof,              // the text ended inside the string
  kControl,          // a byte below 0x20
  kEscape,           // "\" + a byte that starts no escape, or "\u" without four hex digits
  kLoneSurrogate,    // "\u" of a surrogate that does not pair with the next "\u" escape
  kHexEscapeEnd,     // "\u" of a leading surrogate not followed by "\u"
  kInvalidUtf8,      // the decoded bytes are not UTF-8
};

struct StringScan {
  // No fault: just past the closing quote. A fault: just past the byte where it was found
  // (the closing quote for kInvalidUtf8), or the end of the text for kEof.
  const char* end;
  StringFault fault;
  // No fault: the decoded text; it points into the scanned text when the string holds no
  // escape (one copy for the caller to make), otherwise into `decoded`.
  std::string_view text;
  // Every escape is the one the writer uses for its byte (json_writer.hpp), so the
  // string's text is exactly what the writer gives for the decoded text.
  bool writer_form;
};

// Scans the string whose opening quote stands just before p, given the first special byte
// of its text, `special` = find_string_special<true>(p, end, &high). The caller takes the
// common string itself (ASCII, no escape: `special` is its closing quote), so that path
// stays in registers. `decoded` is scratch space, overwritten only when an escape occurs.
[[nodiscard]] StringScan scan_json_string_from(const char* p, const char* special, bool high, const char* end,
                                               std::string& decoded);

}  // namespace tovra::json
