// Text rules shared by the engine and the Python frame.
#pragma once

#include <string_view>

namespace tovra::engine {

// Removes the characters of the Unicode White_Space property at both ends (U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000);
// U+200B and U+FEFF are not white space. text must be valid UTF-8.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace tovra::engine
