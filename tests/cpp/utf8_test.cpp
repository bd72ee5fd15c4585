// is_valid_utf8 against the definition: a sequence decodes to a scalar value (not a
// surrogate, at most U+10FFFF) that needs exactly that many bytes.
#include "common/utf8.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace tovra {
namespace {

// A slow, direct decoder used as the oracle: it works out each code point and then judges the
// number, with no shortcut for ASCII.
bool valid_by_definition(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // char may be signed, so bytes from 0x80 up would compare as negative without the cast.
    const auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b < 0x80) {
      n = 1, cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, cp = b & 0x07;
    } else {
      // Reached by a continuation byte in lead position (0x80 to 0xBF) and by 0xF8 to 0xFF.
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // For C3 A9: 0x03 << 6 gives 0xC0, and 0x29 makes it 0xE9.
      cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by sequence length. C0 AF decodes to 0x2F, below the 0x80 that two bytes require, so
    // it is overlong.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// About 16.8 million strings, which covers every lead byte but no complete four-byte sequence;
// those are left to the random test below.
TEST(IsValidUtf8, EveryStringOfUpToThreeBytes) {
  std::string s;
  ASSERT_TRUE(is_valid_utf8(s));
  for (int a = 0; a < 256; ++a) {
    s.assign(1, static_cast<char>(a));
    ASSERT_EQ(is_valid_utf8(s), valid_by_definition(s)) << a;
    for (int b = 0; b < 256; ++b) {
      s.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(is_valid_utf8(s), valid_by_definition(s)) << a << " " << b;
      for (int c = 0; c < 256; ++c) {
        s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        ASSERT_EQ(is_valid_utf8(s), valid_by_definition(s)) << a << " " << b << " " << c;
      }
    }
  }
}

TEST(IsValidUtf8, LongerTextsAroundTheAsciiFastPath) {
  // Four-byte leads and stray bytes at every offset of ASCII runs longer than a word.
  std::mt19937 random(5);
  // The first six pieces are valid, the others not: too large, overlong, surrogate, stray and cut
  // off.
  const std::string pieces[] = {"a", "\x7f", "\xc3\xa9", "\xe5\x90\x8d", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
                                "\xf4\x90\x80\x80", "\xf0\x8f\xbf\xbf", "\xed\xa0\x80", "\x80", "\xff", "\xe5\x90"};
  for (int round = 0; round < 200000; ++round) {
    std::string s(random() % 20, 'x');
    // An insertion may land inside an earlier piece and split it, so valid pieces can also yield
    // invalid text.
    for (int n = random() % 4; n > 0; --n) s.insert(random() % (s.size() + 1), pieces[random() % std::size(pieces)]);
    ASSERT_EQ(is_valid_utf8(s), valid_by_definition(s)) << s;
  }
}

// E5 90 is a proper beginning and gives one replacement; in E0 80 the second byte cannot follow
// E0, so each byte gets its own.
TEST(Utf8WithReplacement, EachMaximalInvalidSubpartBecomesOneReplacement) {
  // As Python's bytes.decode("utf-8", "replace") gives them.
  const std::pair<std::string, std::string> cases[] = {
      {"plain é 名 \xf0\x9f\x98\x80", "plain é 名 \xf0\x9f\x98\x80"},
      {"a\xff" "b", "a\uFFFDb"},
      {"\xe5\x90", "\uFFFD"},
      {"\xe5\x90x", "\uFFFDx"},
      {"\xe0\x80", "\uFFFD\uFFFD"},
      {"\xf0\x9f\x98", "\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},
      {"\x80\xbf", "\uFFFD\uFFFD"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_with_replacement(bytes), text) << bytes;
}

}  // namespace
}  // namespace tovra
