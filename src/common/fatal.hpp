// Broken invariants are not errors: they are reported with their source location on
// standard error and the process aborts. No Python exception, nothing saved.
#pragma once

#include <source_location>

namespace tovra {

[[noreturn]] void fatal_fault(const char* message,
                              std::source_location where = std::source_location::current()) noexcept;

// Checks an invariant that no input can break.
#define TOVRA_ASSERT(condition)                                              \
  do {                                                                       \
    if (!(condition)) [[unlikely]] ::tovra::fatal_fault("assertion failed: " #condition); \
  } while (0)

}  // namespace tovra
