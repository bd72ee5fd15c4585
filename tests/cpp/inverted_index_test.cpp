/*
 * Tests which keys a field value gives and which doc ids each key holds. Values go in through
 * index_field_value and are read back by two helpers that return an empty result for an unknown
 * field or key. The table covers splitting and trimming; the other tests cover id order, separate
 * fields and the storage of long and numerous keys.
 */
#include "engine/inverted_index.hpp"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovra::engine {
namespace {

// The set makes the order of the walk irrelevant. A missing field and a field without keys look
// alike here, so tests that must tell them apart call find_field.
std::set<std::string> keys_of(const InvertedIndex& index, std::string_view field) {
  std::set<std::string> keys;
  if (const ValueMap* map = index.find_field(field)) {
    map->for_each([&](std::string_view key, const DocBitmap&) { keys.insert(std::string(key)); });
  }
  return keys;
}

std::vector<std::uint32_t> ids_of(const InvertedIndex& index, std::string_view field, std::string_view key) {
  const ValueMap* map = index.find_field(field);
  if (map == nullptr) return {};
  const DocBitmap* ids = map->find(key);
  return ids == nullptr ? std::vector<std::uint32_t>{} : ids->to_vector();
}

struct KeyCase {
  const char* value;
  std::set<std::string> keys;
};

TEST(IndexFieldValue, KeysOfEveryRule) {
  // Without a bar or a dot the value is the key as it stands, spaces included. Otherwise the
  // pieces between bars and dots are trimmed, empty ones are dropped, and a dotted part gives a
  // key for each prefix: "a.b.c" gives "a", "a.b" and "a.b.c". A leading dot survives once, so
  // "..x" gives ".x". Trimming covers Unicode spaces such as U+3000.
  const KeyCase cases[] = {
      {"SH", {"SH"}},
      {"A.b", {"A", "A.b"}},
      {"a.b.c", {"a", "a.b", "a.b.c"}},
      {"601.SH", {"601", "601.SH"}},
      {"SH|SZ", {"SH", "SZ"}},
      {" SH | SZ ", {"SH", "SZ"}},
      {"SH||SZ|", {"SH", "SZ"}},
      {" | ", {}},
      {"|", {}},
      {" SH ", {" SH "}},
      {"   ", {"   "}},
      {" a.b ", {"a", "a.b"}},
      {"a . b", {"a", "a.b"}},
      {"a b.c", {"a b", "a b.c"}},
      {"a..b", {"a", "a.b"}},
      {".x", {".x"}},
      {" .x", {".x"}},
      {"..x", {".x"}},
      {".a.b", {".a", ".a.b"}},
      {"x.", {"x"}},
      {".", {}},
      {"..", {}},
      {" . ", {}},
      {"x.y|z", {"x", "x.y", "z"}},
      {"a.b|a", {"a", "a.b"}},
      {"\u3000a\u00a0|\tb.\u2028c ", {"a", "b", "b.c"}},
      {"\u200bx\u200b", {"\u200bx\u200b"}},
  };
  for (const KeyCase& c : cases) {
    InvertedIndex index;
    index.index_field_value("f", c.value, 3);
    EXPECT_EQ(keys_of(index, "f"), c.keys) << "'" << c.value << "'";
    for (const std::string& key : c.keys) EXPECT_EQ(ids_of(index, "f", key), std::vector<std::uint32_t>{3}) << key;
    // A value that gives no key still creates its field; an empty one does not.
    EXPECT_NE(index.find_field("f"), nullptr);
  }
}

TEST(IndexFieldValue, EmptyValueChangesNothing) {
  InvertedIndex index;
  index.index_field_value("f", "", 1);
  EXPECT_EQ(index.find_field("f"), nullptr);
}

TEST(IndexFieldValue, IdsAreASetInAscendingOrder) {
  InvertedIndex index;
  // Ids come out of order and with repeats. Key "a" is shared with the "a.c" values below, so it
  // gathers the ids of both.
  for (std::uint32_t id : {9u, 2u, 70000u, 2u, 5u, 9u}) index.index_field_value("m", "a.b", id);
  index.index_field_value("m", "a.c", 5);
  // The same key twice in one value records the id once.
  index.index_field_value("m", "a.c|a.c", 1);
  EXPECT_EQ(ids_of(index, "m", "a"), (std::vector<std::uint32_t>{1, 2, 5, 9, 70000}));
  EXPECT_EQ(ids_of(index, "m", "a.b"), (std::vector<std::uint32_t>{2, 5, 9, 70000}));
  EXPECT_EQ(ids_of(index, "m", "a.c"), (std::vector<std::uint32_t>{1, 5}));
}

TEST(IndexFieldValue, FieldsAreIndependentAndExact) {
  InvertedIndex index;
  index.index_field_value("market", "SH", 0);
  // The empty string is a field name like others, and differs from " ".
  index.index_field_value("", "x", 1);
  index.index_field_value("region", "CN", 2);
  EXPECT_EQ(ids_of(index, "market", "SH"), std::vector<std::uint32_t>{0});
  EXPECT_EQ(ids_of(index, "region", "SH"), std::vector<std::uint32_t>{});
  EXPECT_EQ(ids_of(index, "", "x"), std::vector<std::uint32_t>{1});
  EXPECT_EQ(keys_of(index, ""), std::set<std::string>{"x"});
  // Lookups are exact: neither case nor surrounding spaces are adjusted.
  EXPECT_EQ(ids_of(index, "market", "sh"), std::vector<std::uint32_t>{});
  EXPECT_EQ(ids_of(index, "market", " SH"), std::vector<std::uint32_t>{});
  EXPECT_EQ(index.find_field("Market"), nullptr);
  EXPECT_EQ(index.find_field(" "), nullptr);
}

TEST(IndexFieldValue, KeysOfEveryLengthSurviveLaterKeys) {
  // Lengths around the stored length's byte boundaries and the chunk sizes, then enough
  // short keys to fill many chunks and grow the table several times.
  const std::size_t lengths[] = {1, 127, 128, 129, 200, 16383, 16384, 40000, 70000};
  InvertedIndex index;
  std::set<std::string> expected;
  std::uint32_t id = 0;
  for (std::size_t length : lengths) {
    // Each length gets its own letter, so the long keys differ in content as well as in size.
    std::string key(length, static_cast<char>('a' + id % 26));
    index.index_field_value("f", key, id++);
    expected.insert(key);
  }
  for (; id < 20000; ++id) {
    // Digits followed by "k" cannot equal one of the single-letter keys above.
    const std::string key = std::to_string(id) + "k";
    index.index_field_value("f", key, id);
    expected.insert(key);
  }
  EXPECT_EQ(keys_of(index, "f"), expected);
  // Counting restarts at 0 so that each length meets the letter and id it was stored with.
  id = 0;
  for (std::size_t length : lengths) {
    EXPECT_EQ(ids_of(index, "f", std::string(length, static_cast<char>('a' + id % 26))), std::vector<std::uint32_t>{id});
    ++id;
  }
  EXPECT_EQ(ids_of(index, "f", "19999k"), std::vector<std::uint32_t>{19999});
  // 127 is the second length, hence letter 'b' and id 1. One character fewer was not stored, so a
  // mere prefix of a key must find nothing.
  EXPECT_EQ(ids_of(index, "f", std::string(127, 'b')), std::vector<std::uint32_t>{1});
  EXPECT_EQ(ids_of(index, "f", std::string(126, 'b')), std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace tovra::engine
