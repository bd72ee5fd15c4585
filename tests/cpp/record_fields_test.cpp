#include "engine/record_fields.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovra::engine {
namespace {

JoinedFields join(const std::vector<std::pair<std::string, std::string>>& pushes) {
  FieldValues values;
  for (const auto& [field, value] : pushes) push_field_value(values, field, value);
  return join_field_values(values);
}

TEST(JoinFieldValues, DistinctNonEmptyValuesInFirstPushedOrder) {
  const JoinedFields joined = join({{"a", "x"}, {"b", "q"}, {"a", "y"}, {"a", "x"}, {"c", "x|y"}, {"c", "x"},
                                    {"d", ""}, {"c", "x|y"}, {"e", "1"}, {"e", "True"}, {"e", "1"}});
  ASSERT_EQ(joined.size(), 4u);
  EXPECT_EQ(*joined.find("a"), "x|y");
  EXPECT_EQ(*joined.find("b"), "q");
  EXPECT_EQ(*joined.find("c"), "x|y|x");
  EXPECT_EQ(*joined.find("e"), "1|True");
  EXPECT_EQ(joined.find("d"), nullptr);
  EXPECT_EQ(join({}).size(), 0u);
}

TEST(FieldValues, EmptyValueAddsNoField) {
  FieldValues values;
  values.push("a", "");
  EXPECT_TRUE(values.entries().empty());
  values.push("", "v");
  ASSERT_EQ(values.entries().size(), 1u);
  EXPECT_EQ(values.entries()[0].name, "");
}

TEST(FieldValues, ManyFieldsKeepOrderAndGrouping) {
  FieldValues values;
  for (int round = 0; round < 3; ++round) {
    for (int f = 0; f < 50; ++f) values.push("f" + std::to_string(f), "v" + std::to_string(round));
  }
  ASSERT_EQ(values.entries().size(), 50u);
  for (int f = 0; f < 50; ++f) {
    EXPECT_EQ(values.entries()[f].name, "f" + std::to_string(f));
    EXPECT_EQ(values.entries()[f].values, (std::vector<std::string>{"v0", "v1", "v2"}));
  }
  const JoinedFields joined = join_field_values(values);
  EXPECT_EQ(joined.size(), 50u);
  EXPECT_EQ(*joined.find("f49"), "v0|v1|v2");
}

TEST(JoinedFields, InsertOrAssignReplaces) {
  JoinedFields fields;
  fields.insert_or_assign("a", "1");
  fields.insert_or_assign("b", "2");
  fields.insert_or_assign("a", "3");
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_EQ(*fields.find("a"), "3");
  EXPECT_EQ(fields.find("c"), nullptr);
}

TEST(JoinWithPipe, JoinsWithoutEscaping) {
  EXPECT_EQ(join_with_pipe({}), "");
  EXPECT_EQ(join_with_pipe({"a"}), "a");
  EXPECT_EQ(join_with_pipe({"a", "b|c", ""}), "a|b|c|");
}

}  // namespace
}  // namespace tovra::engine
