// The machine's memory latency: a chase of dependent loads through a random cycle over a
// buffer far larger than the caches, with 4 KiB pages and with huge pages advised (as the
// matcher's tables are). Prints nanoseconds a load for each.
//
//     g++ -O2 -o memory_latency bench/memory_latency.cpp && ./memory_latency [MiB]
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace {

double chase_ns(std::size_t bytes, bool huge) {
  const std::size_t slots = bytes / 64;  // one pointer a cache line
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) std::exit(1);
  madvise(mem, bytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
  auto* lines = static_cast<std::uint64_t*>(mem);
  std::vector<std::uint32_t> order(slots);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin() + 1, order.end(), std::mt19937_64(42));
  for (std::size_t i = 0; i < slots; ++i) lines[order[i] * 8] = order[(i + 1) % slots] * 8;
  const std::size_t steps = 20'000'000;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < steps / 10; ++i) at = lines[at];  // warm the page tables
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < steps; ++i) at = lines[at];
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  if (at == 1) std::puts("");  // keeps the chase
  munmap(mem, bytes);
  return took.count() / steps;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  std::printf("buffer %zu MiB: %.1f ns a load (4 KiB pages), %.1f ns a load (huge pages advised)\n", mib,
              chase_ns(mib << 20, false), chase_ns(mib << 20, true));
}
