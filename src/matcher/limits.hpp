// The limit checks of a build and their messages (numbers in decimal). Each returns the
// error when the limit is exceeded, nothing otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "common/error.hpp"
#include "matcher/automaton.hpp"

namespace tovra::matcher {

// Pattern number `id` would be created (ids count from 0).
[[nodiscard]] std::optional<Error> check_pattern_id(std::uint64_t id, const Limits& limits);

// Pattern `id` is `length` bytes long.
[[nodiscard]] std::optional<Error> check_pattern_length(std::uint64_t id, std::uint64_t length, const Limits& limits);

// Internal id `id` (of a state or a table entry) would be created.
[[nodiscard]] std::optional<Error> check_state_id(std::uint64_t id, const Limits& limits);

}  // namespace tovra::matcher
