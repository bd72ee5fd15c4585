/*
 * Checks how field values are gathered per field name and joined with pipes into one text per
 * field. Values are pushed into a FieldValues, which groups them by name, and join_field_values
 * turns that into a JoinedFields to be searched or iterated. Both containers keep fields in the
 * order they were first added. Empty values are dropped while gathering, but a JoinedFields filled
 * directly keeps them.
 */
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
  // Repeats are judged on whole pushed values, not on the pieces between pipes. Field c gets
  // "x|y", then "x", then "x|y" again; the last is dropped but "x" stays, giving "x|y|x". Field d
  // gets just an empty value, so it does not appear at all.
  const JoinedFields joined = join({{"a", "x"}, {"b", "q"}, {"a", "y"}, {"a", "x"}, {"c", "x|y"}, {"c", "x"},
                                    {"d", ""}, {"c", "x|y"}, {"e", "1"}, {"e", "True"}, {"e", "1"}});
  ASSERT_EQ(joined.size(), 4u);
  EXPECT_EQ(*joined.find("a"), "x|y");
  EXPECT_EQ(*joined.find("b"), "q");
  EXPECT_EQ(*joined.find("c"), "x|y|x");
  EXPECT_EQ(*joined.find("e"), "1|True");
  EXPECT_EQ(joined.find("d"), std::nullopt);
  EXPECT_EQ(join({}).size(), 0u);
}

TEST(FieldValues, EmptyValueAddsNoField) {
  FieldValues values;
  values.push("a", "");
  EXPECT_TRUE(values.entries().empty());
  // An empty name is accepted; only an empty value prevents the entry.
  values.push("", "v");
  ASSERT_EQ(values.entries().size(), 1u);
  EXPECT_EQ(values.entries()[0].name, "");
}

TEST(FieldValues, ManyFieldsKeepOrderAndGrouping) {
  FieldValues values;
  for (int round = 0; round < 3; ++round) {
    // Each round visits all 50 fields before any of them gets its next value, so grouping has to
    // find the field by name and cannot rely on equal names being adjacent.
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
  // A missing field gives nullopt, which differs from a field that is present with an empty text.
  EXPECT_EQ(fields.find("c"), std::nullopt);
}

// Names and values are any bytes, NUL included, and any length (lengths past one byte of
// prefix); iteration gives each field back whole, in the order added.
TEST(JoinedFields, KeepsAnyBytesAndLengths) {
  // The explicit length keeps the NUL inside the name. Cut at the NUL it would be "a", which is
  // why the lookup of "a" further down must find nothing.
  const std::string nul_name("a\0b", 3), long_value(300, 'v'), long_name(20000, 'n');
  JoinedFields fields;
  fields.push_distinct(nul_name, std::string("\0", 1));
  fields.push_distinct(long_name, long_value);
  fields.push_distinct("", "");
  std::vector<std::pair<std::string, std::string>> seen;
  for (const JoinedField field : fields) seen.emplace_back(field.name, field.value);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {nul_name, std::string("\0", 1)}, {long_name, long_value}, {"", ""}}));
  EXPECT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields.find("a"), std::nullopt);
  EXPECT_EQ(*fields.find(long_name), long_value);
  // Replacing keeps the field's place and its neighbours intact, with a longer or shorter value.
  fields.insert_or_assign(nul_name, long_value);
  fields.insert_or_assign(long_name, "w");
  seen.clear();
  for (const JoinedField field : fields) seen.emplace_back(field.name, field.value);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{nul_name, long_value}, {long_name, "w"}, {"", ""}}));
  JoinedFields same;
  same.push_distinct(nul_name, long_value);
  same.push_distinct(long_name, "w");
  // The two differ just by the last field, whose name and value are both empty, so equality must
  // count fields and not only compare their bytes. Once it is added they are equal, although one
  // was built by replacing values.
  EXPECT_NE(same, fields);
  same.push_distinct("", "");
  EXPECT_EQ(same, fields);
  EXPECT_TRUE(JoinedFields().empty());
}

TEST(JoinWithPipe, JoinsWithoutEscaping) {
  EXPECT_EQ(join_with_pipe({}), "");
  EXPECT_EQ(join_with_pipe({"a"}), "a");
  // A pipe inside a value is kept as it is and an empty last value leaves a trailing pipe. The
  // join cannot be undone: {"a", "b", "c", ""} would give the same text.
  EXPECT_EQ(join_with_pipe({"a", "b|c", ""}), "a|b|c|");
}

}  // namespace
}  // namespace tovra::engine
