// JsonValue objects keep members in key byte order with one member per key; integers are
// held as u64 when not negative.
#include "json/json_value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tovra::json {
namespace {

// Copies the keys out in iteration order without sorting them, so a comparison against this result
// checks the object's order as well as its contents.
std::vector<std::string> keys_of(const JsonObject& object) {
  std::vector<std::string> keys;
  for (const auto& member : object) keys.push_back(member.key);
  return keys;
}

// Uppercase before lowercase, ASCII before multi-byte UTF-8, a prefix before its extensions.
const std::vector<std::string> kSortedKeys = {"", "B", "Ba", "_", "a", "a.b", "ab", "\x7f", "é", "名"};

TEST(JsonObject, InsertKeepsKeyByteOrder) {
  JsonObject object;
  // Walking the list backwards makes each new key smaller than those already held, so it has to
  // land at the front. Plain appending would give the reverse of kSortedKeys. Each value repeats
  // its key, so a lookup that lands on a neighbour shows up as a wrong string.
  for (auto it = kSortedKeys.rbegin(); it != kSortedKeys.rend(); ++it) object.insert_or_assign(*it, JsonValue(*it));
  EXPECT_EQ(keys_of(object), kSortedKeys);
  for (const auto& key : kSortedKeys) {
    ASSERT_NE(object.find(key), nullptr) << key;
    EXPECT_EQ(object.find(key)->as_string(), key);
  }
  // "b" falls between "ab" and "\x7f", inside the range of held keys, so the search has to reject
  // a near neighbour and not just run off an end.
  EXPECT_EQ(object.find("b"), nullptr);
}

TEST(JsonObject, FromMembersSortsByKeyBytes) {
  std::vector<JsonMember> members;
  for (const char* key : {"名", "a", "é", "B", "ab", "", "_", "\x7f", "Ba", "a.b"}) {
    members.push_back({key, JsonValue(true)});
  }
  EXPECT_EQ(keys_of(JsonObject::from_members(std::move(members))), kSortedKeys);
}

TEST(JsonObject, EqualKeyReplacesEarlierMember) {
  JsonObject object;
  object.insert_or_assign("k", JsonValue(std::uint64_t{1}));
  object.insert_or_assign("j", JsonValue("x"));
  // The second "k" changes the value from an integer to a string, so the whole value must be
  // replaced, not only a number updated in place.
  object.insert_or_assign("k", JsonValue("two"));
  EXPECT_EQ(object.size(), 2u);
  EXPECT_EQ(keys_of(object), (std::vector<std::string>{"j", "k"}));
  EXPECT_EQ(object.find("k")->as_string(), "two");
}

TEST(JsonObject, FromMembersLastOfEqualKeysWins) {
  std::vector<JsonMember> members = {
      {"k", JsonValue("first")}, {"a", JsonValue("a1")}, {"k", JsonValue("second")},
      {"a", JsonValue("a2")},    {"k", JsonValue("third")},
  };
  // The equal keys are interleaved as k, a, k, a, k, so they become neighbours only through
  // sorting. Which one counts as last must still follow the input order: "third" for k and "a2"
  // for a.
  const JsonObject object = JsonObject::from_members(std::move(members));
  EXPECT_EQ(keys_of(object), (std::vector<std::string>{"a", "k"}));
  EXPECT_EQ(object.find("a")->as_string(), "a2");
  EXPECT_EQ(object.find("k")->as_string(), "third");
}

TEST(JsonObject, FromMembersAgreesWithAMapOfLastValues) {
  // Sizes on both sides of the small-object sort, keys repeated at random; the oracle is a
  // std::map where each later assignment wins.
  std::mt19937 random(7);
  for (std::size_t size = 0; size <= 40; ++size) {
    for (int round = 0; round < 20; ++round) {
      std::vector<JsonMember> members;
      std::map<std::string, std::uint64_t> expected;
      for (std::size_t i = 0; i < size; ++i) {
        // Ten base keys times four digits give 40 possible keys, so larger sizes are very likely
        // to hold repeats while small ones often have none.
        std::string key = kSortedKeys[random() % kSortedKeys.size()] + std::to_string(random() % 4);
        // The map takes its copy of the key first, because the next line moves the key away. The
        // value is the member's input position, which tells equal keys apart.
        expected[key] = i;
        members.push_back({std::move(key), JsonValue(std::uint64_t{i})});
      }
      const JsonObject object = JsonObject::from_members(std::move(members));
      std::vector<std::pair<std::string, std::uint64_t>> got;
      for (const auto& member : object) got.emplace_back(member.key, member.value.as_u64());
      // std::map orders std::string keys by unsigned byte values, the same order the object
      // promises, so the two sequences can be compared directly.
      ASSERT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>(expected.begin(), expected.end())))
          << size;
    }
  }
}

TEST(JsonObject, EqualityIgnoresInsertionOrder) {
  JsonObject one, two;
  one.insert_or_assign("a", JsonValue(std::uint64_t{1}));
  one.insert_or_assign("b", JsonValue(nullptr));
  two.insert_or_assign("b", JsonValue(nullptr));
  two.insert_or_assign("a", JsonValue(std::uint64_t{1}));
  EXPECT_EQ(one, two);
  // The keys still agree after this replacement, so the inequality has to come from the value of
  // "a".
  two.insert_or_assign("a", JsonValue(std::uint64_t{2}));
  EXPECT_NE(one, two);
}

TEST(JsonValue, FromI64HoldsNonNegativeAsU64) {
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{1}, std::numeric_limits<std::int64_t>::max()}) {
    const JsonValue value = JsonValue::from_i64(i);
    ASSERT_EQ(value.kind(), JsonValue::Kind::kU64) << i;
    EXPECT_EQ(value.as_u64(), static_cast<std::uint64_t>(i));
    EXPECT_EQ(value, JsonValue(static_cast<std::uint64_t>(i)));
  }
}

TEST(JsonValue, FromI64HoldsNegativeAsI64) {
  for (std::int64_t i : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    const JsonValue value = JsonValue::from_i64(i);
    ASSERT_EQ(value.kind(), JsonValue::Kind::kI64) << i;
    EXPECT_EQ(value.as_i64(), i);
  }
  // -1 and the largest u64 share one 64-bit pattern, so equality must take the kind into account
  // and not just the stored bits.
  EXPECT_NE(JsonValue::from_i64(-1), JsonValue(std::numeric_limits<std::uint64_t>::max()));
}

}  // namespace
}  // namespace tovra::json
