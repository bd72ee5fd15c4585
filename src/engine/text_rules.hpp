// Text rules shared by the engine and the Python frame.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovra::engine {

// Removes the characters of the Unicode White_Space property at both ends (U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000);
// U+200B and U+FEFF are not white space. text must be valid UTF-8.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// Calls f(piece) for each piece of text between separators, empty pieces included: k
// separators give k + 1 pieces ("a||b" gives "a", "", "b").
template <class F>
void for_each_piece(std::string_view text, char separator, F&& f) {
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    f(text.substr(start, end - start));  // npos - start runs to the end
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace tovra::engine
