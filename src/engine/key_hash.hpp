// The hash of the inverted index's keys.
//
// It reads a text as a stream of 8-byte words, so one pass gives the hashes of all
// prefixes of a text: hashing a prefix finishes a copy of the stream's state with the
// prefix's last (fewer than 8) bytes and its length, which is exactly what hashing that
// prefix on its own does. The k dotted prefixes of one value thus cost one pass over its
// bytes instead of k, and a lookup that hashes a whole key meets the same hash:
//
//   KeyHasher h(seed);  h.prefix_hash("a.b.c", 1) == key_hash(seed, "a")
//                       h.prefix_hash("a.b.c", 5) == key_hash(seed, "a.b.c")
//
// Each map draws its own seed from per-thread random keys (as abseil's and Rust's maps
// do), so which keys collide cannot be chosen from outside; every word is folded in by a
// 64x64 -> 128-bit multiply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tovra::engine {

// A new seed for one map: the thread's random keys (drawn once from the system), stepped.
[[nodiscard]] std::uint64_t fresh_hash_seed() noexcept;

namespace key_hash_detail {

__extension__ typedef unsigned __int128 Wide;  // GCC and Clang; __extension__ quiets -Wpedantic

inline std::uint64_t fold(std::uint64_t a, std::uint64_t b) noexcept {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t load_word(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The n < 8 bytes at p in one word; with n folded in later, no two tails give the same input.
inline std::uint64_t load_tail(const char* p, std::size_t n) noexcept {
  if (n >= 4) {
    std::uint32_t head, tail;  // may overlap
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + n - 4, sizeof tail);
    return static_cast<std::uint64_t>(head) << 32 | tail;
  }
  if (n == 0) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
  return byte(0) << 16 | byte(n >> 1) << 8 | byte(n - 1);
}

inline constexpr std::uint64_t kWordFactor = 0x9E3779B97F4A7C15;
inline constexpr std::uint64_t kTailFactor = 0xD6E8FEB86659FD93;
inline constexpr std::uint64_t kEndFactor = 0xA0761D6478BD642F;

}  // namespace key_hash_detail

class KeyHasher {
 public:
  explicit KeyHasher(std::uint64_t seed) noexcept : state_(seed) {}

  // The hash of text[0, length). Successive calls on one hasher must pass the same text
  // and lengths that never decrease; each byte is read about once over all of them.
  [[nodiscard]] std::uint64_t prefix_hash(std::string_view text, std::size_t length) noexcept {
    using namespace key_hash_detail;
    while (folded_ + 8 <= length) {
      state_ = fold(state_ ^ load_word(text.data() + folded_), kWordFactor);
      folded_ += 8;
    }
    const std::uint64_t tail = load_tail(text.data() + folded_, length - folded_);
    return fold(fold(state_ ^ tail, kTailFactor) ^ length, kEndFactor);
  }

 private:
  std::uint64_t state_;
  std::size_t folded_ = 0;  // bytes folded into state_, a multiple of 8
};

[[nodiscard]] inline std::uint64_t key_hash(std::uint64_t seed, std::string_view text) noexcept {
  return KeyHasher(seed).prefix_hash(text, text.size());
}

}  // namespace tovra::engine
