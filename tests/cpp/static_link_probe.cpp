// A shared object linked against zstd and libcrypto the way the extension module is: the
// same link libraries, hidden visibility and a version script that exports one entry.
// static_link_test.cpp loads it to show what that link carries into a process.
#include <openssl/evp.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kText = "tovra_runtime static link probe";

// Streams the text through a compression context and back through a decompression
// context, with every zstd call the snapshot files need.
bool zstd_round_trip() {
  std::array<char, 256> compressed{};
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_inBuffer in{kText.data(), kText.size(), 0};
  ZSTD_outBuffer out{compressed.data(), compressed.size(), 0};
  const bool compressed_ok = !ZSTD_isError(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3)) &&
                             !ZSTD_isError(ZSTD_CCtx_loadDictionary(cctx, nullptr, 0)) &&
                             !ZSTD_isError(ZSTD_compressStream(cctx, &out, &in)) && ZSTD_endStream(cctx, &out) == 0;
  ZSTD_freeCCtx(cctx);
  if (!compressed_ok) return false;

  std::array<char, 64> back{};
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  ZSTD_inBuffer frame{compressed.data(), out.pos, 0};
  ZSTD_outBuffer restored{back.data(), back.size(), 0};
  const bool ok = !ZSTD_isError(ZSTD_initDStream(dctx)) && !ZSTD_isError(ZSTD_DCtx_loadDictionary(dctx, nullptr, 0)) &&
                  ZSTD_DStreamInSize() > 0 && ZSTD_decompressStream(dctx, &restored, &frame) == 0 &&
                  !ZSTD_isError(ZSTD_DCtx_reset(dctx, ZSTD_reset_session_only));
  ZSTD_freeDCtx(dctx);
  const std::size_t generic_error = static_cast<std::size_t>(-ZSTD_error_GENERIC);
  return ok && std::string_view(back.data(), restored.pos) == kText && ZSTD_isError(generic_error) &&
         *ZSTD_getErrorName(generic_error) != '\0';
}

// SHA-256 of "abc" (FIPS 180-2, appendix B.1) begins with these bytes.
bool sha256_known_answer() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest("abc", 3, digest.data(), &size, EVP_sha256(), nullptr) != 1 || size != 32) return false;
  constexpr std::array<unsigned char, 4> kHead{0xba, 0x78, 0x16, 0xbf};
  return std::memcmp(digest.data(), kHead.data(), kHead.size()) == 0;
}

}  // namespace

// 0 when both libraries work from inside this object; a bit per failing library otherwise.
extern "C" __attribute__((visibility("default"))) int tovra_static_link_probe() {
  return (zstd_round_trip() ? 0 : 1) | (sha256_known_answer() ? 0 : 2);
}
