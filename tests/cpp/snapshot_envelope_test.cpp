// The snapshot envelope: crafted files for every check and message of the reader, and
// what the writer produces, with libzstd itself as the oracle.
#include "snapshot/snapshot_envelope.hpp"

#include <zstd.h>
#include <zstd_errors.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovra::snapshot {
namespace {

// Adding 128 to this wraps round to 127, so a length check written as header size plus payload_len
// would let it through.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// A zstd frame made by libzstd's one-shot compressor (it announces the content size).
std::string frame(std::string_view text, bool checksum = false) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  // ZSTD_compressBound gives the worst-case size, so the compressor cannot run out of room; the
  // string is cut to the real size afterwards.
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  ZSTD_freeCCtx(context);
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
  // function returning a string.
  EXPECT_FALSE(ZSTD_isError(size));
  out.resize(size);
  return out;
}

// A frame of `blocks` RLE blocks of 128 KiB each: 4 bytes a block, so a small file that
// expands to gigabytes.
std::string rle_frame(std::size_t blocks, char byte) {
  std::string out = {'\x28', '\xB5', '\x2F', '\xFD',  // frame magic
                     '\x00',                          // no content size, no checksum
                     '\x38'};                         // window 2^17 bytes
  // This equals the window declared above. A zstd block may be no larger than its window or 128
  // KiB, so raising it alone would make the frame invalid.
  constexpr std::uint32_t kBlockSize = 128 * 1024;
  for (std::size_t i = 0; i < blocks; ++i) {
    // Bit 0 marks the last block, bits 1 and 2 hold the type, and the size starts at bit 3. Here
    // 131072 << 3 is 0x100000, so a middle block has header 0x100002, stored low byte first as 02
    // 00 10, and the last one starts with 03 instead.
    const std::uint32_t header = (i + 1 == blocks ? 1u : 0u) | (1u << 1) | (kBlockSize << 3);  // last, RLE, size
    out += static_cast<char>(header & 0xFF);
    out += static_cast<char>((header >> 8) & 0xFF);
    out += static_cast<char>((header >> 16) & 0xFF);
    // An RLE block stores its byte once, however large the size in its header.
    out += byte;
  }
  return out;
}

// A skippable frame: libzstd passes over it without output.
std::string skippable_frame(std::string_view content) {
  std::string out = {'\x50', '\x2A', '\x4D', '\x18'};
  const auto size = static_cast<std::uint32_t>(content.size());
  // The length is four bytes, lowest first, and counts the content without these eight leading
  // bytes: "skip me" gives 07 00 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
  return out + std::string(content);
}

// The defaults describe a current full-payload file, so a case names just the fields it bends.
// Designated initializers must follow the order of declaration, so moving a field here can break
// the cases.
struct Crafted {
  Magic magic = kFullPayloadMagic;
  std::uint32_t version = kSnapshotVersion;
  // Optional, so that a case can set any length, zero included, and still be told apart from one
  // that sets none.
  std::optional<std::uint64_t> payload_len;  // default: the payload's length
  std::uint32_t flags = kFlagCompressed;
  // Zero means that no length is declared: the reader then accepts whatever length the frames
  // decode to.
  std::uint64_t raw_len = 0;
  std::string payload;
  // Bytes placed after the payload and left out of the default payload_len.
  std::string trailing;
};

// Builds the file image without checking anything, so lengths, flags and payload may contradict
// each other as a case wishes.
std::string craft(const Crafted& c) {
  SnapshotHeader header;
  header.magic = c.magic;
  header.version = c.version;
  header.payload_len = c.payload_len.value_or(c.payload.size());
  header.flags = c.flags;
  header.raw_len = c.raw_len;
  // The buffer gets its full size first because encode receives a bare pointer and cannot grow it.
  std::string file(kSnapshotHeaderSize, '\0');
  header.encode(file.data());
  return file + c.payload + c.trailing;
}

// The name becomes part of the gtest test name, so it must be unique and made of letters, digits
// and underscores.
struct DecodeCase {
  const char* name;
  std::string file;
  std::string expected;  // the payload, or the error text when fails
  bool fails;
};

// 14 + 1000 = 1014 bytes, mostly one repeated letter, so the frame is far smaller than the text.
std::string hello_world() { return "hello, world: " + std::string(1000, 'x'); }

std::vector<DecodeCase> decode_cases() {
  const std::string text = hello_world();
  const std::string one = frame(text);
  const std::uint64_t size = text.size();
  const std::string incomplete = "incomplete frame";
  const std::string mismatch = "snapshot decompressed length mismatch";
  // A bare header whose flag says compressed. Cut to 127 bytes it is too short for a header;
  // whole, it passes the header checks and fails because zero bytes hold no frame.
  std::string header_only = craft({.payload = ""});
  // Only bit 0 of flags selects decompression: 0xFFFFFFFE returns the stored bytes, 0xFFFFFFFF
  // decodes them. A non-zero raw_len is compared with the total over all frames, so 1014 bytes
  // plus "!" need 1015. After a frame, a cut-off magic counts as an incomplete frame, while "abc",
  // which cannot begin one, is an unknown descriptor.
  return {
      {"empty_file", "", "snapshot file truncated", true},
      {"127_bytes", header_only.substr(0, 127), "snapshot file truncated", true},
      {"128_bytes_wrong_magic", craft({.magic = {'M', 'E', 'T', 'A', 'D', 'A', 'T', 'B'}}), "snapshot file magic mismatch",
       true},
      {"index_file_where_full_expected", craft({.magic = kIndexMagic, .payload = one}), "snapshot file magic mismatch", true},
      {"128_bytes_stored_empty", craft({.flags = 0}), "", false},
      {"128_bytes_compressed_empty", header_only, incomplete, true},
      {"payload_len_one_past_the_file", craft({.payload_len = one.size() + 1, .payload = one}),
       "snapshot payload truncated", true},
      {"payload_len_largest_64_bit", craft({.payload_len = kMax64, .payload = one}), "snapshot payload truncated", true},
      {"payload_len_2_to_63", craft({.payload_len = std::uint64_t{1} << 63, .payload = one}), "snapshot payload truncated",
       true},
      {"payload_len_shorter_than_stored", craft({.payload_len = 3, .flags = 0, .payload = "abcdef"}), "abc", false},
      {"stored_ignores_raw_len", craft({.flags = 0, .raw_len = 999, .payload = "abc"}), "abc", false},
      {"stored_other_bits_set", craft({.flags = 0xFFFFFFFE, .payload = one}), one, false},
      {"compressed_other_bits_set", craft({.flags = 0xFFFFFFFF, .payload = one}), text, false},
      {"raw_len_0_accepts_any_length", craft({.raw_len = 0, .payload = one}), text, false},
      {"raw_len_right", craft({.raw_len = size, .payload = one}), text, false},
      {"raw_len_one_more", craft({.raw_len = size + 1, .payload = one}), mismatch, true},
      {"raw_len_one_less", craft({.raw_len = size - 1, .payload = one}), mismatch, true},
      {"raw_len_largest_64_bit", craft({.raw_len = kMax64, .payload = one}), mismatch, true},
      {"two_frames_joined", craft({.raw_len = size + 1, .payload = one + frame("!")}), text + "!", false},
      {"frames_with_an_empty_one", craft({.payload = frame("a") + frame("") + frame("b")}), "ab", false},
      {"empty_frame_alone", craft({.payload = frame("")}), "", false},
      {"skippable_frame_first", craft({.payload = skippable_frame("skip me") + frame("a")}), "a", false},
      {"checksummed_frame", craft({.payload = frame(text, true)}), text, false},
      {"cut_frame", craft({.payload = one.substr(0, one.size() - 1)}), incomplete, true},
      {"frame_header_only", craft({.payload = one.substr(0, 5)}), incomplete, true},
      {"second_frame_cut", craft({.payload = one + one.substr(0, 10)}), incomplete, true},
      {"start_of_a_magic_after_a_frame", craft({.payload = one + one.substr(0, 3)}), incomplete, true},
      {"three_stray_bytes_after_a_frame", craft({.payload = one + "abc"}), "Unknown frame descriptor", true},
      {"not_zstd", craft({.payload = "not a zstd frame at all"}), "Unknown frame descriptor", true},
      {"garbage_after_a_frame", craft({.payload = one + "garbage!"}), "Unknown frame descriptor", true},
      {"bad_checksum",
       [&] {
         std::string bad = frame(text, true);
         // The checksum is the last four bytes of the frame, so flipping one bit here leaves the
         // content decodable and only the comparison fails.
         bad.back() ^= 1;
         return craft({.payload = bad});
       }(),
       ZSTD_getErrorString(ZSTD_error_checksum_wrong), true},
      {"trailing_bytes_ignored", craft({.raw_len = size, .payload = one, .trailing = "trailing junk"}), text, false},
      {"version_0", craft({.version = 0, .payload = one}), text, false},
      {"version_largest", craft({.version = 0xFFFFFFFF, .payload = one}), text, false},
      {"reserved_bytes_ignored",
       [&] {
         std::string file = craft({.payload = one});
         // The header's fields fill the first 32 bytes; the rest is reserved, and the reader must
         // not reject a file for what stands there.
         for (std::size_t i = 32; i < kSnapshotHeaderSize; ++i) file[i] = '\xAB';
         return file;
       }(),
       text, false},
  };
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of DecodeCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesThePayloadOrTheMessage) {
  const DecodeCase& c = GetParam();
  auto payload = decode_snapshot_file(c.file, kFullPayloadMagic);
  if (c.fails) {
    // The streamed text is evaluated only when the assertion fails, which is when payload does
    // hold a value. On success the next line can read the error.
    ASSERT_FALSE(payload) << "decoded " << payload->size() << " bytes";
    EXPECT_EQ(io_error_to_py(payload.error()).message, c.expected);
  } else {
    ASSERT_TRUE(payload) << io_error_to_py(payload.error()).message;
    EXPECT_EQ(*payload, c.expected);
  }
}

// ValuesIn copies the cases, so the temporary vector need not outlive this statement.
INSTANTIATE_TEST_SUITE_P(Envelope, DecodeTable, testing::ValuesIn(decode_cases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(Envelope, RleFrameIsWhatLibzstdDecodes) {
  // The bomb below is only meaningful if its frames are real: check the construction.
  const std::string small = rle_frame(3, 'z');
  // One byte of spare room, so that a decode one byte too long shows up as a wrong size.
  std::string out(3 * 128 * 1024 + 1, '\0');
  const std::size_t size = ZSTD_decompress(out.data(), out.size(), small.data(), small.size());
  ASSERT_FALSE(ZSTD_isError(size)) << ZSTD_getErrorName(size);
  EXPECT_EQ(out.substr(0, size), std::string(3 * 128 * 1024, 'z'));
  auto payload = decode_snapshot_file(craft({.payload = small}), kFullPayloadMagic);
  ASSERT_TRUE(payload);
  EXPECT_EQ(*payload, std::string(3 * 128 * 1024, 'z'));
}

TEST(Envelope, BombStopsOnceTheOutputPassesRawLen) {
  // 512 KiB of file that would expand to 16 GiB; raw_len says 10 bytes. Without the early
  // stop this would exhaust memory instead of failing.
  const std::string bomb = rle_frame(128 * 1024, 'b');
  auto payload = decode_snapshot_file(craft({.raw_len = 10, .payload = bomb}), kFullPayloadMagic);
  ASSERT_FALSE(payload);
  EXPECT_EQ(io_error_to_py(payload.error()).message, "snapshot decompressed length mismatch");
  // A raw_len in the middle of a block is passed within that block.
  payload = decode_snapshot_file(craft({.raw_len = 200'000, .payload = bomb}), kFullPayloadMagic);
  // The limit of 200'000 lies beyond the first block's 131'072 bytes and before the second block's
  // end at 262'144.
  ASSERT_FALSE(payload);
  EXPECT_EQ(io_error_to_py(payload.error()).message, "snapshot decompressed length mismatch");
}

TEST(Envelope, OutputLimitFailsAsOutOfMemory) {
  const std::string text = hello_world();
  const std::string one = frame(text);
  const DecodeLimits limits{.max_output = 100};
  // Successful output gets a prefix, so decoded text can never be mistaken for an error message.
  const auto message = [&](const Crafted& c) {
    auto payload = decode_snapshot_file(craft(c), kFullPayloadMagic, limits);
    return payload ? "decoded: " + *payload : io_error_to_py(payload.error()).message;
  };
  EXPECT_EQ(message({.raw_len = 0, .payload = one}), "out of memory");
  // A correct raw_len does not lift the limit: 1014 bytes are still more than 100.
  EXPECT_EQ(message({.raw_len = text.size(), .payload = one}), "out of memory");
  // Whichever bound is smaller decides the message: the output passes raw_len at 50 before it
  // could reach the limit of 100.
  EXPECT_EQ(message({.raw_len = 50, .payload = one}), "snapshot decompressed length mismatch");
  // Stored payloads are held to the limit too, although nothing is decompressed.
  EXPECT_EQ(message({.flags = 0, .payload = std::string(101, 's')}), "out of memory");
  // The limit is inclusive: exactly 100 bytes are accepted.
  EXPECT_EQ(message({.payload = frame(std::string(100, 'f'))}), "decoded: " + std::string(100, 'f'));
}

// What libzstd says about the one frame the writer made.
void expect_one_plain_frame(std::string_view compressed, std::string_view original) {
  // libzstd measures the first frame only, so equality with the whole size proves that nothing
  // follows it.
  EXPECT_EQ(ZSTD_findFrameCompressedSize(compressed.data(), compressed.size()), compressed.size()) << "one frame";
  // Streamed, so the size is not announced; only an empty payload, ended at once, says 0.
  EXPECT_EQ(ZSTD_getFrameContentSize(compressed.data(), compressed.size()),
            original.empty() ? 0 : ZSTD_CONTENTSIZE_UNKNOWN);
  // The frame header descriptor (the byte after the magic): no checksum, no dictionary.
  ASSERT_GE(compressed.size(), 5u);
  // Bits 0 and 1 are the dictionary id flag and bit 2 is the checksum flag. The size check above
  // keeps the index in range.
  EXPECT_EQ(static_cast<unsigned char>(compressed[4]) & 0x07, 0) << "checksum or dictionary id flag set";
  std::string out(original.size() + 1, '\0');
  ZSTD_DCtx* context = ZSTD_createDCtx();
  const std::size_t size = ZSTD_decompressDCtx(context, out.data(), out.size(), compressed.data(), compressed.size());
  ZSTD_freeDCtx(context);
  // This must stop the function: an error code is a huge number, and the next line would use it as
  // a length.
  ASSERT_FALSE(ZSTD_isError(size)) << ZSTD_getErrorName(size);
  EXPECT_EQ(std::string_view(out.data(), size), original);
}

TEST(Envelope, WriterMakesOneLevel3FrameBehindTheHeader) {
  std::string mixed;
  // The largest product, 199'999 * 7919 = 1'583'792'081, fits a 32-bit int; from i = 271'182 on it
  // would overflow. Each step adds at least two characters, so the text spans several 128 KiB
  // blocks.
  for (int i = 0; i < 200'000; ++i) mixed += std::to_string(i * 7919 % 100'003) + (i % 5 == 0 ? "\n" : ",");
  for (const std::string& payload : {std::string(), std::string("x"), std::string(100'000, '\0'), mixed}) {
    SCOPED_TRACE(payload.size());
    auto file = encode_snapshot_file(kIndexMagic, payload);
    ASSERT_TRUE(file);
    ASSERT_GE(file->size(), kSnapshotHeaderSize);
    // Literal values here and below instead of the header's constants, so that changing a
    // constant, and with it the file format, fails the test.
    EXPECT_EQ(file->substr(0, 8), "KRETIDX1");
    const SnapshotHeader header = SnapshotHeader::decode(*file);
    EXPECT_EQ(header.version, 202603u);
    EXPECT_EQ(header.payload_len, file->size() - kSnapshotHeaderSize);
    EXPECT_EQ(header.flags, 1u);
    EXPECT_EQ(header.raw_len, payload.size());
    EXPECT_EQ(file->substr(32, 96), std::string(96, '\0'));
    expect_one_plain_frame(std::string_view(*file).substr(kSnapshotHeaderSize), payload);
    // The same bytes as libzstd's own streaming compressor at level 3 give (an empty
    // payload is only ended).
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    std::string oracle(ZSTD_compressBound(payload.size()), '\0');
    ZSTD_outBuffer output{oracle.data(), oracle.size(), 0};
    ZSTD_inBuffer input{payload.data(), payload.size(), 0};
    // The separate continue call matters: when the first call is already ZSTD_e_end, libzstd knows
    // the whole size and writes it into the frame header, which changes the bytes. Input the first
    // call leaves unread is taken up by the second through input.pos.
    if (!payload.empty()) {
      ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &output, &input, ZSTD_e_continue)));
    }
    // Zero means that the frame is finished and flushed; any other value would leave the oracle
    // incomplete.
    ASSERT_EQ(ZSTD_compressStream2(context, &output, &input, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(context);
    EXPECT_EQ(file->substr(kSnapshotHeaderSize), oracle.substr(0, output.pos));

    auto back = decode_snapshot_file(*file, kIndexMagic);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, payload);
  }
}

// Gives each test a fresh directory of its own, removed with its contents afterwards.
class SnapshotFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovra-envelope-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern must be a writable string and
    // holds the real name only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(SnapshotFiles, WrittenFileReadsBack) {
  const std::string payload = "{\"a\":1}" + std::string(70'000, ' ');
  ASSERT_TRUE(write_snapshot_file(path("full"), kFullPayloadMagic, payload));
  auto back = read_snapshot_file(path("full"), kFullPayloadMagic);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, payload);
  // The same file under the other magic must be refused, so a full snapshot cannot be loaded as an
  // index.
  auto wrong = read_snapshot_file(path("full"), kIndexMagic);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, ErrorKind::kValueError);
  EXPECT_EQ(wrong.error().message, "snapshot file magic mismatch");
  // The same file read whole, as the reader saw it.
  std::ifstream in(path("full"), std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = decode_snapshot_file(bytes, kFullPayloadMagic);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, payload);
}

TEST_F(SnapshotFiles, ReadFailuresCarryTheSystemText) {
  const auto message = [](std::string_view file) {
    auto payload = read_snapshot_file(file, kFullPayloadMagic);
    return payload ? std::string("read") : payload.error().message;
  };
  EXPECT_EQ(message(path("missing")), "No such file or directory (os error 2)");
  // Linux lets a directory be opened for reading; it is read() that fails with error 21.
  EXPECT_EQ(message(dir_.string()), "Is a directory (os error 21)");
  // The explicit length of 3 keeps the bytes after the NUL, which a plain literal would lose.
  EXPECT_EQ(message(std::string("a\0b", 3)), "file name contained an unexpected NUL byte");
  // The temporary stream is destroyed at the end of the statement, so the five bytes are on file
  // before the read.
  std::ofstream(path("short")) << "short";
  EXPECT_EQ(message(path("short")), "snapshot file truncated");
}

TEST_F(SnapshotFiles, FileTooLargeForMemoryFailsAsOutOfMemory) {
  // A sparse file of 15 TiB: its reported size cannot be allocated. Where the system
  // grants any allocation (overcommit mode 1) the read would really run: skipped there.
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = -1;
  if (!(overcommit >> mode) || mode == 1) GTEST_SKIP() << "allocations are never refused here";
  const std::string file = path("huge");
  // truncate does not create files, so on the first failure the stream makes an empty one for the
  // next call to extend.
  if (::truncate(file.c_str(), 0) != 0) std::ofstream(file).flush();
  // The shift is done in 64 bits, since 15 << 40 does not fit an int.
  if (::truncate(file.c_str(), std::int64_t{15} << 40) != 0) GTEST_SKIP() << "no sparse file of 15 TiB here";
  auto payload = read_snapshot_file(file, kFullPayloadMagic);
  ASSERT_FALSE(payload);
  EXPECT_EQ(payload.error().message, "out of memory");
}

}  // namespace
}  // namespace tovra::snapshot
