#include "matcher/automaton.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "matcher/double_array.hpp"
#include "matcher/limits.hpp"

namespace tovra::matcher {
namespace {

using Found = std::vector<std::tuple<std::uint32_t, std::size_t, std::size_t>>;

// Collects matches in the order they are reported, as pattern index, start and exclusive end. Both
// offsets count bytes, so a three-byte character moves them by three.
Found find(const Automaton& automaton, std::string_view haystack) {
  Found found;
  automaton.for_each_match(haystack, [&](const Match& m) { found.emplace_back(m.pattern, m.start, m.end); });
  return found;
}

// The definition, one start at a time: the first start where some pattern occurs, the
// longest pattern there, the lowest index among equal ones; then on from its end.
Found brute_force(const std::vector<std::string>& patterns, std::string_view haystack) {
  Found found;
  std::size_t pos = 0;
  while (pos < haystack.size()) {
    bool hit = false;
    // The loop stops after the first start that has a hit, which is what makes an earlier start
    // beat a longer pattern further on.
    for (std::size_t start = pos; start < haystack.size() && !hit; ++start) {
      std::size_t best = 0;
      for (std::size_t i = 0; i < patterns.size(); ++i) {
        const std::string& p = patterns[i];
        // Near the end of the haystack, substr returns a shorter view that cannot equal p, so no
        // separate bounds check is needed. Empty patterns are skipped because they would match at
        // each start and leave pos where it is.
        if (p.empty() || haystack.substr(start, p.size()) != p) continue;
        // The first hit has to set best unconditionally, since pattern 0 may not occur at this
        // start. After that the strict comparison keeps the lower index among equal lengths.
        if (!hit || p.size() > patterns[best].size()) best = i;
        hit = true;
      }
      if (hit) {
        found.emplace_back(static_cast<std::uint32_t>(best), start, start + patterns[best].size());
        // Matched patterns are not empty, so pos moves forward on each hit and the outer loop
        // ends.
        pos = start + patterns[best].size();
      }
    }
    if (!hit) break;
  }
  return found;
}

// The views that build takes, into patterns.
std::vector<std::string_view> views(const std::vector<std::string>& patterns) {
  // The views borrow the strings, so patterns must outlive the use of the returned vector.
  return {patterns.begin(), patterns.end()};
}

std::shared_ptr<const Automaton> build_as(const std::vector<std::string>& patterns, Form form) {
  auto built = Automaton::build(views(patterns), {.form = form});
  // ASSERT macros need a void function, so a failed build is recorded with EXPECT and returned as
  // null. Callers then stop on the null pointer before using it.
  EXPECT_TRUE(built.has_value());
  if (!built) return nullptr;
  // A build may succeed in another form than the one requested, and without this check a test
  // could run the wrong implementation unnoticed.
  EXPECT_EQ((*built)->form(), form);
  return *built;
}

struct Case {
  const char* name;
  std::vector<std::string> patterns;
  std::string haystack;
  Found expected;
};

const Case kCases[] = {
    {"overlap_keeps_first", {"abc", "bcd"}, "abcd", {{0, 0, 3}}},
    {"earlier_start_beats_length", {"abcd", "bcdef"}, "abcdef", {{0, 0, 4}}},
    {"longest_at_one_start", {"ab", "abc"}, "abcx", {{1, 0, 3}}},
    {"longer_that_fails_falls_back", {"ab", "abcd"}, "abce", {{0, 0, 2}}},
    {"containment", {"甲乙丙丁", "乙丙"}, "甲乙丙丁", {{0, 0, 12}}},
    {"equal_texts_first_added", {"K7", "K7"}, "K7", {{0, 0, 2}}},
    {"equal_texts_first_added_other_order", {"x", "K7", "K7"}, "K7", {{1, 0, 2}}},
    {"no_word_boundaries", {"SH"}, "SHANGHAI", {{0, 0, 2}}},
    {"case_sensitive", {"ABC", "abc"}, "abc ABC aBc", {{1, 0, 3}, {0, 4, 7}}},
    {"chinese_text", {"平安银行", "银行", "jybd"}, "看平安银行和招商银行jybd", {{0, 3, 15}, {1, 24, 30}, {2, 30, 34}}},
    {"empty_haystack", {"a"}, "", {}},
    {"no_match", {"xyz"}, "xyxyzz", {{0, 2, 5}}},
    {"resume_after_read_ahead", {"abcd", "bc", "ce"}, "abce", {{1, 1, 3}}},
    {"candidate_kept_while_longer_may_come", {"abcXY", "bc", "cX"}, "abcXZ", {{1, 1, 3}}},
    {"repeats_each_reported", {"ab"}, "ababab", {{0, 0, 2}, {0, 2, 4}, {0, 4, 6}}},
    {"empty_pattern_never_matches", {"", "b"}, "ab", {{1, 1, 2}}},
    {"bytes_outside_patterns", {std::string("\x00\xff", 2)}, std::string("a\x00\xff\xfe", 4), {{0, 1, 3}}},
    // Characters of every width, outside the BMP too; offsets stay in bytes.
    {"astral_characters", {"😀", "𠀀甲", "a😀"}, "x😀𠀀甲a😀", {{0, 1, 5}, {1, 5, 12}, {2, 12, 17}}},
    {"single_character_terms", {"甲", "é", "a"}, "甲éaé", {{0, 0, 3}, {1, 3, 5}, {2, 5, 6}, {1, 6, 8}}},
    {"one_character_repeated", {"甲甲", "甲"}, "甲甲甲甲甲", {{0, 0, 6}, {0, 6, 12}, {1, 12, 15}}},
    {"absent_characters_between", {"甲乙"}, "甲丁甲乙😀甲", {{0, 6, 12}}},
    {"absent_character_ends_a_pending_match", {"甲", "甲乙丙"}, "甲乙丁", {{0, 0, 3}}},
    {"prefix_and_suffix_terms", {"甲乙丙", "乙丙", "甲乙", "丙"}, "甲乙丙丙乙丙", {{0, 0, 9}, {3, 9, 12}, {1, 12, 18}}},
    // A haystack that is not UTF-8 still finds exactly the patterns' bytes. ("x", "y", "w"
    // give more start bytes than a prefilter takes, so that every byte is decoded.)
    {"truncated_character_before", {"甲", "x", "y", "w"}, "\xe7\x94\xe7\x94\xb2", {{0, 2, 5}}},
    {"lone_continuation_bytes", {"a", "甲", "x", "y", "w"}, "\x80\xb2" "a\xbf\xe7\x94\xb2", {{0, 2, 3}, {1, 4, 7}}},
    {"overlong_forms_match_nothing", {"A", "/", "x", "y", "w"}, "\xc1\x81\xe0\x80\xaf\xf0\x80\x80\xaf" "A",
     {{0, 9, 10}}},
    {"overlong_forms_of_wider_characters", {"é", "甲", "x", "y", "w"},
     "\xe0\x83\xa9\xf0\x80\x83\xa9\xf0\x87\x94\xb2" "é", {{0, 11, 13}}},
    {"surrogate_and_too_large_forms", {"a", "\xf4\x8f\xbf\xbf", "x", "y", "w"},
     "\xed\xa0\x80\xf4\x90\x80\x80" "a\xf4\x8f\xbf\xbf", {{0, 7, 8}, {1, 8, 12}}},
};

class MatcherForms : public ::testing::TestWithParam<Form> {};

TEST_P(MatcherForms, NamedCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto automaton = build_as(c.patterns, GetParam());
    ASSERT_NE(automaton, nullptr);
    EXPECT_EQ(find(*automaton, c.haystack), c.expected);
    EXPECT_EQ(brute_force(c.patterns, c.haystack), c.expected);  // the oracle agrees with the table
    EXPECT_GT(automaton->memory_usage(), 0u);
  }
}

// Random pattern sets with repeats and prefixes of one another, over small alphabets that
// mix one-byte and multi-byte characters; one to three start bytes, a table, or none.
TEST_P(MatcherForms, AgreesWithBruteForce) {
  // The last alphabet holds loose bytes of a multi-byte character, so patterns and haystacks there
  // need not be valid UTF-8.
  const std::vector<std::vector<std::string>> alphabets = {
      {"a", "b"}, {"a", "b", "c"}, {"甲", "乙", "a"}, {"甲", "乙", "丙", "丁", "x", "y"}, {"\xe4", "\xb8", "\x80", "a"}};
  // The fixed seed repeats the same rounds on each run, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const auto& alphabet = alphabets[rng() % alphabets.size()];
    const auto word = [&](std::size_t length) {
      std::string s;
      for (std::size_t i = 0; i < length; ++i) s += alphabet[rng() % alphabet.size()];
      return s;
    };
    std::vector<std::string> patterns;
    // One round in ten may have up to 150 patterns, the others up to eight, so both small and
    // large sets are covered.
    const std::size_t count = 1 + rng() % (round % 10 == 0 ? 150 : 8);
    for (std::size_t i = 0; i < count; ++i) {
      if (!patterns.empty() && rng() % 4 == 0) {
        const std::string& other = patterns[rng() % patterns.size()];
        // The conditional yields a new string in either branch, so growing the vector cannot
        // invalidate what is being pushed even though other refers into it. Patterns here have at
        // least one byte, so the modulo never divides by zero; the prefix may be the whole text or
        // end inside a character.
        patterns.push_back(rng() % 2 ? other : other.substr(0, 1 + rng() % other.size()));
      } else {
        patterns.push_back(word(1 + rng() % 5));
      }
    }
    const std::string haystack = word(rng() % 40);
    const Found expected = brute_force(patterns, haystack);
    auto automaton = build_as(patterns, GetParam());
    ASSERT_NE(automaton, nullptr);
    ASSERT_EQ(find(*automaton, haystack), expected) << "round " << round;
  }
}

// count units drawn from alphabet, joined.
std::string random_units(std::mt19937& rng, const std::vector<std::string>& alphabet, std::size_t count) {
  std::string s;
  for (; count > 0; --count) s += alphabet[rng() % alphabet.size()];
  return s;
}

// Texts of characters one to four bytes long, characters in no pattern among them, over
// patterns that are prefixes and suffixes of one another (single characters too); some
// texts repeat one character.
TEST_P(MatcherForms, AgreesWithBruteForceOnMixedWidths) {
  const std::vector<std::string> chars = {"a", "b", "é", "ß", "甲", "乙", "😀", "𠀀"};
  const std::vector<std::string> absent = {"z", "ü", "丁", "🙂"};
  std::mt19937 rng(20261230);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> patterns;
    const std::size_t words = 1 + rng() % (round % 10 == 0 ? 60 : 4);
    for (std::size_t i = 0; i < words; ++i) {
      const std::string w = random_units(rng, chars, 1 + rng() % 5);
      patterns.push_back(w);
      // Cut at a character boundary: a prefix and a suffix of the word.
      std::vector<std::size_t> cuts;
      for (std::size_t k = 1; k < w.size(); ++k) {
        if ((static_cast<unsigned char>(w[k]) & 0xC0) != 0x80) cuts.push_back(k);
      }
      if (!cuts.empty()) {
        patterns.push_back(w.substr(0, cuts[rng() % cuts.size()]));
        patterns.push_back(w.substr(cuts[rng() % cuts.size()]));
      }
    }
    std::string haystack;
    if (round % 7 == 0) {
      const std::string& c = rng() % 3 == 0 ? absent[rng() % absent.size()] : chars[rng() % chars.size()];
      for (std::size_t i = 1 + rng() % 30; i > 0; --i) haystack += c;
    } else {
      for (std::size_t i = rng() % 40; i > 0; --i) haystack += random_units(rng, rng() % 4 == 0 ? absent : chars, 1);
    }
    const Found expected = brute_force(patterns, haystack);
    auto automaton = build_as(patterns, GetParam());
    ASSERT_NE(automaton, nullptr);
    ASSERT_EQ(find(*automaton, haystack), expected) << "round " << round;
  }
}

TEST_P(MatcherForms, EveryByteInPatterns) {
  std::vector<std::string> patterns;
  // Pattern b is the single byte b, so the index equals the byte value and "ab" becomes pattern
  // 256. The haystack then gives 256 at 0 to 2, because "ab" is longer than "a", followed by 0 and
  // 255 for the last two bytes.
  for (int b = 0; b < 256; ++b) patterns.emplace_back(1, static_cast<char>(b));
  patterns.emplace_back("ab");
  auto automaton = build_as(patterns, GetParam());
  ASSERT_NE(automaton, nullptr);
  const std::string haystack("ab\x00\xff", 4);
  EXPECT_EQ(find(*automaton, haystack), brute_force(patterns, haystack));
}

INSTANTIATE_TEST_SUITE_P(, MatcherForms, ::testing::Values(Form::kDenseDfa, Form::kDoubleArray),
                         [](const auto& info) { return info.param == Form::kDenseDfa ? "DenseDfa" : "DoubleArray"; });

TEST(MatcherBuild, AutomaticFormByPatternCount) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 100; ++i) patterns.push_back("p" + std::to_string(i));
  EXPECT_EQ((*Automaton::build(views(patterns)))->form(), Form::kDenseDfa);
  patterns.push_back("p100");
  EXPECT_EQ((*Automaton::build(views(patterns)))->form(), Form::kDoubleArray);
}

TEST(MatcherBuild, DfaTooLargeFallsBackToDoubleArray) {
  std::string big;  // also large enough for the huge-page tables of the double array
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 26);
  const std::vector<std::string> patterns = {big, "q"};
  auto built = Automaton::build(views(patterns), {.form = Form::kDenseDfa});
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ((*built)->form(), Form::kDoubleArray);
  EXPECT_EQ(find(**built, "x" + big + "q"), (Found{{0, 1, 1 + big.size()}, {1, 1 + big.size(), 2 + big.size()}}));
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Code points of every plane but the surrogates, count of them spread evenly.
std::vector<std::string> spread_characters(std::size_t count) {
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < count; ++i) {
    const auto c = static_cast<char32_t>(0x20 + (i * 0x10F000) / count);
    if (c < 0xD800 || c > 0xDFFF) chars.push_back(utf8(c));
  }
  return chars;
}

struct Shape {
  const char* name;
  std::vector<std::string> patterns;
};

// Pattern sets made to stretch a double array: its memory stays within a fixed multiple
// of the patterns' bytes (at most 4 slots of 16 bytes a byte, see DoubleArrayBuilder) plus
// the code table of all of Unicode, and it still finds what the brute force finds.
TEST(MatcherDoubleArray, AdversarialShapesStayProportional) {
  std::vector<Shape> shapes;
  const std::vector<std::string> many = spread_characters(60000);
  shapes.push_back({"huge_fan_out_at_the_root", many});
  std::vector<std::string> deep_fan_out;
  for (const std::string& c : many) deep_fan_out.push_back("甲乙" + c);
  shapes.push_back({"huge_fan_out_deep_down", deep_fan_out});
  std::string chain;
  for (int i = 0; i < 200000; ++i) chain += many[(i * 7919) % many.size()];
  shapes.push_back({"long_single_child_chain", {chain, chain.substr(0, chain.size() / 2)}});
  std::vector<std::string> scattered;  // many states, each with a few children far apart in code
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    scattered.push_back(many[rng() % 64] + many[rng() % many.size()] + many[rng() % many.size()]);
  }
  shapes.push_back({"children_scattered_over_the_codes", scattered});
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::size_t bytes = 0;
    for (const std::string& p : shape.patterns) bytes += p.size();
    auto built = Automaton::build(views(shape.patterns), {.form = Form::kDoubleArray});
    ASSERT_TRUE(built.has_value());
    EXPECT_LE((*built)->memory_usage(), 64 * bytes + (std::size_t{9} << 19));
    std::string haystack;
    for (int i = 0; i < 3; ++i) haystack += shape.patterns[rng() % shape.patterns.size()] + many[rng() % many.size()];
    haystack += chain.substr(0, 300);
    EXPECT_EQ(find(**built, haystack), brute_force(shape.patterns, haystack));
  }
}

// When children would reach past the slots allowed, a state lists them in the side table;
// a tiny allowance sends most states there, and the matches stay the same.
TEST(MatcherDoubleArray, SideTableWhenTheArrayWouldGrowTooLarge) {
  const std::vector<std::string> alphabet = {"a", "b", "甲", "乙", "😀", "x"};
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> patterns;
    for (std::size_t i = 1 + rng() % 30; i > 0; --i) patterns.push_back(random_units(rng, alphabet, 1 + rng() % 4));
    const std::string haystack = random_units(rng, alphabet, rng() % 40);
    const std::vector<std::string_view> v = views(patterns);
    auto built = build_double_array(v, Limits{}, {.max_slots = 1 + rng() % 12});
    ASSERT_TRUE(built.has_value());
    const auto& automaton = dynamic_cast<const DoubleArray<Utf8Units>&>(**built);
    if (round == 0) {
      EXPECT_GT(automaton.side_table_states(), 0u);
    }
    ASSERT_EQ(find(automaton, haystack), brute_force(patterns, haystack)) << "round " << round;
  }
}

// Long haystacks against the DFA's pass: parts of different unit widths, a text never at
// the root with nothing pending, matches all along.
TEST(MatcherDoubleArray, LongHaystacksFindWhatTheDfaFinds) {
  constexpr std::size_t kLong = std::size_t{1} << 18;
  std::mt19937 rng(5);
  const std::vector<std::string> ascii = {"a", "b", "c", "d", " "};
  const std::vector<std::string> wide = {"甲", "乙", "😀", "é", "丁"};
  struct LongCase {
    const char* name;
    std::vector<std::string> patterns;
    std::string haystack;
  };
  std::vector<LongCase> cases = {
      {"ascii_then_astral", {"ab", "abc", "甲乙", "😀😀", "d", "é甲"},
       random_units(rng, ascii, kLong) + random_units(rng, wide, kLong / 2)},
      {"astral_then_ascii", {"ab", "abc", "甲乙", "😀😀", "d", "é甲"},
       random_units(rng, wide, kLong) + random_units(rng, ascii, kLong / 2)},
      {"never_at_the_root", {"ab", "ba", "aab", "ca"}, std::string(kLong * 2, 'a') + "b"},
      {"matches_across_every_cut", {"a", "aa", "aaa", "ab", "ba"}, std::string(kLong * 2 + 7, 'a')},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto automaton = build_as(c.patterns, Form::kDoubleArray);
    auto one_pass = build_as(c.patterns, Form::kDenseDfa);
    ASSERT_NE(automaton, nullptr);
    ASSERT_NE(one_pass, nullptr);
    const Found found = find(*automaton, c.haystack);
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(found, find(*one_pass, c.haystack));
  }
}

TEST(MatcherLimits, MessagesAtTheDefaultLimits) {
  const Limits limits;
  // An empty result means the value is accepted, and the limit itself is still allowed; the first
  // rejected value is one above it.
  EXPECT_FALSE(check_pattern_id(kMaxId, limits));
  EXPECT_EQ(check_pattern_id(std::uint64_t{kMaxId} + 1, limits)->message,
            "pattern identifier overflow: failed to create pattern ID from 2147483647, which exceeds the max of "
            "2147483646");
  EXPECT_FALSE(check_pattern_length(5, kMaxId, limits));
  EXPECT_EQ(check_pattern_length(5, 2147483647, limits)->message,
            "pattern 5 with length 2147483647 exceeds the maximum pattern length of 2147483646");
  EXPECT_FALSE(check_state_id(kMaxId, limits));
  const auto state = check_state_id(std::uint64_t{kMaxId} + 1, limits);
  EXPECT_EQ(state->kind, ErrorKind::kValueError);
  EXPECT_EQ(state->message,
            "state identifier overflow: failed to create state ID from 2147483647, which exceeds the max of "
            "2147483646");
}

// Small injected limits: the build stops at the first offending pattern.
TEST(MatcherLimits, BuildStopsAtTheFirstLimitMet) {
  const std::vector<std::string> patterns = {"a", "bb", "cccc", "d", "e"};
  const auto message = [&](Limits limits, Form form) {
    auto built = Automaton::build(views(patterns), {.form = form, .limits = limits});
    return built ? std::string("built") : built.error().message;
  };
  for (const Form form : {Form::kDenseDfa, Form::kDoubleArray}) {
    EXPECT_EQ(message({.max_pattern_id = 3}, form),
              "pattern identifier overflow: failed to create pattern ID from 4, which exceeds the max of 3");
    EXPECT_EQ(message({.max_pattern_length = 3}, form),
              "pattern 2 with length 4 exceeds the maximum pattern length of 3");
    // States: dead 0, root 1, then one per new byte; "cccc" needs state 5 through 8.
    EXPECT_EQ(message({.max_state_id = 6}, form),
              "state identifier overflow: failed to create state ID from 7, which exceeds the max of 6");
  }
  EXPECT_EQ(message({.max_state_id = 10}, Form::kDenseDfa), "built");
  // The NFA's transition blocks (a dense row of 6 words for the root and each depth-1
  // state) count as internal ids too: the first word that does not fit is reported.
  EXPECT_EQ(message({.max_state_id = 12}, Form::kDoubleArray),
            "state identifier overflow: failed to create state ID from 13, which exceeds the max of 12");
  EXPECT_EQ(message({.max_state_id = 200}, Form::kDoubleArray), "built");
}

}  // namespace
}  // namespace tovra::matcher
