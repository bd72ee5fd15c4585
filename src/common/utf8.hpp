// UTF-8 helpers.
#pragma once

#include <string>
#include <string_view>

namespace tovra {

// bytes with each maximal invalid subpart replaced by U+FFFD (the Unicode Standard's
// substitution practice, as Python's "replace" error handler does).
[[nodiscard]] std::string utf8_with_replacement(std::string_view bytes);

}  // namespace tovra
