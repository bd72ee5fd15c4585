/*
 * Copies a byte block into storage it owns: on Linux an aligned mapping from exactly 2 MiB up,
 * otherwise, or when mapping fails, the heap. A nonzero mapped_ tells the destructor to unmap that
 * many bytes instead of calling free.
 */
#include "matcher/frozen_array.hpp"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tovra::matcher {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

FrozenBytes::FrozenBytes(const void* data, std::size_t size) : size_(size) {
  if (size == 0) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (size >= kHugePage) {
    // Over-map by one huge page so an aligned start can be chosen; the rest is returned.
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    // For 3 MiB of data, rounded is 4 MiB and 6 MiB are mapped; if raw lies 0.5 MiB past a
    // boundary, lead is 1.5 MiB and the tail given back is 0.5 MiB.
    void* raw = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw != MAP_FAILED) {
      auto* base = static_cast<char*>(raw);
      const auto address = reinterpret_cast<std::uintptr_t>(base);
      const std::size_t lead = (kHugePage - address % kHugePage) % kHugePage;
      if (lead != 0) munmap(base, lead);
      if (kHugePage - lead != 0) munmap(base + lead + rounded, kHugePage - lead);
      data_ = base + lead;
      mapped_ = rounded;
      madvise(data_, rounded, MADV_HUGEPAGE);  // advice only: fine when refused
      // The copy is the first write to these pages, so the advice has to come before it.
      std::memcpy(data_, data, size);
      return;
    }
  }
#endif
  data_ = std::malloc(size);
  if (data_ == nullptr) throw std::bad_alloc();
  std::memcpy(data_, data, size);
}

FrozenBytes::~FrozenBytes() {
  if (data_ == nullptr) return;
#if defined(__linux__)
  if (mapped_ != 0) {
    munmap(data_, mapped_);
    return;
  }
#endif
  std::free(data_);
}

}  // namespace tovra::matcher
