// The JSON texts inside the three files that a save writes, built from the engine state
// without parsing or rewriting the stored payloads.
//
//   full payload   {"<code>":<payload>,...}   one member per distinct code, the newest
//                                             record's payload, codes in byte order
//   index payload  [{"code":..,"name":..,"pinyin":..,"fields":{..}},...]   one element
//                                             per doc id in doc-id order; "fields" in the
//                                             order the record's JoinedFields holds them
//   manifest       indented, members in byte order of their names, no final line feed
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/metadata_core.hpp"

namespace tovra::snapshot {

// A code and the doc id of its newest record; views into the state, valid while it is
// not changed.
struct CodeRecord {
  std::string_view code;
  std::uint32_t doc_id;
};

// Each distinct code with its newest record, in ascending byte order of the codes.
[[nodiscard]] std::vector<CodeRecord> newest_records_by_code(const engine::MetadataCore& core);

// The full payload, from the list above, as the content of text, sized in advance (text's
// old content goes; its capacity is kept, so one buffer serves both payloads).
void write_full_payload(const engine::MetadataCore& core, std::span<const CodeRecord> by_code, std::string& text);

// The index payload as the content of text, likewise.
void write_index_payload(const engine::MetadataCore& core, std::string& text);

struct SnapshotManifest {
  std::string created_at;  // decimal seconds since 1970 ("0" before it)
  std::string full_codes_sha256;
  std::string full_file;
  std::string index_codes_sha256;
  std::string index_file;
  std::uint64_t record_count = 0;
  std::uint64_t version = 0;
};

[[nodiscard]] std::string manifest_text(const SnapshotManifest& manifest);

// The real-time clock as created_at: whole seconds, truncated; "0" before 1970.
[[nodiscard]] std::string seconds_since_epoch_text();

}  // namespace tovra::snapshot
