#include "matcher/free_slots.hpp"

#include <algorithm>

namespace tovra::matcher {

namespace {

constexpr int kCandidates = 32;           // bases tried before going past the taken slots
constexpr std::uint32_t kScanWords = 64;  // bitmap words scanned for them (4096 slots)

}  // namespace

FreeSlots::FreeSlots() : taken_(1, 0b11) {}

void FreeSlots::take(std::uint32_t slot) {
  if (slot >= high_) {
    high_ = slot + 1;
    if ((high_ >> 6) >= taken_.size()) taken_.resize((high_ >> 6) + 1, 0);
  }
  taken_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
  if (slot == front_) {
    std::uint32_t unlimited = kExhausted;
    front_ = next_free(front_, unlimited);
  }
}

std::uint32_t FreeSlots::next_free(std::uint32_t x, std::uint32_t& budget) const noexcept {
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

std::optional<std::uint32_t> FreeSlots::find_base(std::span<const std::uint32_t> codes,
                                                  std::uint64_t cap) const noexcept {
  const std::uint32_t first = codes.front();
  const std::uint32_t span = codes.back() - first;
  const auto fits = [&](std::uint32_t slot) {  // the first child at slot
    if (std::uint64_t{slot} + span >= cap) return false;
    const std::uint32_t base = slot - first;
    return std::all_of(codes.begin() + 1, codes.end(), [&](std::uint32_t c) { return is_free(base + c); });
  };
  std::uint32_t budget = kScanWords;
  // base >= 1: a base of 0 marks a leaf.
  std::uint32_t slot = next_free(std::max(front_, first + 1), budget);
  for (int tries = 0; slot != kExhausted && slot < high_ && tries < kCandidates; ++tries) {
    if (fits(slot)) return slot - first;
    slot = next_free(slot + 1, budget);
  }
  // Past the highest taken slot every child fits.
  if (slot == kExhausted || slot < high_) slot = std::max(high_, first + 1);
  if (!fits(slot)) return std::nullopt;
  return slot - first;
}

}  // namespace tovra::matcher
