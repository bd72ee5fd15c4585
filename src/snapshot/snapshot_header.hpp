// The 128 bytes that open both snapshot files. Little-endian and unaligned (payload_len
// starts at offset 12), so it is read and written byte by byte, never cast onto memory.
//
//   offset  width  field
//        0      8  magic        "METADATA" (full-payload file) or "KRETIDX1" (index file)
//        8      4  version      202603 written; not checked when read
//       12      8  payload_len  bytes stored after the header
//       20      4  flags        bit 0: the payload is zstd-compressed; other bits unused
//       24      8  raw_len      payload length before compression (0: not compared)
//       32     96  reserved     zero
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovra::snapshot {

inline constexpr std::size_t kSnapshotHeaderSize = 128;
inline constexpr std::uint32_t kSnapshotVersion = 202603;
inline constexpr std::uint32_t kFlagCompressed = 1;

using Magic = std::array<char, 8>;
inline constexpr Magic kFullPayloadMagic = {'M', 'E', 'T', 'A', 'D', 'A', 'T', 'A'};
inline constexpr Magic kIndexMagic = {'K', 'R', 'E', 'T', 'I', 'D', 'X', '1'};

struct SnapshotHeader {
  Magic magic{};
  std::uint32_t version = kSnapshotVersion;
  std::uint64_t payload_len = 0;
  std::uint32_t flags = kFlagCompressed;
  std::uint64_t raw_len = 0;

  // Writes the 128 header bytes at out (reserved bytes zero).
  void encode(char* out) const noexcept;
  // Reads the fields from the first 128 bytes of bytes; the caller checks the size first.
  [[nodiscard]] static SnapshotHeader decode(std::string_view bytes) noexcept;
};

}  // namespace tovra::snapshot
