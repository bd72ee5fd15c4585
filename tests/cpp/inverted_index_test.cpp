/*
 * Tests how an inverted index cuts a field value into keys and files document ids under them, and
 * the hash used for keys. A "|" separates alternatives, and a dotted alternative yields one key
 * for each growing prefix; lookups then match a key exactly. The tests write through
 * index_field_value and read back through keys_of and ids_of, which go by find_field. Larger
 * inputs are compared with naive_keys, a plain model of the same rules, and the hash tests require
 * that a prefix hash equals the hash of that prefix taken alone.
 */
#include "engine/inverted_index.hpp"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/key_hash.hpp"
#include "engine/text_rules.hpp"

#include <gtest/gtest.h>

namespace tovra::engine {
namespace {

// Gives an empty set both for a missing field and for a field without keys, so tests that care
// about the difference ask find_field themselves. The set also hides a key that is visited twice.
std::set<std::string> keys_of(const InvertedIndex& index, std::string_view field) {
  std::set<std::string> keys;
  if (const ValueMap* map = index.find_field(field)) {
    map->for_each([&](std::string_view key, const DocBitmap&) { keys.insert(std::string(key)); });
  }
  return keys;
}

// A missing field and a missing key both give an empty vector. The ids keep the order of the
// bitmap, so comparing with a sorted vector checks the order as well.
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
  // White space around an undotted value stays unless a "|" is present: " SH " is kept whole, " SH
  // | SZ " is trimmed. Dotted pieces are trimmed in either case. Empty pieces give no key, but a
  // leading one still leaves a dot, so "..x" gives ".x".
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
    // A fresh index for each case keeps keys of earlier cases out of the comparison.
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
  // Ids come unsorted and repeated, and 70000 does not fit in 16 bits. Each call files its id
  // under both "a" and "a.b".
  for (std::uint32_t id : {9u, 2u, 70000u, 2u, 5u, 9u}) index.index_field_value("m", "a.b", id);
  index.index_field_value("m", "a.c", 5);
  // Repeats a key within one value, with an id below those already stored. "a" ends up with the
  // union of the ids from "a.b" and "a.c".
  index.index_field_value("m", "a.c|a.c", 1);
  EXPECT_EQ(ids_of(index, "m", "a"), (std::vector<std::uint32_t>{1, 2, 5, 9, 70000}));
  EXPECT_EQ(ids_of(index, "m", "a.b"), (std::vector<std::uint32_t>{2, 5, 9, 70000}));
  EXPECT_EQ(ids_of(index, "m", "a.c"), (std::vector<std::uint32_t>{1, 5}));
}

TEST(IndexFieldValue, FieldsAreIndependentAndExact) {
  InvertedIndex index;
  index.index_field_value("market", "SH", 0);
  // The empty string is a usable field name, distinct from " ", which is looked up below and not
  // found.
  index.index_field_value("", "x", 1);
  index.index_field_value("region", "CN", 2);
  EXPECT_EQ(ids_of(index, "market", "SH"), std::vector<std::uint32_t>{0});
  EXPECT_EQ(ids_of(index, "region", "SH"), std::vector<std::uint32_t>{});
  EXPECT_EQ(ids_of(index, "", "x"), std::vector<std::uint32_t>{1});
  EXPECT_EQ(keys_of(index, ""), std::set<std::string>{"x"});
  // Lookup neither folds case nor trims, so "sh" and " SH" miss the stored "SH".
  EXPECT_EQ(ids_of(index, "market", "sh"), std::vector<std::uint32_t>{});
  EXPECT_EQ(ids_of(index, "market", " SH"), std::vector<std::uint32_t>{});
  EXPECT_EQ(index.find_field("Market"), nullptr);
  EXPECT_EQ(index.find_field(" "), nullptr);
}

TEST(IndexFieldValue, KeysOfEveryLengthSurviveLaterKeys) {
  // Lengths around the stored length's byte boundaries and the chunk sizes, then enough
  // short keys to fill many chunks and grow the table several times.
  const std::size_t lengths[] = {1, 127, 128, 129, 200, 16383, 16384, 40000, 70000, 63, 64, 65, 8191, 8192};
  InvertedIndex index;
  std::set<std::string> expected;
  std::uint32_t id = 0;
  for (std::size_t length : lengths) {
    // Ids 0 to 13 give the letters a to n, so the second key, of length 127, is made of 'b' and
    // has id 1.
    std::string key(length, static_cast<char>('a' + id % 26));
    index.index_field_value("f", key, id++);
    expected.insert(key);
  }
  for (; id < 20000; ++id) {
    const std::string key = std::to_string(id) + "k";
    index.index_field_value("f", key, id);
    expected.insert(key);
  }
  EXPECT_EQ(keys_of(index, "f"), expected);
  id = 0;
  // Rebuilds the long keys from the same id sequence, so the lengths must be walked in the order
  // in which they were inserted.
  for (std::size_t length : lengths) {
    EXPECT_EQ(ids_of(index, "f", std::string(length, static_cast<char>('a' + id % 26))), std::vector<std::uint32_t>{id});
    ++id;
  }
  EXPECT_EQ(ids_of(index, "f", "19999k"), std::vector<std::uint32_t>{19999});
  EXPECT_EQ(ids_of(index, "f", std::string(127, 'b')), std::vector<std::uint32_t>{1});
  // One byte shorter than a stored key: a matching start must not count as a match.
  EXPECT_EQ(ids_of(index, "f", std::string(126, 'b')), std::vector<std::uint32_t>{});
}

// The index keys of a value by the rules read literally, each prefix built as a copy.
std::vector<std::string> naive_keys(std::string_view value) {
  std::vector<std::string> keys;
  // Decided on the whole value, since the presence of a "|" anywhere turns on trimming for each
  // alternative.
  const bool split = value.find('|') != std::string_view::npos;
  for_each_piece(value, '|', [&](std::string_view part) {
    if (split) part = trim_white_space(part);
    if (part.empty()) return;
    if (part.find('.') == std::string_view::npos) {
      keys.emplace_back(part);
      return;
    }
    std::string prefix;
    // Counts empty pieces too, and the dot depends on this count, not on whether prefix is empty.
    // For ".x" the empty piece raises it to 1, so "x" is added as ".x"; for "a..b" the skipped
    // middle piece leaves a single dot, "a.b".
    std::size_t number = 0;
    for_each_piece(part, '.', [&](std::string_view piece) {
      piece = trim_white_space(piece);
      if (!piece.empty()) {
        if (number != 0) prefix += '.';
        prefix += piece;
        keys.push_back(prefix);
      }
      ++number;
    });
  });
  return keys;
}

TEST(IndexFieldValue, DottedPrefixesSharingStoredBytesMatchTheLiteralRules) {
  // Pieces past the copied length, so prefixes share bytes: the same value again, values
  // that are prefixes of one another in both orders, values that part after a long common
  // start, and "|" alternatives; then enough keys to grow the table several times over
  // the shared ones (which keep their hash through the growth).
  const std::string a(20, 'a'), b(17, 'b'), c(40, 'c');
  std::vector<std::string> values = {
      a + "." + b + "." + c,
      a + "." + b + "." + c,
      a + "." + b,
      a + "." + b + "." + c + "." + a + "." + b,
      a + " . " + b + "..x",
      "." + a + "." + b,
      a + "." + c + "|" + a + "." + b + ".z|" + c,
      "  " + b + " .  " + a + " . " + c + "  ",
      std::string(".") + std::string(300, '.') + a,
  };
  std::string deep;
  // Every seventh level is a 20-byte piece and the others are one byte, so long and short pieces
  // mix within one chain of prefixes.
  for (int level = 0; level < 300; ++level) deep += (level % 7 == 0 ? a : std::string(1, 'k')) + ".";
  values.push_back(deep);
  // The text has 1417 bytes and is cut at 708, inside a long piece: 147 levels are shared, then 15
  // 'a' and a "y" part from the stored 20 'a'.
  values.push_back(deep.substr(0, deep.size() / 2) + "y");
  // Each of these shares the first level and adds two new keys, 6000 in total.
  for (int i = 0; i < 3000; ++i) values.push_back(a + "." + std::to_string(i) + "." + b);

  InvertedIndex index;
  std::map<std::string, std::set<std::uint32_t>> oracle;
  for (std::uint32_t id = 0; id < values.size(); ++id) {
    // Index 4 reuses id 3, so the prefixes shared by values 3 and 4 receive the same id twice in a
    // row; the oracle's sets absorb such repeats.
    index.index_field_value("f", values[id], id % 5 == 4 ? id - 1 : id);  // some ids twice
    for (const std::string& key : naive_keys(values[id])) oracle[key].insert(id % 5 == 4 ? id - 1 : id);
  }
  std::set<std::string> oracle_keys;
  for (const auto& [key, ids] : oracle) {
    oracle_keys.insert(key);
    EXPECT_EQ(ids_of(index, "f", key), std::vector<std::uint32_t>(ids.begin(), ids.end())) << key;
  }
  // The loop above finds missing keys and wrong ids; this comparison also finds keys that should
  // not exist.
  EXPECT_EQ(keys_of(index, "f"), oracle_keys);
  EXPECT_EQ(ids_of(index, "f", a + "." + b + "."), std::vector<std::uint32_t>{});
  EXPECT_EQ(ids_of(index, "f", a + "." + b.substr(1)), std::vector<std::uint32_t>{});
}

TEST(IndexFieldValue, ADeepValueGivesEachOfItsLevels) {
  std::string value;
  // 64000 bytes with 32000 levels. Level n is the first 2n - 1 bytes, so separate copies of the
  // keys would add up to 32000 squared, about a billion bytes.
  for (int i = 0; i < 32000; ++i) value += "a.";
  InvertedIndex index;
  index.index_field_value("f", value, 7);
  const ValueMap* keys = index.find_field("f");
  // Stops the test here on a null map, which the next line would dereference.
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->size(), 32000u);
  for (std::size_t levels : {1u, 2u, 8u, 9u, 100u, 31999u, 32000u}) {
    EXPECT_EQ(ids_of(index, "f", value.substr(0, 2 * levels - 1)), std::vector<std::uint32_t>{7}) << levels;
  }
  EXPECT_EQ(ids_of(index, "f", value), std::vector<std::uint32_t>{});  // ends with "."
}

TEST(KeyHash, APrefixHashedOnTheWayEqualsThePrefixHashedWhole) {
  std::mt19937_64 random(12);
  for (int round = 0; round < 200; ++round) {
    const std::uint64_t seed = random();
    std::string text(random() % 80, '\0');
    for (char& c : text) c = static_cast<char>(random());
    KeyHasher hasher(seed);
    // One hasher is asked for growing lengths in steps of 1 to 3, starting with the empty prefix,
    // so the calls stop at varied offsets.
    for (std::size_t length = 0; length <= text.size(); length += 1 + random() % 3) {
      ASSERT_EQ(hasher.prefix_hash(text, length), key_hash(seed, std::string_view(text).substr(0, length)));
    }
  }
}

TEST(KeyHash, ShortTextsAndSeedsDoNotCollide) {
  // Every text of up to 2 bytes over a small alphabet with NUL, and tails that differ only
  // in length or in one byte: 64-bit hashes of these few thousand texts must all differ.
  std::vector<std::string> texts = {"", std::string(1, '\0'), std::string(2, '\0'), std::string(8, '\0'),
                                    std::string(9, '\0'), "abcdefg", "abcdefgh", "abcdefgi", "bbcdefgh"};
  // The explicit length is needed because the literal starts with NUL; without it the string would
  // be empty.
  const std::string alphabet("\0a\xff.", 4);
  for (char x : alphabet) {
    texts.emplace_back(1, x);
    for (char y : alphabet) texts.push_back(std::string(1, x) + y);
  }
  for (int i = 0; i < 3000; ++i) texts.push_back("k" + std::to_string(i));
  const std::uint64_t seed = fresh_hash_seed();
  std::unordered_set<std::uint64_t> hashes;
  for (const std::string& text : texts) hashes.insert(key_hash(seed, text));
  // The one-byte and two-byte NUL texts are in the list twice, so the count is taken from a set of
  // distinct texts: 3027 of 3029. That makes about 4.6 million pairs against 2^64 hash values, so
  // a chance collision is negligible for an evenly spread hash.
  EXPECT_EQ(hashes.size(), std::set<std::string>(texts.begin(), texts.end()).size());
  EXPECT_NE(fresh_hash_seed(), seed);
  // The seed must take part in the result, even when it differs by just one.
  EXPECT_NE(key_hash(seed, "SH"), key_hash(seed + 1, "SH"));
}

}  // namespace
}  // namespace tovra::engine
