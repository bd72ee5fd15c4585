// The code fingerprint of a snapshot manifest: SHA-256 of the codes of all records, sorted
// in byte order and joined with "|", as 64 lowercase hex digits.
//
//   codes b, a, b -> sha256("a|b|b");  no codes -> sha256("") = "e3b0c442...b855"
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::snapshot {

// Sorts its own copy of codes (repeats kept) and fingerprints that.
[[nodiscard]] std::string codes_sha256(std::vector<std::string_view> codes);

// The fingerprint of codes already in ascending byte order.
[[nodiscard]] std::string sorted_codes_sha256(std::span<const std::string_view> sorted_codes);

}  // namespace tovra::snapshot
