/*
 * Builds the snapshot texts by appending to one string. The two payload writers each go over the
 * engine state twice: the first pass adds up the length as if no string needed an escape, then one
 * reservation is made, and the second pass appends. The doc_* sequences of the core run in
 * parallel and are indexed by doc id. newest_records_by_code picks the records for
 * write_full_payload, while write_index_payload walks the doc ids itself and so keeps repeated
 * codes.
 */
#include "snapshot/snapshot_contents.hpp"

#include <algorithm>
#include <ctime>

#include "common/fatal.hpp"
#include "json/json_value.hpp"
#include "json/json_writer.hpp"
#include "snapshot/bulk_buffer.hpp"

namespace tovra::snapshot {

namespace {

using engine::JoinedField;
using engine::MetadataCore;

// These pieces carry the punctuation between members, and the size pass counts the same constants
// that the writer appends. Code "A", name "B", pinyin "c" and no fields give 39 bytes of pieces
// and 3 for each quoted string, 48 in all.
constexpr std::string_view kCodeKey = "{\"code\":";
constexpr std::string_view kNameKey = ",\"name\":";
constexpr std::string_view kPinyinKey = ",\"pinyin\":";
constexpr std::string_view kFieldsKey = ",\"fields\":{";
constexpr std::string_view kRecordEnd = "}}";

// The length of text as a JSON string when it needs no escape, the usual case; an escape
// only makes the buffer grow once.
std::size_t plain_string_size(std::string_view text) { return text.size() + 2; }

// Members or elements joined with ",", inside one pair of brackets.
std::size_t separators_size(std::size_t count) { return 2 + (count == 0 ? 0 : count - 1); }

std::size_t index_record_size(const MetadataCore& core, std::size_t doc) {
  std::size_t size = kCodeKey.size() + kNameKey.size() + kPinyinKey.size() + kFieldsKey.size() + kRecordEnd.size() +
                     plain_string_size(core.doc_codes[doc]) + plain_string_size(core.doc_names[doc]) +
                     plain_string_size(core.doc_pinyins[doc]);
  std::size_t fields = 0;
  for (const JoinedField field : core.doc_fields[doc]) {
    size += plain_string_size(field.name) + 1 + plain_string_size(field.value);
    ++fields;
  }
  // The test for zero matters because fields is unsigned: 0 - 1 would wrap to a huge size.
  return size + (fields == 0 ? 0 : fields - 1);
}

}  // namespace

std::vector<CodeRecord> newest_records_by_code(const MetadataCore& core) {
  const std::size_t count = core.doc_codes.size();
  // Marking doc ids turns the map's order into doc-id order. If docs 0 and 2 share a code and the
  // map holds 2, doc 0 stays unmarked and is left out.
  std::vector<bool> newest(count);
  for (const auto& [code, doc_id] : core.code_to_doc) {
    TOVRA_ASSERT(doc_id < count);
    newest[doc_id] = true;
  }
  std::vector<CodeRecord> records;
  records.reserve(core.code_to_doc.size());
  // Doc-id order first: catalogues are often added in code order, and then no sort is due.
  for (std::size_t doc = 0; doc < count; ++doc) {
    if (newest[doc]) records.push_back({core.doc_codes[doc], static_cast<std::uint32_t>(doc)});
  }
  const auto by_code = [](const CodeRecord& a, const CodeRecord& b) { return a.code < b.code; };
  // string_view compares bytes as unsigned, so 0x80 sorts after 0x7F. Each code occurs once here,
  // so the sort need not be stable.
  if (!std::is_sorted(records.begin(), records.end(), by_code)) std::sort(records.begin(), records.end(), by_code);
  return records;
}

void write_full_payload(const MetadataCore& core, std::span<const CodeRecord> by_code, std::string& text) {
  // One record with code "A" and payload {} counts 2 for the braces, 3 for the key, 1 for the
  // colon and 2 for the payload: the 8 bytes of {"A":{}}.
  std::size_t size = separators_size(by_code.size());
  for (const CodeRecord& record : by_code) {
    size += plain_string_size(record.code) + 1 + core.doc_payloads[record.doc_id].size();
  }
  text.clear();
  reserve_bulk(text, size);
  text += '{';
  for (std::size_t i = 0; i < by_code.size(); ++i) {
    if (i != 0) text += ',';
    json::append_json_string(text, by_code[i].code);
    text += ':';
    text += core.doc_payloads[by_code[i].doc_id];  // already compact JSON
  }
  text += '}';
}

void write_index_payload(const MetadataCore& core, std::string& text) {
  const std::size_t count = core.doc_codes.size();
  std::size_t size = separators_size(count);
  for (std::size_t doc = 0; doc < count; ++doc) size += index_record_size(core, doc);
  text.clear();
  reserve_bulk(text, size);
  text += '[';
  for (std::size_t doc = 0; doc < count; ++doc) {
    if (doc != 0) text += ',';
    text += kCodeKey;
    json::append_json_string(text, core.doc_codes[doc]);
    text += kNameKey;
    json::append_json_string(text, core.doc_names[doc]);
    text += kPinyinKey;
    json::append_json_string(text, core.doc_pinyins[doc]);
    text += kFieldsKey;
    bool first = true;
    for (const JoinedField field : core.doc_fields[doc]) {
      if (!first) text += ',';
      first = false;
      json::append_json_string(text, field.name);
      text += ':';
      json::append_json_string(text, field.value);
    }
    text += kRecordEnd;
  }
  text += ']';
}

std::string manifest_text(const SnapshotManifest& manifest) {
  std::vector<json::JsonMember> members;
  members.reserve(7);
  // Pushed in byte order of the names: full_codes_sha256 precedes full_file because c sorts before
  // f. A new member belongs at its sorted place.
  members.push_back({"created_at", json::JsonValue(manifest.created_at)});
  members.push_back({"full_codes_sha256", json::JsonValue(manifest.full_codes_sha256)});
  members.push_back({"full_file", json::JsonValue(manifest.full_file)});
  members.push_back({"index_codes_sha256", json::JsonValue(manifest.index_codes_sha256)});
  members.push_back({"index_file", json::JsonValue(manifest.index_file)});
  members.push_back({"record_count", json::JsonValue(manifest.record_count)});
  members.push_back({"version", json::JsonValue(manifest.version)});
  std::string text;
  json::write_json_indented(json::JsonValue(json::JsonObject::from_members(std::move(members))), text);
  return text;
}

std::string seconds_since_epoch_text() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Seconds before 1970 are negative and become "0", so the text has no minus sign.
  return now.tv_sec > 0 ? std::to_string(now.tv_sec) : std::string("0");
}

}  // namespace tovra::snapshot
