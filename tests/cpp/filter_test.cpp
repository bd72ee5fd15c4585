/*
 * Tests how filter keys are parsed and how FilterQuery narrows its candidates. Queries go through
 * run, which applies the conditions in turn and returns the ids that remain. A hand-made index of
 * three records pins down the edge cases, and a random test compares 1000 queries over 3000
 * records with plain set algebra.
 */
#include "engine/filter.hpp"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovra::engine {
namespace {

TEST(ParseFilterKey, SuffixRule) {
  struct Case {
    const char* key;
    bool negated;
    const char* field;
  };
  // The suffix is taken off repeatedly, and doing so twice still means negated, not a double
  // negation. It must stand at the end in lower case; "x___not" loses five characters and leaves
  // "x_".
  const Case cases[] = {
      {"market", false, "market"},   {"market__not", true, "market"}, {"a__not__not", true, "a"},
      {"__not", true, ""},           {"__not__not", true, ""},        {"a__no", false, "a__no"},
      {"_not", false, "_not"},       {"", false, ""},                 {"a__not_", false, "a__not_"},
      {"a__NOT", false, "a__NOT"},   {"x___not", true, "x_"},
  };
  for (const Case& c : cases) {
    const FilterKey key = parse_filter_key(c.key);
    EXPECT_EQ(key.negated, c.negated) << c.key;
    EXPECT_EQ(key.field, c.field) << c.key;
  }
}

std::vector<std::uint32_t> run(const MetadataCore& core,
                               const std::vector<std::pair<std::string, std::vector<std::string>>>& conditions) {
  FilterQuery query(core);
  for (const auto& [key, values] : conditions) {
    query.apply(parse_filter_key(key), values);
    // Conditions only narrow the candidates, so an empty set cannot fill again.
    if (query.empty()) break;
  }
  return query.candidates().to_vector();
}

TEST(FilterQuery, SmallEngine) {
  MetadataCore core;
  const auto add = [&](std::string_view code, std::string_view market) {
    const std::uint32_t id = core.push_record(code, "", "", JsonValue());
    core.inverted_index.index_field_value("code", code, id);
    core.inverted_index.index_field_value("market", market, id);
    // This value creates the field but gives it no key.
    core.inverted_index.index_field_value("blank", " | ", id);
  };
  add("601.SH", "SH");
  add("000001.SZ", "SZ|SH");
  add("AAPL", "US");
  using V = std::vector<std::uint32_t>;
  EXPECT_EQ(run(core, {}), (V{0, 1, 2}));
  EXPECT_EQ(run(core, {{"market", {"SH"}}}), (V{0, 1}));
  // Values within one condition are alternatives: "US" finds 2, "SZ" finds 1, and the unknown
  // value adds nothing.
  EXPECT_EQ(run(core, {{"market", {"US", "SZ", "nope"}}}), (V{1, 2}));
  EXPECT_EQ(run(core, {{"market__not", {"SH"}}}), (V{2}));
  EXPECT_EQ(run(core, {{"market", {"SH"}}, {"market__not", {"SH"}}}), V{});
  // A wanted value is not split at the bar, and indexing stored "SH" and "SZ" as separate keys.
  EXPECT_EQ(run(core, {{"market", {"SH|SZ"}}}), V{});
  EXPECT_EQ(run(core, {{"market", {"sh"}}}), V{});
  // With no values nothing matches, so the plain form keeps no record and the negated form keeps
  // all of them.
  EXPECT_EQ(run(core, {{"market", {}}}), V{});
  EXPECT_EQ(run(core, {{"market__not", {}}}), (V{0, 1, 2}));
  EXPECT_EQ(run(core, {{"code", {"601"}}}), V{0});
  EXPECT_EQ(run(core, {{"nofield", {"x"}}}), V{});
  EXPECT_EQ(run(core, {{"nofield__not", {"x"}}}), (V{0, 1, 2}));
  EXPECT_EQ(run(core, {{"blank", {" | ", ""}}}), V{});
  EXPECT_EQ(run(core, {{"blank__not", {"|"}}}), (V{0, 1, 2}));
  // The first condition leaves 0 and 1, the second allows 1 and 2.
  EXPECT_EQ(run(core, {{"code__not", {"AAPL"}}, {"market", {"SZ", "US"}}}), V{1});
}

TEST(FilterQuery, EmptyEngine) {
  MetadataCore core;
  FilterQuery query(core);
  EXPECT_TRUE(query.empty());
  // A negated condition must not bring in candidates that were not there.
  query.apply(parse_filter_key("x__not"), std::vector<std::string>{"y"});
  EXPECT_TRUE(query.empty());
}

// Records with plain values (keys equal values), checked against set algebra.
TEST(FilterQuery, RandomQueriesMatchSetAlgebra) {
  std::mt19937 rng(11);
  // The empty field is queried but not indexed, which covers unknown fields; negated, its key is
  // just "__not".
  const std::vector<std::string> fields = {"f0", "f1", "f2", ""};
  const std::vector<std::string> values = {"a", "b", "c", "d", "e", "zz"};
  MetadataCore core;
  std::vector<std::map<std::string, std::set<std::string>>> carried;
  const std::uint32_t records = 3000;
  for (std::uint32_t id = 0; id < records; ++id) {
    // carried is indexed by doc id, so ids must count up from 0.
    ASSERT_EQ(core.push_record("c" + std::to_string(id), "", "", JsonValue()), id);
    auto& mine = carried.emplace_back();
    for (std::size_t f = 0; f < fields.size() - 1; ++f) {  // the empty field stays unindexed
      // Skewed so that some keys are rare (inline singles) and some common.
      for (std::size_t k = rng() % 3; k > 0; --k) {
        // About 2% of the draws give "zz", some 67% "a", and about 8% each of the other four.
        const std::string& value = rng() % 50 == 0 ? values[5] : values[rng() % 5 > 1 ? 0 : rng() % 5];
        core.inverted_index.index_field_value(fields[f], value, id);
        mine[fields[f]].insert(value);
      }
    }
  }
  for (int round = 0; round < 1000; ++round) {
    std::vector<std::pair<std::string, std::vector<std::string>>> conditions;
    std::set<std::uint32_t> expected;
    for (std::uint32_t id = 0; id < records; ++id) expected.insert(id);
    for (std::size_t c = rng() % 4; c > 0; --c) {
      const std::string& field = fields[rng() % fields.size()];
      const bool negated = rng() % 3 == 0;
      std::vector<std::string> wanted;
      for (std::size_t k = rng() % 4; k > 0; --k) wanted.push_back(rng() % 8 == 0 ? "none" : values[rng() % 6]);
      conditions.emplace_back(negated ? field + "__not" : field, wanted);
      // A plain condition drops records without a match, a negated one drops those with a match.
      // An empty wanted list leaves any false, in line with the small test above.
      std::erase_if(expected, [&](std::uint32_t id) {
        const auto it = carried[id].find(field);
        bool any = false;
        for (const std::string& w : wanted) any = any || (it != carried[id].end() && it->second.contains(w));
        return negated == any;
      });
    }
    ASSERT_EQ(run(core, conditions), std::vector<std::uint32_t>(expected.begin(), expected.end())) << round;
  }
}

}  // namespace
}  // namespace tovra::engine
