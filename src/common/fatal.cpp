/*
 * Writes the fault to standard error and flushes before abort, which need not flush open streams
 * itself.
 */
#include "common/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace tovra {

void fatal_fault(const char* message, std::source_location where) noexcept {
  std::fprintf(stderr, "tovra_runtime: fatal fault: %s\n  at %s:%u in %s\n", message,
               where.file_name(), static_cast<unsigned>(where.line()), where.function_name());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tovra
