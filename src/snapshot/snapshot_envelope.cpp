/*
 * Turns a payload into the bytes of a snapshot file and back through zstd's streaming calls.
 * Writing encodes the whole file in memory before replace_file is called, so a failed encode
 * leaves the target alone. Reading loads the whole file, checks the header and then decodes the
 * part that the header announces. The inner functions report an IoError, which write_snapshot_file
 * and read_snapshot_file turn into the Error to raise.
 */
#include "snapshot/snapshot_envelope.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/fatal.hpp"
#include "snapshot/bulk_buffer.hpp"
#include "snapshot/file_replacement.hpp"

namespace tovra::snapshot {

namespace {

constexpr int kCompressionLevel = 3;
constexpr std::size_t kCompressOutputStep = 32768;
// The least first guess and the least growth of the decoded text: a full text of 1000 bytes asks
// for 65536 more, one of 1 MiB doubles.
constexpr std::size_t kMinOutputStep = 64 * 1024;
// First output space per compressed byte: taken on trust from raw_len up to 1:64 (JSON
// rarely compresses beyond 1:20; a larger raw_len is believed only as the output really
// grows), and 1:8 when raw_len says nothing.
constexpr std::uint64_t kTrustedRatio = 64;
constexpr std::uint64_t kGuessedRatio = 8;

struct FreeCCtx {
  void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};
struct FreeDCtx {
  void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};

std::unexpected<IoError> zstd_fail(std::size_t code) { return io_fail(IoError::wrapped(ZSTD_getErrorName(code))); }

IoError out_of_memory() { return IoError::kind("out of memory"); }

// Decodes the frames of payload one after another into one text, stopping once the text
// passes ceiling bytes (over_ceiling then tells what that means).
IoResult<std::string> decompress_frames(std::string_view payload, std::size_t ceiling, const IoError& over_ceiling,
                                        std::uint64_t first_capacity) {
  const std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
  if (!context) fatal_fault("zstd could not create a decompression context");
  if (const std::size_t r = ZSTD_initDStream(context.get()); ZSTD_isError(r)) return zstd_fail(r);
  if (const std::size_t r = ZSTD_DCtx_loadDictionary(context.get(), nullptr, 0); ZSTD_isError(r)) return zstd_fail(r);

  // Room for one byte past the ceiling, so passing it shows without decoding further.
  const std::size_t room_limit = ceiling + 1;
  std::string text;
  reserve_bulk(text, static_cast<std::size_t>(std::min<std::uint64_t>(first_capacity, room_limit)));
  ZSTD_inBuffer input{payload.data(), payload.size(), 0};
  // Starts false so that an empty payload still reaches zstd, which then asks for input and gives
  // "incomplete frame" instead of an empty text.
  bool frame_done = false;
  for (;;) {
    if (frame_done) {
      // The one successful way out: the input is used up exactly where a frame ends. Any byte left
      // over must begin another frame.
      if (input.pos == input.size) break;
      if (const std::size_t r = ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only); ZSTD_isError(r)) {
        return zstd_fail(r);
      }
      frame_done = false;
    }
    // The text is at most ceiling bytes long here, so room_limit still lies beyond it and each
    // growth adds at least one byte.
    if (text.size() == text.capacity()) {
      reserve_bulk(text, std::min(room_limit, text.size() + std::max(text.size(), kMinOutputStep)));
    }
    std::size_t result = 0;
    const std::size_t written = text.size();
    // Offers zstd the whole capacity without zeroing it first. Output starts at written, behind
    // the text decoded so far, and the returned position becomes the new length. The callback has
    // to return a length, so zstd's code leaves it through result.
    text.resize_and_overwrite(text.capacity(), [&](char* data, std::size_t capacity) {
      ZSTD_outBuffer output{data, capacity, written};
      result = ZSTD_decompressStream(context.get(), &output, &input);
      return output.pos;
    });
    if (ZSTD_isError(result)) return zstd_fail(result);
    if (text.size() > ceiling) return io_fail(over_ceiling);
    // Zero means that the frame is decoded and flushed. A non-zero result with the text full is no
    // error even when the input is used up: the next round grows the text and fetches what zstd
    // still holds.
    if (result == 0) {
      frame_done = true;
    } else if (input.pos == input.size && text.size() < text.capacity()) {
      // zstd took every byte and had room to spare, yet wants more input.
      return io_fail(IoError::fixed("incomplete frame"));
    }
  }
  return text;
}

}  // namespace

IoResult<std::string> encode_snapshot_file(const Magic& magic, std::string_view payload) {
  std::string file;
  if (auto encoded = encode_snapshot_file(magic, payload, file); !encoded) return io_fail(std::move(encoded.error()));
  return file;
}

IoResult<void> encode_snapshot_file(const Magic& magic, std::string_view payload, std::string& file) {
  const std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
  if (!context) fatal_fault("zstd could not create a compression context");
  if (const std::size_t r = ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kCompressionLevel);
      ZSTD_isError(r)) {
    return zstd_fail(r);
  }
  if (const std::size_t r = ZSTD_CCtx_loadDictionary(context.get(), nullptr, 0); ZSTD_isError(r)) return zstd_fail(r);

  // Header and frame in one buffer: the bound is address space, only what is written is
  // touched.
  file.clear();
  reserve_bulk(file, kSnapshotHeaderSize + ZSTD_compressBound(payload.size()));
  // Holds the header's place. Its bytes are filled in last, because payload_len is known only when
  // the frame is complete.
  file.resize(kSnapshotHeaderSize);
  auto step = std::make_unique_for_overwrite<char[]>(kCompressOutputStep);
  ZSTD_inBuffer input{payload.data(), payload.size(), 0};
  // An empty payload skips this loop, yet ZSTD_endStream below still writes an empty frame, which
  // the decoder needs.
  while (input.pos < input.size) {
    ZSTD_outBuffer output{step.get(), kCompressOutputStep, 0};
    if (const std::size_t r = ZSTD_compressStream(context.get(), &output, &input); ZSTD_isError(r)) return zstd_fail(r);
    file.append(step.get(), output.pos);
  }
  for (;;) {
    ZSTD_outBuffer output{step.get(), kCompressOutputStep, 0};
    // Returns how many bytes still wait to be flushed, so a full step buffer means another round
    // until it reports 0.
    const std::size_t remaining = ZSTD_endStream(context.get(), &output);
    if (ZSTD_isError(remaining)) return zstd_fail(remaining);
    file.append(step.get(), output.pos);
    if (remaining == 0) break;
  }

  SnapshotHeader header;
  header.magic = magic;
  // A finished file of 1128 bytes gets payload_len 1000.
  header.payload_len = file.size() - kSnapshotHeaderSize;
  header.raw_len = payload.size();
  header.encode(file.data());
  return {};
}

IoResult<std::string> decode_snapshot_file(std::string_view file, const Magic& expected_magic, DecodeLimits limits) {
  if (file.size() < kSnapshotHeaderSize) return io_fail(IoError::fixed("snapshot file truncated"));
  const SnapshotHeader header = SnapshotHeader::decode(file);
  if (header.magic != expected_magic) return io_fail(IoError::fixed("snapshot file magic mismatch"));
  // Compared by subtraction because payload_len + 128 could wrap for a huge announced length. The
  // size check above keeps the subtraction from going below zero.
  if (header.payload_len > file.size() - kSnapshotHeaderSize) {
    return io_fail(IoError::fixed("snapshot payload truncated"));
  }
  // Bytes behind the announced payload are ignored: with payload_len 50, a file of 200 bytes is
  // used up to byte 178.
  const std::string_view payload = file.substr(kSnapshotHeaderSize, static_cast<std::size_t>(header.payload_len));
  // The strings allocated below can fail with bad_alloc, or with length_error when a size exceeds
  // what a string can hold. Both become the same IoError.
  try {
    if ((header.flags & kFlagCompressed) == 0) {
      if (payload.size() > limits.max_output) return io_fail(out_of_memory());
      return std::string(payload);
    }
    const IoError mismatch = IoError::fixed("snapshot decompressed length mismatch");
    // The largest output wanted: raw_len when it is set, within what the limits allow.
    std::size_t ceiling = std::min(limits.max_output, std::numeric_limits<std::size_t>::max() - 1);
    bool ceiling_is_raw_len = false;
    // A raw_len beyond the limit does not become the ceiling; output that passes the limit then
    // reports memory, not a length mismatch. The ceiling stays below the largest size_t because
    // decompress_frames adds one to it.
    if (header.raw_len != 0 && header.raw_len <= ceiling) {
      ceiling = static_cast<std::size_t>(header.raw_len);
      ceiling_is_raw_len = true;
    }
    const std::uint64_t ratio = header.raw_len != 0 ? kTrustedRatio : kGuessedRatio;
    const std::uint64_t guess = std::max<std::uint64_t>(payload.size() * ratio, kMinOutputStep);
    // For 1000 compressed bytes the guess is 65536, as 64000 is below the floor. A raw_len of
    // 20000 then reserves 20001, the extra byte showing an overrun, while a raw_len of 1000000
    // starts at 65536 and grows with the output.
    const std::uint64_t first_capacity = header.raw_len != 0 && header.raw_len <= guess ? header.raw_len + 1 : guess;
    auto text = decompress_frames(payload, ceiling, ceiling_is_raw_len ? mismatch : out_of_memory(), first_capacity);
    if (!text) return text;
    // Longer output has already failed inside decompress_frames when raw_len was the ceiling, so
    // this mainly catches output that is too short.
    if (header.raw_len != 0 && text->size() != header.raw_len) return io_fail(mismatch);
    return text;
  } catch (const std::bad_alloc&) {
    return io_fail(out_of_memory());
  } catch (const std::length_error&) {
    return io_fail(out_of_memory());
  }
}

Result<void> write_snapshot_file(std::string_view path, const Magic& magic, std::string_view payload) {
  std::string file_buffer;
  return write_snapshot_file(path, magic, payload, file_buffer);
}

Result<void> write_snapshot_file(std::string_view path, const Magic& magic, std::string_view payload,
                                 std::string& file_buffer) {
  if (auto encoded = encode_snapshot_file(magic, payload, file_buffer); !encoded) {
    return fail(io_error_to_py(encoded.error()));
  }
  if (auto written = replace_file(path, file_buffer); !written) return fail(io_error_to_py(written.error()));
  return {};
}

Result<std::string> read_snapshot_file(std::string_view path, const Magic& expected_magic) {
  auto file = read_whole_file(path);
  if (!file) return fail(io_error_to_py(file.error()));
  auto payload = decode_snapshot_file(*file, expected_magic);
  if (!payload) return fail(io_error_to_py(payload.error()));
  // Moves the text out of the result, so a large payload is not copied.
  return std::move(*payload);
}

}  // namespace tovra::snapshot
