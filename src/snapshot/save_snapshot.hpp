// save_snapshot: the whole record set of an engine as two snapshot files and an optional
// manifest, written one after the other, each replaced whole or not at all:
//   1. the full-payload file ("METADATA"): each distinct code's newest payload;
//   2. the index file ("KRETIDX1"): every record's code, name, pinyin and fields;
//   3. the manifest, when a path is given: record count, code fingerprints, both paths
//      as given and the time, as indented JSON (no envelope).
// A failed file stops the save with its error: the files before it stay written, the
// failed one and those after it stay as they were. The state is only read.
#pragma once

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "engine/metadata_core.hpp"

namespace tovra::snapshot {

struct SnapshotPaths {
  std::string_view full_file_path;
  std::string_view index_file_path;
  std::optional<std::string_view> manifest_file_path;  // none: no manifest is written
};

// The Error is the ValueError to raise, with the envelope's file messages.
[[nodiscard]] Result<void> save_snapshot(const engine::MetadataCore& core, const SnapshotPaths& paths);

}  // namespace tovra::snapshot
