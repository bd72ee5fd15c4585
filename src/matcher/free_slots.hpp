// Which slots of a double array are taken, and where a state's children fit: a base b
// with b + code free for every child code (first fit from the lowest free slot).
//
// The search for a base is bounded (slot tests and bitmap words, a fixed number a child),
// so a build costs at most a fixed amount a state; when no candidate fits in time, the
// children go past the highest taken slot, where everything is free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovra::matcher {

class FreeSlots {
 public:
  // Slots 0 and 1 (the dead state and the root) are taken from the start.
  FreeSlots();

  [[nodiscard]] bool is_free(std::uint32_t slot) const noexcept {
    return slot >= high_ || ((taken_[slot >> 6] >> (slot & 63)) & 1) == 0;
  }
  void take(std::uint32_t slot);
  // One past the highest taken slot.
  [[nodiscard]] std::uint32_t high() const noexcept { return high_; }
  // The lowest free slot.
  [[nodiscard]] std::uint32_t front() const noexcept { return front_; }

  // A base b >= 1 for children with these codes (ascending, not empty) such that every
  // b + code is free and below cap; nullopt when only bases reaching cap are left.
  [[nodiscard]] std::optional<std::uint32_t> find_base(std::span<const std::uint32_t> codes, std::uint64_t cap) noexcept;

 private:
  static constexpr std::uint32_t kExhausted = 0xFFFFFFFF;
  // The first free slot >= x, or kExhausted once more than budget words were scanned.
  [[nodiscard]] std::uint32_t next_free(std::uint32_t x, std::uint64_t& budget) const noexcept;

  std::vector<std::uint64_t> taken_;  // a bit a slot, up to high_
  std::uint32_t high_ = 2;
  std::uint32_t front_ = 2;
  std::array<std::uint32_t, 34> starts_{};  // by the bit width of the number of children
};

}  // namespace tovra::matcher
