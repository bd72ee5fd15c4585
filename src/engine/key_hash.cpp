#include "engine/key_hash.hpp"

#include <chrono>

#include <sys/random.h>

namespace tovra::engine {

namespace {

std::uint64_t splitmix(std::uint64_t x) noexcept {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
  return x ^ (x >> 31);
}

std::uint64_t system_random_keys() noexcept {
  std::uint64_t keys = 0;
  if (getrandom(&keys, sizeof keys, 0) == static_cast<ssize_t>(sizeof keys)) return keys;
  // No random source (a kernel without getrandom): the clock and an address still differ
  // between processes.
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return splitmix(now ^ reinterpret_cast<std::uintptr_t>(&keys));
}

}  // namespace

std::uint64_t fresh_hash_seed() noexcept {
  thread_local std::uint64_t keys = system_random_keys();
  keys += 0x9E3779B97F4A7C15;  // a step of splitmix's own sequence
  return splitmix(keys);
}

}  // namespace tovra::engine
