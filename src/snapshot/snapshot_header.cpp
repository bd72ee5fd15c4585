/*
 * Moves the header fields to and from fixed offsets by shifting bytes, independent of the
 * machine's byte order; encode and decode must agree on the offsets.
 */
#include "snapshot/snapshot_header.hpp"

#include <cstring>

#include "common/fatal.hpp"

namespace tovra::snapshot {

namespace {

template <class T>
void put_le(char* out, T value) noexcept {
  // The lowest byte goes first: version 202603 is 0x3176B and is stored as 6B 17 03 00.
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

template <class T>
T get_le(const char* in) noexcept {
  T value = 0;
  // Without the step through unsigned char, a byte of 0x80 or more could be sign-extended and set
  // all higher bits.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

}  // namespace

void SnapshotHeader::encode(char* out) const noexcept {
  std::memset(out, 0, kSnapshotHeaderSize);
  std::memcpy(out, magic.data(), magic.size());
  put_le(out + 8, version);
  put_le(out + 12, payload_len);
  put_le(out + 20, flags);
  put_le(out + 24, raw_len);
}

SnapshotHeader SnapshotHeader::decode(std::string_view bytes) noexcept {
  TOVRA_ASSERT(bytes.size() >= kSnapshotHeaderSize);
  SnapshotHeader header;
  std::memcpy(header.magic.data(), bytes.data(), header.magic.size());
  header.version = get_le<std::uint32_t>(bytes.data() + 8);
  header.payload_len = get_le<std::uint64_t>(bytes.data() + 12);
  header.flags = get_le<std::uint32_t>(bytes.data() + 20);
  header.raw_len = get_le<std::uint64_t>(bytes.data() + 24);
  return header;
}

}  // namespace tovra::snapshot
