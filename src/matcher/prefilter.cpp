/*
 * Decides once how a search may skip to a possible pattern start, and holds the vectorized skip
 * for up to three start bytes. The constructor counts the start bytes and fixes the kind, and
 * skip() dispatches on it at each call. table_ is filled whatever the kind, because the tail loop
 * of skip_few reads it too.
 */
#include "matcher/prefilter.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovra::matcher {

namespace {

// Above this many start bytes the table loop costs about what a root step costs.
constexpr unsigned kMaxTableStartBytes = 96;

}  // namespace

Prefilter::Prefilter(const std::array<bool, 256>& start_bytes, Use use) : table_(start_bytes) {
  unsigned count = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (!start_bytes[b]) continue;
    if (count < few_.size()) few_[count] = static_cast<std::uint8_t>(b);
    ++count;
  }
  // With kFewOnly a fourth start byte already turns skipping off; with kFewOrTable it is the 97th.
  if (count == 0 || count > (use == Use::kFewOnly ? few_.size() : kMaxTableStartBytes)) {
    kind_ = Kind::kNone;
  } else if (count <= few_.size()) {
    kind_ = Kind::kFew;
    few_count_ = count;
    // With two start bytes, a zero left in the third slot would make the vector loop stop at NUL
    // bytes.
    for (unsigned i = count; i < few_.size(); ++i) few_[i] = few_[0];  // repeats change nothing
  } else {
    kind_ = Kind::kTable;
  }
}

std::size_t Prefilter::skip_few(const std::uint8_t* haystack, std::size_t pos, std::size_t n) const noexcept {
  if (few_count_ == 1) {
    const void* hit = std::memchr(haystack + pos, few_[0], n - pos);
    return hit == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - haystack);
  }
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(static_cast<char>(few_[0]));
  const __m128i b = _mm_set1_epi8(static_cast<char>(few_[1]));
  const __m128i c = _mm_set1_epi8(static_cast<char>(few_[2]));
  while (pos + 16 <= n) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + pos));
    const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b)),
                                    _mm_cmpeq_epi8(chunk, c));
    const int mask = _mm_movemask_epi8(eq);
    // Bit k stands for haystack[pos + k], so the lowest set bit is the earliest hit: mask 0x28
    // returns pos + 3.
    if (mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#endif
  while (pos < n && !table_[haystack[pos]]) ++pos;
  return pos;
}

}  // namespace tovra::matcher
