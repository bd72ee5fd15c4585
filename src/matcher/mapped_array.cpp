#include "matcher/mapped_array.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tovra::matcher {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller reservations, most of which a build leaves unused, keep 4 KiB pages.
constexpr std::size_t kHugeFrom = 2 * kHugePage;

std::size_t round_up(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

MappedBytes::MappedBytes(std::size_t capacity) {
  if (capacity == 0) return;
#if defined(__linux__)
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (capacity < kHugeFrom) {
    mapped_ = round_up(capacity, page);
    data_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data_ == MAP_FAILED) {
      data_ = nullptr;
      throw std::bad_alloc();
    }
    return;
  }
  // Over-map by one huge page so that an aligned start can be chosen; the rest goes back.
  const std::size_t rounded = round_up(capacity, kHugePage);
  void* raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(raw);
  const std::size_t lead = (kHugePage - reinterpret_cast<std::uintptr_t>(base) % kHugePage) % kHugePage;
  if (lead != 0) munmap(base, lead);
  munmap(base + lead + rounded, kHugePage - lead);
  data_ = base + lead;
  mapped_ = rounded;
#if defined(MADV_HUGEPAGE)
  madvise(data_, rounded, MADV_HUGEPAGE);  // advice only: fine when refused
#endif
#else
  data_ = std::calloc(capacity, 1);
  if (data_ == nullptr) throw std::bad_alloc();
  mapped_ = capacity;
  from_heap_ = true;
#endif
}

void MappedBytes::trim(std::size_t size) noexcept {
  if (from_heap_ || data_ == nullptr) return;
#if defined(__linux__)
  // What is kept of a huge-page mapping stays whole huge pages.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t keep = mapped_ >= kHugeFrom && size >= kHugePage ? round_up(size, kHugePage) : round_up(size, page);
  if (keep >= mapped_) return;
  if (keep == 0) {
    munmap(data_, mapped_);
    data_ = nullptr;
  } else {
    munmap(static_cast<char*>(data_) + keep, mapped_ - keep);
  }
  mapped_ = keep;
#endif
}

MappedBytes::~MappedBytes() {
  if (data_ == nullptr) return;
  if (from_heap_) {
    std::free(data_);
    return;
  }
#if defined(__linux__)
  munmap(data_, mapped_);
#endif
}

}  // namespace tovra::matcher
