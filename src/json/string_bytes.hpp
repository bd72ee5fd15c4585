// The special bytes of a JSON string: the double quote, the backslash and the control bytes
// 0x00-0x1F. The writer escapes exactly these; the reader stops at them (closing quote,
// escape, or an error) and tells the writer's escapes from others. Every other byte, 0x7F
// and multi-byte UTF-8 included, is copied as it is either way.
#pragma once

#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovra::json {

// The writer's escape of each byte: 0 for a plain byte, 'u' for \u00XX (lowercase hex),
// any other letter for backslash and that letter.
inline constexpr std::array<char, 256> kStringEscape = [] {
  std::array<char, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = 'u';
  table['"'] = '"';
  table['\\'] = '\\';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  return table;
}();

// Hex digits of the writer's \u00XX escapes.
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

// The first special byte in [p, end), or end. Plain runs (nearly all of a payload's text)
// are tested 16 bytes at a time rather than one byte at a time. With kNoteHigh, *high is
// set when a byte >= 0x80 comes before the one found (so an ASCII run needs no UTF-8 check).
template <bool kNoteHigh = false>
inline const char* find_string_special(const char* p, const char* const end, bool* high = nullptr) noexcept {
#if defined(__SSE2__)
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned byte <= 0x1F exactly when max(byte, 0x1F) is 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
    const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote),
                                                                _mm_cmpeq_epi8(bytes, backslash)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const unsigned high_bytes = kNoteHigh ? static_cast<unsigned>(_mm_movemask_epi8(bytes)) : 0;
    if (mask != 0) {
      // Only the high bytes before the special one count.
      if (kNoteHigh && (high_bytes & ((mask ^ (mask - 1)) >> 1)) != 0) *high = true;
      return p + std::countr_zero(mask);
    }
    if (kNoteHigh && high_bytes != 0) *high = true;
  }
#endif
  // The rest, and the short texts most payloads hold, byte by byte: for them a
  // word-at-a-time test measured slower than this loop.
  for (; p != end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (kStringEscape[byte] != 0) return p;
    if (kNoteHigh && byte >= 0x80) *high = true;
  }
  return end;
}

}  // namespace tovra::json
