/*
 * Compares a number with its build limit and returns either nothing or a value error that names
 * both. The checks keep no state and stop nothing themselves, so a caller has to test each result
 * before it goes on.
 */
#include "matcher/limits.hpp"

#include <string>

namespace tovra::matcher {

std::optional<Error> check_pattern_id(std::uint64_t id, const Limits& limits) {
  // The limit itself is allowed: with a max of 10, id 10 passes and id 11 fails.
  if (id <= limits.max_pattern_id) return std::nullopt;
  return Error::value_error("pattern identifier overflow: failed to create pattern ID from " + std::to_string(id) +
                            ", which exceeds the max of " + std::to_string(limits.max_pattern_id));
}

std::optional<Error> check_pattern_length(std::uint64_t id, std::uint64_t length, const Limits& limits) {
  // The length alone decides; id just labels the message.
  if (length <= limits.max_pattern_length) return std::nullopt;
  return Error::value_error("pattern " + std::to_string(id) + " with length " + std::to_string(length) +
                            " exceeds the maximum pattern length of " + std::to_string(limits.max_pattern_length));
}

std::optional<Error> check_state_id(std::uint64_t id, const Limits& limits) {
  if (id <= limits.max_state_id) return std::nullopt;
  return Error::value_error("state identifier overflow: failed to create state ID from " + std::to_string(id) +
                            ", which exceeds the max of " + std::to_string(limits.max_state_id));
}

}  // namespace tovra::matcher
