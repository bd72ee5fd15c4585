#include "snapshot/save_snapshot.hpp"

#include <string>
#include <vector>

#include "common/error_text.hpp"
#include "snapshot/code_fingerprint.hpp"
#include "snapshot/file_replacement.hpp"
#include "snapshot/snapshot_contents.hpp"
#include "snapshot/snapshot_envelope.hpp"

namespace tovra::snapshot {

namespace {

// The fingerprint of every record's code, repeats included. When no code repeats, the
// distinct codes already sorted for the full payload are that list.
std::string all_codes_sha256(const engine::MetadataCore& core, std::span<const CodeRecord> by_code) {
  std::vector<std::string_view> codes;
  codes.reserve(core.doc_codes.size());
  if (by_code.size() == core.doc_codes.size()) {
    for (const CodeRecord& record : by_code) codes.push_back(record.code);
    return sorted_codes_sha256(codes);
  }
  for (std::size_t doc = 0; doc < core.doc_codes.size(); ++doc) codes.push_back(core.doc_codes[doc]);
  return codes_sha256(std::move(codes));
}

}  // namespace

Result<void> save_snapshot(const engine::MetadataCore& core, const SnapshotPaths& paths) {
  const std::vector<CodeRecord> by_code = newest_records_by_code(core);
  // One text buffer and one file buffer serve both files: the index text replaces the
  // full one once that is written, in memory already faulted in.
  std::string text;
  std::string file_buffer;
  write_full_payload(core, by_code, text);
  if (auto written = write_snapshot_file(paths.full_file_path, kFullPayloadMagic, text, file_buffer); !written) {
    return written;
  }
  write_index_payload(core, text);
  if (auto written = write_snapshot_file(paths.index_file_path, kIndexMagic, text, file_buffer); !written) {
    return written;
  }
  if (!paths.manifest_file_path) return {};

  SnapshotManifest manifest;
  manifest.full_codes_sha256 = all_codes_sha256(core, by_code);
  manifest.index_codes_sha256 = manifest.full_codes_sha256;  // the same list of codes
  manifest.created_at = seconds_since_epoch_text();
  manifest.full_file = std::string(paths.full_file_path);
  manifest.index_file = std::string(paths.index_file_path);
  manifest.record_count = core.doc_codes.size();
  manifest.version = kSnapshotVersion;
  if (auto written = replace_file(*paths.manifest_file_path, manifest_text(manifest)); !written) {
    return fail(io_error_to_py(written.error()));
  }
  return {};
}

}  // namespace tovra::snapshot
