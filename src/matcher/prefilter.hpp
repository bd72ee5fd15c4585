// Skipping ahead to bytes where some pattern can begin: a search at the root state has
// nothing to do elsewhere. One to three start bytes are found 16 at a time; more through
// a 256-entry table (for forms whose root step costs more than a table test); when most
// bytes can start a pattern there is nothing to skip.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovra::matcher {

class Prefilter {
 public:
  Prefilter() = default;
  enum class Use : unsigned char { kFewOrTable, kFewOnly };
  explicit Prefilter(const std::array<bool, 256>& start_bytes, Use use = Use::kFewOrTable);

  // False when skipping gains nothing; skip() then returns pos.
  [[nodiscard]] bool active() const noexcept { return kind_ != Kind::kNone; }

  // The first position >= pos (up to n) whose byte can begin a pattern.
  [[nodiscard]] std::size_t skip(const std::uint8_t* haystack, std::size_t pos, std::size_t n) const noexcept {
    switch (kind_) {
      case Kind::kNone:
        return pos;
      case Kind::kTable:
        while (pos < n && !table_[haystack[pos]]) ++pos;
        return pos;
      default:
        return skip_few(haystack, pos, n);
    }
  }

 private:
  enum class Kind : unsigned char { kNone, kFew, kTable };

  [[nodiscard]] std::size_t skip_few(const std::uint8_t* haystack, std::size_t pos, std::size_t n) const noexcept;

  Kind kind_ = Kind::kNone;
  unsigned few_count_ = 0;
  std::array<std::uint8_t, 3> few_{};
  std::array<bool, 256> table_{};
};

}  // namespace tovra::matcher
