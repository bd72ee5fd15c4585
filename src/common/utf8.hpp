// UTF-8 helpers.
#pragma once

#include <string>
#include <string_view>

namespace tovra {

// bytes with each maximal invalid subpart replaced by U+FFFD (the Unicode Standard's
// substitution practice, as Python's "replace" error handler does).
[[nodiscard]] std::string utf8_with_replacement(std::string_view bytes);

// Whether bytes are well-formed UTF-8: no overlong form, no encoded surrogate, nothing
// beyond U+10FFFF, no cut sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace tovra
