// InvertedIndex: field name -> index key -> DocBitmap.
//
// A value holding "|" is several alternatives, each trimmed: 'SH|SZ' is found under 'SH'
// and 'SZ'. A part holding "." is a hierarchy indexed under each dotted prefix, its pieces
// trimmed and empty pieces dropped: '601.SH' under '601' and '601.SH', ' a . b' under 'a'
// and 'a.b'; a leading "." stays ('..x' gives '.x'). A value with neither is indexed as it
// is, spaces included. Lookups compare whole keys byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/doc_bitmap.hpp"
#include "engine/hash_map.hpp"
#include "engine/key_hash.hpp"

namespace tovra::engine {

// One field's index keys and their doc ids. Most keys ("code", "name") are unique, so the
// keys are most of the index: each key is stored once, behind a varint length, in
// append-only chunks that never move, and a slot is 16 bytes: a pointer to that stored key
// plus the DocBitmap word (a std::string key made it 40, and a heap block for long keys).
// Small slots keep more of the table in cache while it fills.
//
// The dotted prefixes of one value share its bytes: a prefix longer than a pointer and a
// hash is stored as the address of bytes stored for the whole value, its length and its
// hash, so a value of k levels costs memory linear in its length, not k times its length
// ('a.' * 32000 gave a gigabyte of keys).
class ValueMap {
 public:
  ValueMap() : slots_(0, KeyHash{fresh_hash_seed()}, KeyEq{}) {}
  // A move leaves the source empty, with no tail pointing into chunks it gave away.
  ValueMap(ValueMap&& other) noexcept : slots_(0, KeyHash{0}, KeyEq{}) { swap(other); }
  ValueMap& operator=(ValueMap&& other) noexcept {
    swap(other);
    return *this;
  }
  ValueMap(const ValueMap&) = delete;  // a copy's slots would point into the source's chunks
  ValueMap& operator=(const ValueMap&) = delete;

  // The key's doc ids, or nullptr when the key is not here. Creates nothing.
  [[nodiscard]] const DocBitmap* find(std::string_view key) const;

  // The key's doc ids, an empty bitmap first when the key is new; the key is stored only then.
  DocBitmap& find_or_add(std::string_view key);

  // Adds id under every dotted prefix of text, a dotted part already normalized (pieces
  // trimmed, empty pieces dropped: no "..", no "." at the end, perhaps one at the start).
  // Its prefixes end before each "." past the first byte, and at its end: '.a.b' gives
  // '.a' and '.a.b'. One pass hashes them all, and comparing one with a stored key reads
  // each byte about once over the whole value, so time too is linear in its length.
  void add_prefixes(std::string_view text, std::uint32_t id);

  [[nodiscard]] bool empty() const noexcept { return slots_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return slots_.size(); }

  // Calls f(key, ids) for every key, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, ids] : slots_) f(key.view(), ids);
  }

 private:
  // A stored key: varint(length << 1 | shared), then its bytes, or, when shared, the
  // address of its bytes (stored for a longer key) and its hash, so that growing the table
  // never hashes a long prefix again.
  struct KeyRef {
    const unsigned char* at;
    [[nodiscard]] std::string_view view() const noexcept;
    [[nodiscard]] bool shared() const noexcept { return (*at & 1u) != 0; }
    [[nodiscard]] std::uint64_t shared_hash() const noexcept;  // only when shared()
  };
  // A prefix being looked up: its hash from the one pass, and what is known of the whole
  // text: text[0, match->length) equals match->bytes[0, match->length).
  struct Match {
    const char* bytes = nullptr;
    std::size_t length = 0;
  };
  struct Probe {
    std::string_view text;
    std::uint64_t hash;
    Match* match;
  };
  struct KeyHash {
    using is_transparent = void;
    std::uint64_t seed;
    std::size_t operator()(std::string_view key) const noexcept { return key_hash(seed, key); }
    std::size_t operator()(const Probe& probe) const noexcept { return probe.hash; }
    std::size_t operator()(KeyRef key) const noexcept {
      return key.shared() ? key.shared_hash() : key_hash(seed, key.view());
    }
  };
  struct KeyEq {
    using is_transparent = void;
    static bool equal(const Probe& probe, KeyRef key) noexcept;
    static std::string_view view(std::string_view key) noexcept { return key; }
    static std::string_view view(KeyRef key) noexcept { return key.view(); }
    bool operator()(const Probe& a, KeyRef b) const noexcept { return equal(a, b); }
    bool operator()(KeyRef a, const Probe& b) const noexcept { return equal(b, a); }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return view(a) == view(b);
    }
  };

  // A prefix up to this long is copied: sharing costs a pointer and a hash.
  static constexpr std::size_t kCopiedUpTo = 16;

  [[nodiscard]] unsigned char* allocate(std::size_t size);
  [[nodiscard]] KeyRef store(std::string_view key);
  [[nodiscard]] KeyRef store_shared(const char* bytes, std::size_t length, std::uint64_t hash);
  void swap(ValueMap& other) noexcept;

  absl::flat_hash_map<KeyRef, DocBitmap, KeyHash, KeyEq> slots_;
  std::vector<std::unique_ptr<unsigned char[]>> chunks_;
  unsigned char* free_ = nullptr;  // the unused tail of the last chunk
  std::size_t free_size_ = 0;
  std::size_t next_chunk_size_ = 256;  // doubles up to 64 KiB, so a field of few keys stays small
};

class InvertedIndex {
 public:
  // Adds id under every index key that value yields in field; never fails. A non-empty
  // value that yields no key (' | ', '.') still creates the field, with no key.
  void index_field_value(std::string_view field, std::string_view value, std::uint32_t id);

  // The field's value map, or nullptr when the field was never indexed.
  [[nodiscard]] const ValueMap* find_field(std::string_view field) const;

 private:
  void index_part(ValueMap& keys, std::string_view part, std::uint32_t id);

  StringMap<ValueMap> fields_;
  std::string prefix_;  // reused buffer of the dotted prefix being built
};

}  // namespace tovra::engine
