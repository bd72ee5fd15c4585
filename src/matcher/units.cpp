/*
 * Numbers the units of a pattern set by frequency, as bytes or as characters. Both builders count
 * occurrences, collect the nonzero counts, rank them and hand out codes from 1 in that order,
 * leaving 0 for units in no pattern.
 */
#include "matcher/units.hpp"

#include <algorithm>
#include <utility>

namespace tovra::matcher {

namespace {

struct Counted {
  std::uint64_t count;
  std::uint32_t unit;
};

// Most frequent first; equal counts by unit, so a build is reproducible.
void rank(std::vector<Counted>& units) {
  std::sort(units.begin(), units.end(), [](const Counted& a, const Counted& b) {
    return a.count != b.count ? a.count > b.count : a.unit < b.unit;
  });
}

}  // namespace

// Walks character by character and stops at the first failed decode; empty text is well-formed.
bool is_well_formed_utf8(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = decode_utf8(bytes, i, text.size());
    if (d.code_point == kNotUtf8) return false;
    i += d.length;
  }
  return true;
}

ByteUnits ByteUnits::build(std::span<const std::string_view> patterns) {
  std::array<std::uint64_t, 256> counts{};
  for (const std::string_view pattern : patterns) {
    for (const char ch : pattern) ++counts[static_cast<std::uint8_t>(ch)];
  }
  std::vector<Counted> used;
  for (std::uint32_t b = 0; b < 256; ++b) {
    if (counts[b] != 0) used.push_back({counts[b], b});
  }
  rank(used);
  ByteUnits units;
  // Patterns "ab" and "b" count b twice and a once, so b gets code 1 and a gets code 2.
  for (const Counted& u : used) units.codes_[u.unit] = ++units.count_;
  return units;
}

Utf8Units Utf8Units::build(std::span<const std::string_view> patterns) {
  // Counts first, on pages made as code points turn up; then the same pages take the codes.
  std::vector<std::uint16_t> page_of(kPages, 0);
  std::vector<std::uint64_t> counts(256);  // page 0 stays unused
  for (const std::string_view pattern : patterns) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pattern.data());
    for (std::size_t i = 0; i < pattern.size();) {
      const Decoded d = decode_utf8(bytes, i, pattern.size());
      i += d.length;
      // Relies on well-formed input: kNotUtf8 >> 8 would index far past kPages.
      std::uint16_t& page = page_of[d.code_point >> 8];
      if (page == 0) {
        // The first page made is number 1, so U+00E9 as the first character is counted at 256 +
        // 0xE9 = 489.
        page = static_cast<std::uint16_t>(counts.size() >> 8);
        counts.resize(counts.size() + 256);
      }
      ++counts[(std::size_t{page} << 8) | (d.code_point & 0xFF)];
    }
  }
  std::vector<Counted> used;
  for (std::uint32_t p = 0; p < kPages; ++p) {
    if (page_of[p] == 0) continue;
    for (std::uint32_t low = 0; low < 256; ++low) {
      const std::uint64_t count = counts[(std::size_t{page_of[p]} << 8) | low];
      if (count != 0) used.push_back({count, (p << 8) | low});
    }
  }
  rank(used);

  Utf8Units units;
  units.pages_.assign(counts.size(), 0);
  // Swapping with an empty vector frees the counts here, whereas clear() would keep their memory.
  std::vector<std::uint64_t>().swap(counts);
  for (const Counted& u : used) {
    const std::uint32_t code = ++units.count_;
    if (u.unit < 0x80) {
      // read() answers ASCII from this table without looking at pages_, where those slots stay 0.
      units.ascii_[u.unit] = code;
    } else {
      units.pages_[(std::size_t{page_of[u.unit >> 8]} << 8) | (u.unit & 0xFF)] = code;
    }
  }
  units.page_of_ = std::move(page_of);
  return units;
}

}  // namespace tovra::matcher
