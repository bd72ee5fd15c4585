/*
 * Pins down which characters trim_white_space strips from the ends of a string and which it must
 * keep.
 */
#include "engine/text_rules.hpp"

#include <gtest/gtest.h>

namespace tovra::engine {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  ab c \n"), "ab c");
  EXPECT_EQ(trim_white_space("\u3000\u00a0x\u2028\u205f"), "x");
  EXPECT_EQ(trim_white_space("\t\v\f\r\u0085\u1680\u2000\u200a\u2029\u202f"), "");
  EXPECT_EQ(trim_white_space(""), "");
  EXPECT_EQ(trim_white_space("a \u3000 b"), "a \u3000 b");
}

// Neither character has the Unicode White_Space property, so trimming stops at them.
TEST(TrimWhiteSpace, KeepsZeroWidthSpaceAndByteOrderMark) {
  EXPECT_EQ(trim_white_space("\u200bx\u200b"), "\u200bx\u200b");
  // The outer marks also shield the spaces next to x.
  EXPECT_EQ(trim_white_space("\ufeff x \ufeff"), "\ufeff x \ufeff");
  EXPECT_EQ(trim_white_space(" 甲乙 "), "甲乙");
}

}  // namespace
}  // namespace tovra::engine
