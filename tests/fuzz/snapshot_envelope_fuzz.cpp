// Decoding of whole snapshot files, as load reads them. Besides no crash and no leak: a
// compressed payload decodes to what libzstd's one-shot decoder makes of the same bytes,
// or fails where that fails, and raw_len is held to the length.
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "snapshot/snapshot_envelope.hpp"

namespace {

using namespace tovra::snapshot;

// Output past this is reported as "out of memory", so no input can exhaust the fuzzer.
constexpr std::size_t kMaxOutput = 32u << 20;

#define EXPECT(condition)                                                    \
  do {                                                                       \
    if (!(condition)) {                                                      \
      std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

// What libzstd's one-shot decoder gives for frames: their content, nothing (it fails), or
// too_large when the content passes kMaxOutput.
struct Oracle {
  std::optional<std::string> content;
  bool too_large = false;
};

Oracle one_shot_decode(std::string_view frames) {
  if (frames.empty()) return {};  // no frame at all: one-shot calls that empty content
  // Stable API only: retry with twice the room while the room is what is missing.
  for (std::size_t capacity = 64 * 1024;; capacity *= 2) {
    const std::size_t room = capacity > kMaxOutput ? kMaxOutput + 1 : capacity;
    const std::unique_ptr<char[]> out(new char[room]);
    const std::size_t size = ZSTD_decompress(out.get(), room, frames.data(), frames.size());
    if (!ZSTD_isError(size)) {
      if (size > kMaxOutput) return {{}, true};
      return {std::string(out.get(), size)};
    }
    if (ZSTD_getErrorCode(size) != ZSTD_error_dstSize_tooSmall) return {};
    if (room > kMaxOutput) return {{}, true};
  }
}

std::string message(const tovra::IoError& error) { return tovra::io_error_to_py(error).message; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const auto payload = decode_snapshot_file(file, kFullPayloadMagic, {.max_output = kMaxOutput});
  if (size < kSnapshotHeaderSize) {
    EXPECT(!payload && message(payload.error()) == "snapshot file truncated");
    return 0;
  }
  const SnapshotHeader header = SnapshotHeader::decode(file);
  if (header.magic != kFullPayloadMagic) {
    EXPECT(!payload && message(payload.error()) == "snapshot file magic mismatch");
    return 0;
  }
  if (header.payload_len > size - kSnapshotHeaderSize) {
    EXPECT(!payload && message(payload.error()) == "snapshot payload truncated");
    return 0;
  }
  const std::string_view stored = file.substr(kSnapshotHeaderSize, static_cast<std::size_t>(header.payload_len));
  if ((header.flags & kFlagCompressed) == 0) {
    EXPECT(payload && *payload == stored);
    return 0;
  }

  const Oracle oracle = one_shot_decode(stored);
  if (!oracle.content) {
    EXPECT(!payload);  // too large or undecodable: we fail too, with whichever message
    return 0;
  }
  const std::string& content = *oracle.content;
  // The streaming decoder checks what the one-shot decoder lets pass in a damaged frame:
  // a window larger than it will allocate, a block larger than the frame's window or than
  // 128 KiB (its block buffer is "too small"). Nothing else may differ.
  if (!payload) {
    const std::string text = message(payload.error());
    for (const ZSTD_ErrorCode stricter : {ZSTD_error_frameParameter_windowTooLarge, ZSTD_error_corruption_detected,
                                          ZSTD_error_dstSize_tooSmall}) {
      if (text == ZSTD_getErrorString(stricter)) return 0;
    }
  }
  if (header.raw_len == 0 || header.raw_len == content.size()) {
    EXPECT(payload && *payload == content);
  } else {
    EXPECT(!payload && message(payload.error()) == "snapshot decompressed length mismatch");
  }
  return 0;
}
