// What the double array steps over: units, each read from the haystack as a dense code.
//
// When every pattern is well-formed UTF-8 a unit is one character; otherwise it is one
// byte. The code points (or bytes) that occur in the patterns get codes 1..count(),
// ranked by how often they occur there, so the transitions searches take most sit in
// the low codes; everything else reads as code 0, which no pattern holds.
//
// Reading by character finds exactly the byte-wise occurrences: a well-formed pattern
// starts with an ASCII or a lead byte, which never continues a character, so a
// character decoded from the haystack never straddles an occurrence's start, and the
// pattern's own characters decode the same inside the haystack. Bytes that are no part
// of a well-formed character read as code 0, one at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovra::matcher {

struct Unit {
  std::uint32_t code;    // 0: in no pattern
  std::uint32_t length;  // bytes read, >= 1
};

inline constexpr std::uint32_t kNotUtf8 = 0xFFFFFFFF;

struct Decoded {
  std::uint32_t code_point;  // kNotUtf8 when bytes[i] starts no well-formed character
  std::uint32_t length;      // 1 then
};

// The character at bytes[i], i < n, checked as the Unicode Standard defines well-formed
// UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] inline Decoded decode_utf8(const std::uint8_t* bytes, std::size_t i, std::size_t n) noexcept {
  const std::uint32_t b0 = bytes[i];
  if (b0 < 0x80) return {b0, 1};
  const std::size_t left = n - i;
  // A continuation byte 10xxxxxx xor 0x80 is below 0x40; every other byte is not.
  if (b0 < 0xE0) {
    if (b0 < 0xC2 || left < 2) return {kNotUtf8, 1};
    const std::uint32_t b1 = bytes[i + 1] ^ 0x80u;
    if (b1 >= 0x40) return {kNotUtf8, 1};
    return {((b0 & 0x1F) << 6) | b1, 2};
  }
  if (b0 < 0xF0) {
    if (left < 3) return {kNotUtf8, 1};
    const std::uint32_t b1 = bytes[i + 1] ^ 0x80u, b2 = bytes[i + 2] ^ 0x80u;
    if ((b1 | b2) >= 0x40) return {kNotUtf8, 1};
    const std::uint32_t cp = ((b0 & 0x0F) << 12) | (b1 << 6) | b2;
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {kNotUtf8, 1};
    return {cp, 3};
  }
  if (b0 > 0xF4 || left < 4) return {kNotUtf8, 1};
  const std::uint32_t b1 = bytes[i + 1] ^ 0x80u, b2 = bytes[i + 2] ^ 0x80u, b3 = bytes[i + 3] ^ 0x80u;
  if ((b1 | b2 | b3) >= 0x40) return {kNotUtf8, 1};
  const std::uint32_t cp = ((b0 & 0x07) << 18) | (b1 << 12) | (b2 << 6) | b3;
  if (cp < 0x10000 || cp > 0x10FFFF) return {kNotUtf8, 1};
  return {cp, 4};
}

[[nodiscard]] bool is_well_formed_utf8(std::string_view text) noexcept;

// Units that are bytes.
class ByteUnits {
 public:
  [[nodiscard]] static ByteUnits build(std::span<const std::string_view> patterns);

  [[nodiscard]] Unit read(const std::uint8_t* bytes, std::size_t i, std::size_t) const noexcept {
    return {codes_[bytes[i]], 1};
  }
  [[nodiscard]] std::uint32_t count() const noexcept { return count_; }
  [[nodiscard]] std::size_t memory_usage() const noexcept { return 0; }  // held inline

 private:
  std::array<std::uint32_t, 256> codes_{};
  std::uint32_t count_ = 0;
};

// Units that are characters. Codes are found by code point through pages of 256: ASCII
// in a table of its own, every other page through a page number (0: no code on it).
class Utf8Units {
 public:
  // patterns must all be well-formed UTF-8.
  [[nodiscard]] static Utf8Units build(std::span<const std::string_view> patterns);

  [[nodiscard]] Unit read(const std::uint8_t* bytes, std::size_t i, std::size_t n) const noexcept {
    const std::uint8_t b0 = bytes[i];
    if (b0 < 0x80) return {ascii_[b0], 1};
    const Decoded d = decode_utf8(bytes, i, n);
    if (d.code_point == kNotUtf8) return {0, 1};
    return {pages_[(std::size_t{page_of_[d.code_point >> 8]} << 8) | (d.code_point & 0xFF)], d.length};
  }
  [[nodiscard]] std::uint32_t count() const noexcept { return count_; }
  [[nodiscard]] std::size_t memory_usage() const noexcept {
    return page_of_.capacity() * sizeof(std::uint16_t) + pages_.capacity() * sizeof(std::uint32_t);
  }

  static constexpr std::size_t kPages = 0x1100;  // code points up to U+10FFFF, 256 a page

 private:
  std::array<std::uint32_t, 128> ascii_{};
  std::vector<std::uint16_t> page_of_;  // kPages entries
  std::vector<std::uint32_t> pages_;    // 256 codes a page; page 0 all zero
  std::uint32_t count_ = 0;
};

}  // namespace tovra::matcher
