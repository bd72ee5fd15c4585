#include "snapshot/bulk_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace tovra::snapshot {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
constexpr std::size_t kBulkThreshold = 8u << 20;

}  // namespace

void reserve_bulk(std::string& buffer, std::size_t capacity) {
  if (capacity <= buffer.capacity()) return;
  buffer.reserve(capacity);
  if (capacity < kBulkThreshold) return;
  // Only whole huge pages inside the buffer; the pages not yet touched get them.
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // advice only
#endif
}

}  // namespace tovra::snapshot
