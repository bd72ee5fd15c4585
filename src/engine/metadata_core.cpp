/*
 * Appends records to the core's stores, releases the core's members and builds a minimal payload.
 * push_record gives each record the next doc id and appends once to the code, name, pinyin and
 * payload stores, so these grow in step. It does not fill the inverted index.
 */
#include "engine/metadata_core.hpp"

#include "json/json_writer.hpp"

namespace tovra::engine {

// Empties the members in the order written here, before their own destructors run in reverse order
// of declaration.
MetadataCore::~MetadataCore() {
  inverted_index = {};
  matcher.reset();
  patterns = {};
  pattern_codes = {};
  all_doc_ids = {};
  doc_codes = {};
  code_to_doc = {};
  doc_names = {};
  doc_pinyins = {};
  doc_payloads = {};
  doc_fields = {};
}

std::uint32_t MetadataCore::push_record(std::string_view code, std::string_view name,
                                        std::string_view pinyin, const JsonValue& payload) {
  const std::uint32_t id = next_doc_id++;  // wraps past 2^32 - 1 records; unchecked
  all_doc_ids.insert(id);
  doc_codes.append(code);
  // Only the doc id changes for a known code; the stored key stays.
  if (auto it = code_to_doc.find(code); it != code_to_doc.end()) {
    // The code now leads to the newest record; the older one keeps its id in all_doc_ids and its
    // entries in the stores.
    it->second = id;
  } else {
    code_to_doc.emplace(std::string(code), id);
  }
  doc_names.append(name);
  doc_pinyins.append(pinyin);
  doc_payloads.append_written([&](std::string& out) { json::write_json_compact(payload, out); });
  return id;
}

// The eight names are in ascending order without repeats; only code, name and pinyin carry
// content.
JsonValue minimal_record_payload(std::string_view code, std::string_view name, std::string_view pinyin) {
  std::vector<json::JsonMember> members;
  members.reserve(8);
  members.push_back({"asset_type", JsonValue(std::string())});
  members.push_back({"attributes", JsonValue(json::JsonObject())});
  members.push_back({"categories", JsonValue(json::JsonObject())});
  members.push_back({"code", JsonValue(code)});
  members.push_back({"market", JsonValue(std::string())});
  members.push_back({"name", JsonValue(name)});
  members.push_back({"pinyin", JsonValue(pinyin)});
  members.push_back({"region", JsonValue(std::string())});
  return JsonValue(json::JsonObject::from_members(std::move(members)));
}

}  // namespace tovra::engine
