// The engine state on its own: the empty state, push_record's columns and numbering,
// reset, and the minimal payload.
#include "engine/metadata_core.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json_writer.hpp"

namespace tovra::engine {
namespace {

using json::JsonObject;

std::string compact(const JsonValue& value) {
  std::string out;
  json::write_json_compact(value, out);
  return out;
}

// Copies the column into plain strings so that a whole column can be compared with a literal
// vector, order and length included.
std::vector<std::string> texts(const TextColumn& column) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < column.size(); ++i) out.emplace_back(column[i]);
  return out;
}

// Builds a small object whose tag tells one record's payload from another's.
JsonValue payload_with(const char* tag) {
  JsonObject object;
  object.insert_or_assign("tag", JsonValue(tag));
  return JsonValue(std::move(object));
}

// Shared by the new-state and reset tests, so both are held to the same meaning of empty. A field
// added to the state needs a check here, or a reset that forgets it would go unnoticed.
void expect_empty(const MetadataCore& state) {
  EXPECT_EQ(state.next_doc_id, 0u);
  EXPECT_EQ(state.matcher, nullptr);
  EXPECT_TRUE(state.all_doc_ids.empty());
  EXPECT_TRUE(state.code_to_doc.empty());
  EXPECT_TRUE(state.patterns.empty());
  EXPECT_TRUE(state.pattern_codes.empty());
  EXPECT_TRUE(state.doc_codes.empty());
  EXPECT_TRUE(state.doc_names.empty());
  EXPECT_TRUE(state.doc_pinyins.empty());
  EXPECT_TRUE(state.doc_payloads.empty());
  EXPECT_TRUE(state.doc_fields.empty());
  // A null result means the index has no such field at all, which is stricter than a field without
  // entries.
  EXPECT_EQ(state.inverted_index.find_field("code"), nullptr);
  EXPECT_EQ(state.inverted_index.find_field("name"), nullptr);
}

TEST(MetadataCoreState, NewStateIsEmpty) {
  MetadataCore state;
  expect_empty(state);
  // Building an empty state reserves nothing.
  EXPECT_EQ(state.doc_codes.memory_usage(), 0u);
  EXPECT_EQ(state.doc_payloads.memory_usage(), 0u);
  EXPECT_EQ(state.patterns.memory_usage(), 0u);
}

TEST(MetadataCoreState, DocIdsCountFromZeroInInsertionOrder) {
  MetadataCore state;
  for (std::uint32_t i = 0; i < 5; ++i) {
    const std::string code = "c" + std::to_string(i);
    // push_record returns the id it has just given out, which equals the number of records before
    // the call: 0 for "c0" and 4 for "c4". next_doc_id then stands at 5.
    EXPECT_EQ(state.push_record(code, "n", "p", JsonValue()), i);
  }
  EXPECT_EQ(state.next_doc_id, 5u);
  EXPECT_EQ(state.all_doc_ids.to_vector(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(texts(state.doc_codes), (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4"}));
  // at() throws for a missing code, so a lost mapping fails the test instead of quietly reading as
  // 0.
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(state.code_to_doc.at("c" + std::to_string(i)), i);
}

TEST(MetadataCoreState, RepeatedCodeKeepsBothRecordsAndMapsToNewest) {
  MetadataCore state;
  EXPECT_EQ(state.push_record("X1", "first", "a|b", payload_with("old")), 0u);
  // A repeated code is not an update: the second push gets its own id and its own row in each
  // column.
  EXPECT_EQ(state.push_record("X1", "second", "c", payload_with("new")), 1u);

  EXPECT_EQ(texts(state.doc_codes), (std::vector<std::string>{"X1", "X1"}));
  EXPECT_EQ(state.all_doc_ids.to_vector(), (std::vector<std::uint32_t>{0, 1}));
  // The map has one entry for two records, so it is smaller than the columns and cannot serve as a
  // record count. Record 0 can still be reached by its id but no longer by its code.
  EXPECT_EQ(state.code_to_doc.size(), 1u);
  EXPECT_EQ(state.code_to_doc.at("X1"), 1u);
  EXPECT_EQ(texts(state.doc_names), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(texts(state.doc_pinyins), (std::vector<std::string>{"a|b", "c"}));
  ASSERT_EQ(state.doc_payloads.size(), 2u);
  // Payloads are held as compact JSON text rather than as values, so the expected side is
  // serialized too.
  EXPECT_EQ(state.doc_payloads[0], compact(payload_with("old")));
  EXPECT_EQ(state.doc_payloads[1], compact(payload_with("new")));
}

TEST(MetadataCoreState, PushRecordTouchesNeitherIndexNorTermsNorFields) {
  MetadataCore state;
  state.push_record("X1", "name", "py", JsonValue());
  // push_record fills the columns, the ids and the code map, but not the inverted index. A caller
  // that wants the record to be searchable has to do that work separately.
  EXPECT_EQ(state.inverted_index.find_field("code"), nullptr);
  EXPECT_TRUE(state.patterns.empty());
  EXPECT_TRUE(state.pattern_codes.empty());
  EXPECT_TRUE(state.doc_fields.empty());
  EXPECT_EQ(state.matcher, nullptr);
}

TEST(MetadataCoreState, ResetEmptiesAndNumbersFromZeroAgain) {
  MetadataCore state;
  state.push_record("a", "n", "p", JsonValue());
  state.push_record("b", "n", "p", JsonValue());
  // push_record leaves the patterns, their codes and the inverted index alone, so they are filled
  // by hand here. Otherwise the reset would have nothing to clear in them and the check would
  // prove little.
  state.patterns.append("a");
  state.pattern_codes.push_back(0);
  state.inverted_index.index_field_value("code", "a", 0);
  state.reset();
  expect_empty(state);
  // Numbering restarts at 0, so ids handed out before the reset now name different records and
  // must not be kept across it.
  EXPECT_EQ(state.push_record("c", "n", "p", JsonValue()), 0u);
  EXPECT_EQ(texts(state.doc_codes), (std::vector<std::string>{"c"}));
  // A leftover entry for "a" would hold id 0, which now belongs to "c", and a lookup would return
  // the wrong record.
  EXPECT_EQ(state.code_to_doc.count("a"), 0u);
  EXPECT_EQ(state.code_to_doc.at("c"), 0u);
}

TEST(MetadataCoreState, TextsAreStoredVerbatim) {
  MetadataCore state;
  // The name begins with an ideographic space (U+3000) and ends with a tab, so trimming of ASCII
  // or Unicode whitespace would show.
  state.push_record(" X 1 ", "\u3000名 称\t", "", JsonValue());
  state.push_record("", "", " p | q ", JsonValue());
  EXPECT_EQ(texts(state.doc_codes), (std::vector<std::string>{" X 1 ", ""}));
  EXPECT_EQ(texts(state.doc_names), (std::vector<std::string>{"\u3000名 称\t", ""}));
  EXPECT_EQ(texts(state.doc_pinyins), (std::vector<std::string>{"", " p | q "}));
  EXPECT_EQ(state.code_to_doc.at(" X 1 "), 0u);
  // The empty code is an ordinary key and is mapped like the others.
  EXPECT_EQ(state.code_to_doc.at(""), 1u);
  // No trimmed form is added beside the exact code, so a lookup has to use the same spaces as the
  // stored text.
  EXPECT_EQ(state.code_to_doc.count("X 1"), 0u);
}

TEST(MinimalRecordPayload, HasEightMembersInKeyOrder) {
  const JsonValue payload = minimal_record_payload("600000.SH", "浦发银行", "pfyh|pufa");
  // Stops here if the payload is not an object, since the lines below read it as one.
  ASSERT_TRUE(payload.is_object());
  std::vector<std::string> keys;
  for (const auto& member : payload.as_object()) keys.push_back(member.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"asset_type", "attributes", "categories", "code", "market", "name",
                                            "pinyin", "region"}));
  // Three members come from the arguments. The other texts are empty strings, and attributes and
  // categories are empty objects, not null. The pinyin stays one string with its pipe and is not
  // split into an array.
  EXPECT_EQ(compact(payload),
            R"({"asset_type":"","attributes":{},"categories":{},"code":"600000.SH","market":"",)"
            R"("name":"浦发银行","pinyin":"pfyh|pufa","region":""})");
}

TEST(MinimalRecordPayload, KeepsEmptyAndSpacedTexts) {
  // Empty arguments do not drop members: the payload keeps its eight keys, so readers can rely on
  // finding them.
  EXPECT_EQ(compact(minimal_record_payload("", "", "")),
            R"({"asset_type":"","attributes":{},"categories":{},"code":"","market":"","name":"","pinyin":"",)"
            R"("region":""})");
  const JsonValue spaced = minimal_record_payload(" c ", " n", "p ");
  EXPECT_EQ(spaced.as_object().size(), 8u);
  EXPECT_EQ(spaced.as_object().find("code")->as_string(), " c ");
  EXPECT_EQ(spaced.as_object().find("name")->as_string(), " n");
  EXPECT_EQ(spaced.as_object().find("pinyin")->as_string(), "p ");
}

}  // namespace
}  // namespace tovra::engine
