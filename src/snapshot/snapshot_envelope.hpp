// The envelope of both snapshot files: a SnapshotHeader, then the payload as zstd frames.
//
// Written: one frame at compression level 3 with otherwise default parameters (no
// checksum, no content size), flags 1, raw_len the payload's length. Read: any sequence of
// one or more frames, joined; checked in this order, each failure a ValueError text:
//   fewer than 128 bytes                          "snapshot file truncated"
//   magic other than expected                     "snapshot file magic mismatch"
//   payload_len > file size - 128 (no overflow)   "snapshot payload truncated"
//   flags bit 0 clear: the payload as stored, raw_len not looked at; otherwise
//   payload empty or ending inside a frame        "incomplete frame"
//   zstd refusing it                              zstd's error name ("Unknown frame descriptor")
//   raw_len != 0 and output longer or shorter     "snapshot decompressed length mismatch"
//   (decoding stops as soon as the output passes a non-zero raw_len, so a small file that
//   announces a small raw_len cannot expand into all memory)
//   memory exhausted while reading or decoding    "out of memory"
// File errors read "<strerror> (os error N)"; a path holding a NUL byte gives "file name
// contained an unexpected NUL byte".
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "snapshot/file_io.hpp"
#include "snapshot/snapshot_header.hpp"

namespace tovra::snapshot {

// Bounds a decode. Only the fuzz target sets one: output past max_output fails as an
// allocation failure would ("out of memory").
struct DecodeLimits {
  std::size_t max_output = std::numeric_limits<std::size_t>::max();
};

// The whole content of a snapshot file holding payload (any bytes, also none).
[[nodiscard]] IoResult<std::string> encode_snapshot_file(const Magic& magic, std::string_view payload);
// The same into file, which it replaces; file's capacity is kept, so that one buffer can
// serve several files without being faulted in again.
[[nodiscard]] IoResult<void> encode_snapshot_file(const Magic& magic, std::string_view payload, std::string& file);

// The payload of a snapshot file whose whole content is file, checked as above.
[[nodiscard]] IoResult<std::string> decode_snapshot_file(std::string_view file, const Magic& expected_magic,
                                                         DecodeLimits limits = {});

// Writes payload as the snapshot file at path (UTF-8), replacing it whole or not at all
// (file_replacement.hpp). The Error is the ValueError to raise.
[[nodiscard]] Result<void> write_snapshot_file(std::string_view path, const Magic& magic, std::string_view payload);
// The same with file_buffer as the buffer of the file's content (see encode_snapshot_file).
[[nodiscard]] Result<void> write_snapshot_file(std::string_view path, const Magic& magic, std::string_view payload,
                                               std::string& file_buffer);

// Reads the snapshot file at path whole and returns its payload bytes (decompressed when
// bit 0 of flags is set), or the Error to raise: a ValueError whose text is one of the
// messages above. Nothing stays open; a failed read changes nothing.
[[nodiscard]] Result<std::string> read_snapshot_file(std::string_view path, const Magic& expected_magic);

}  // namespace tovra::snapshot
