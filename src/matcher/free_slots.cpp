#include "matcher/free_slots.hpp"

#include <algorithm>
#include <bit>

namespace tovra::matcher {

namespace {

// Work for one state's base, in slot tests and bitmap words: a fixed part and a part a
// child, so a build does at most a fixed amount of work a state. Children spread over
// many codes need many candidates in a well-filled array; the gaps they leave are filled
// by the states with one child, which fit any free slot.
constexpr std::uint64_t kWorkFixed = 256;
constexpr std::uint64_t kWorkPerChild = 256;

}  // namespace

FreeSlots::FreeSlots() : taken_(1, 0b11) {}

void FreeSlots::take(std::uint32_t slot) {
  if (slot >= high_) {
    high_ = slot + 1;
    if ((high_ >> 6) >= taken_.size()) taken_.resize((high_ >> 6) + 1, 0);
  }
  taken_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
  if (slot == front_) {
    std::uint64_t unlimited = ~std::uint64_t{0};
    front_ = next_free(front_, unlimited);
  }
}

std::uint32_t FreeSlots::next_free(std::uint32_t x, std::uint64_t& budget) const noexcept {
  if (x >= high_) return x;
  std::size_t word = x >> 6;
  std::uint64_t free = ~taken_[word] & (~std::uint64_t{0} << (x & 63));
  while (free == 0) {
    if (budget == 0) return kExhausted;
    --budget;
    if ((++word << 6) >= high_) return static_cast<std::uint32_t>(word << 6);
    free = ~taken_[word];
  }
  return static_cast<std::uint32_t>((word << 6) + static_cast<std::size_t>(__builtin_ctzll(free)));
}

std::optional<std::uint32_t> FreeSlots::find_base(std::span<const std::uint32_t> codes, std::uint64_t cap) noexcept {
  const std::uint32_t first = codes.front();
  const std::uint32_t span = codes.back() - first;
  std::uint64_t budget = kWorkFixed + kWorkPerChild * codes.size();
  const auto fits = [&](std::uint32_t slot) {  // the first child at slot
    if (std::uint64_t{slot} + span >= cap) return false;
    const std::uint32_t base = slot - first;
    for (std::size_t i = 1; i < codes.size(); ++i) {
      if (budget != 0) --budget;
      if (!is_free(base + codes[i])) return false;
    }
    return true;
  };
  // Below where the last state of about as many children went, such states found no room.
  std::uint32_t& start = starts_[std::bit_width(codes.size())];
  // base >= 1: a base of 0 marks a leaf.
  std::uint32_t slot = next_free(std::max({front_, first + 1, start}), budget);
  while (slot != kExhausted && slot < high_ && budget != 0) {
    if (fits(slot)) {
      start = slot;
      return slot - first;
    }
    slot = next_free(slot + 1, budget);
  }
  // Past the highest taken slot every child fits.
  if (slot == kExhausted || slot < high_) slot = std::max(high_, first + 1);
  if (!fits(slot)) return std::nullopt;
  start = slot;
  return slot - first;
}

}  // namespace tovra::matcher
