/*
 * Hashes a list of codes with OpenSSL's SHA-256 and returns the digest as hex text. Unsorted codes
 * are sorted first and then take the same path as sorted ones, through a digest object that
 * gathers short pieces in a buffer. A failing OpenSSL call goes to fatal_fault, not to the caller.
 */
#include "snapshot/code_fingerprint.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "common/fatal.hpp"

namespace tovra::snapshot {

namespace {

struct FreeDigest {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// The codes joined with "|" go to the digest through one small buffer instead of being
// joined in memory first.
class JoinedDigest {
 public:
  JoinedDigest() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      fatal_fault("OpenSSL could not start a SHA-256 digest");
    }
  }

  void add(std::string_view text) {
    if (text.size() >= sizeof buffer_) {
      // Buffered bytes come earlier in the joined text, so they must be hashed before this one.
      flush();
      update(text);
      return;
    }
    // With used_ at 16380, 4 bytes still fit and 5 flush first; used_ never exceeds the buffer, so
    // the subtraction cannot wrap.
    if (text.size() > sizeof buffer_ - used_) flush();
    std::copy(text.begin(), text.end(), buffer_ + used_);
    used_ += text.size();
  }

  // Ends the digest, so call it once, after the last add.
  std::string hex() {
    flush();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) fatal_fault("OpenSSL could not end a SHA-256 digest");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned i = 0; i < length; ++i) {
      text += kHex[digest[i] >> 4];
      text += kHex[digest[i] & 0xF];
    }
    return text;
  }

 private:
  void flush() {
    update(std::string_view(buffer_, used_));
    used_ = 0;
  }
  void update(std::string_view text) {
    if (!text.empty() && EVP_DigestUpdate(context_.get(), text.data(), text.size()) != 1) {
      fatal_fault("OpenSSL could not update a SHA-256 digest");
    }
  }

  std::unique_ptr<EVP_MD_CTX, FreeDigest> context_;
  char buffer_[16384];
  std::size_t used_ = 0;
};

}  // namespace

std::string codes_sha256(std::vector<std::string_view> codes) {
  std::sort(codes.begin(), codes.end());
  return sorted_codes_sha256(codes);
}

std::string sorted_codes_sha256(std::span<const std::string_view> sorted_codes) {
  JoinedDigest digest;
  for (std::size_t i = 0; i < sorted_codes.size(); ++i) {
    // An empty code keeps its separator: "", "a" gives "|a".
    if (i != 0) digest.add("|");
    digest.add(sorted_codes[i]);
  }
  return digest.hex();
}

}  // namespace tovra::snapshot
