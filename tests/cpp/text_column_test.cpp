#include "engine/text_column.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tovra::engine {
namespace {

// Texts of every length from empty on, NUL bytes included, read back whole and in place
// after many appends have grown the buffer; checked against a plain vector of strings.
TEST(TextColumn, ReadsBackEveryTextAfterGrowth) {
  std::mt19937 rng(5);
  TextColumn column;
  EXPECT_EQ(column.memory_usage(), 0u);
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i) {
    std::string text(rng() % 40, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 4 == 0 ? 0 : 'a' + rng() % 26);
    const std::size_t index = i % 3 == 0 ? column.append_written([&](std::string& out) { out += text; })
                                         : column.append(text);
    EXPECT_EQ(index, expected.size());
    expected.push_back(std::move(text));
  }
  ASSERT_EQ(column.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(column[i], expected[i]) << i;
  EXPECT_GT(column.memory_usage(), 0u);
}

}  // namespace
}  // namespace tovra::engine
