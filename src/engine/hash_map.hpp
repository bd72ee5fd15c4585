// The engine's hash maps. Their iteration order is unspecified and nothing may rely on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>
#include <absl/strings/string_view.h>

namespace tovra::engine {

// Transparent hashing of std::string keys by std::string_view, whatever string_view type
// the installed abseil uses.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return absl::Hash<absl::string_view>{}(absl::string_view(s.data(), s.size()));
  }
};

struct StringEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

template <class K, class V>
using HashMap = absl::flat_hash_map<K, V>;

// String-keyed maps look up by std::string_view without building a key.
template <class V>
using StringMap = absl::flat_hash_map<std::string, V, StringHash, StringEq>;

}  // namespace tovra::engine
