/*
 * Trims white space from both ends of UTF-8 text by whole characters, decoding each one before
 * testing it. The result is a view into the caller's bytes, so nothing is copied.
 */
#include "engine/text_rules.hpp"

#include <cstdint>

namespace tovra::engine {

namespace {

bool is_white_space(std::uint32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 character starting at byte b (valid input).
std::size_t sequence_length(unsigned char b) noexcept { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

// Joins the payload bits of the n bytes at i, which must lie inside s: E3 80 80 gives 0x3000.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t n) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (n) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3: return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    default: return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = sequence_length(static_cast<unsigned char>(text[begin]));
    // The length test comes first so that decoding cannot read past the end.
    if (begin + n > text.size() || !is_white_space(decode_at(text, begin, n))) break;
    begin += n;
  }
  std::size_t end = text.size();
  // With "a" followed by C2 A0, start steps back from A0 to C2, the pair decodes to U+00A0, and
  // end drops from 3 to 1. Text that is all white space has begin at its end already and skips
  // this loop.
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode_at(text, start, end - start))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tovra::engine
