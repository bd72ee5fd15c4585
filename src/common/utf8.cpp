#include "common/utf8.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace tovra {

namespace {

// What a byte that begins a sequence asks of the bytes after it: how many continuation
// bytes follow (0: the byte begins no multi-byte sequence) and the range of the first of
// them, which excludes overlong forms, surrogates and code points beyond U+10FFFF.
struct Lead {
  std::uint8_t need;
  std::uint8_t lo;
  std::uint8_t hi;
};

constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> leads{};
  for (int b = 0xC2; b <= 0xDF; ++b) leads[b] = {1, 0x80, 0xBF};
  for (int b = 0xE0; b <= 0xEF; ++b) leads[b] = {2, 0x80, 0xBF};
  for (int b = 0xF0; b <= 0xF4; ++b) leads[b] = {3, 0x80, 0xBF};
  leads[0xE0].lo = 0xA0;
  leads[0xED].hi = 0x9F;  // no surrogates
  leads[0xF0].lo = 0x90;
  leads[0xF4].hi = 0x8F;
  return leads;
}();

bool is_continuation(std::uint8_t b, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) noexcept {
  return b >= lo && b <= hi;
}

// Length of the valid sequence starting at s[i] (s[i] >= 0x80), or of the maximal subpart
// of an invalid one (at least 1), with valid set accordingly.
std::size_t next_sequence(std::string_view s, std::size_t i, bool& valid) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const Lead lead = kLeads[byte(i)];
  valid = false;
  if (lead.need == 0) return 1;
  std::size_t k = 1;
  for (; k <= lead.need && i + k < s.size(); ++k) {
    if (!(k == 1 ? is_continuation(byte(i + k), lead.lo, lead.hi) : is_continuation(byte(i + k)))) return k;
  }
  valid = k > lead.need;
  return k;
}

}  // namespace

std::string utf8_with_replacement(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    bool valid = true;
    const std::size_t n = static_cast<std::uint8_t>(bytes[i]) < 0x80 ? 1 : next_sequence(bytes, i, valid);
    if (valid) {
      out.append(bytes.substr(i, n));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += n;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p != end) {
    // ASCII runs eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & kHighBits) == 0) {
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Lead lead = kLeads[*p];
    if (lead.need == 0 || end - p <= lead.need || !is_continuation(p[1], lead.lo, lead.hi)) return false;
    for (std::size_t k = 2; k <= lead.need; ++k) {
      if (!is_continuation(p[k])) return false;
    }
    p += 1 + lead.need;
  }
  return true;
}

}  // namespace tovra
