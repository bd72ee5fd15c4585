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

namespace tovra::engine {

// One field's index keys and their doc ids. Most keys ("code", "name") are unique, so the
// keys are most of the index: each key's bytes are stored once, behind a varint length, in
// append-only chunks that never move, and a slot is 16 bytes: a pointer to that stored key
// plus the DocBitmap word (a std::string key made it 40, and a heap block for long keys).
// Small slots keep more of the table in cache while it fills.
class ValueMap {
 public:
  ValueMap() = default;
  // A move leaves the source empty, with no tail pointing into chunks it gave away.
  ValueMap(ValueMap&& other) noexcept { swap(other); }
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

  [[nodiscard]] bool empty() const noexcept { return slots_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return slots_.size(); }

  // Calls f(key, ids) for every key, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, ids] : slots_) f(key.view(), ids);
  }

 private:
  // A stored key: its varint length, then its bytes.
  struct KeyRef {
    const unsigned char* at;
    [[nodiscard]] std::string_view view() const noexcept;
  };
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return StringHash{}(key); }
    std::size_t operator()(KeyRef key) const noexcept { return StringHash{}(key.view()); }
  };
  struct KeyEq {
    using is_transparent = void;
    static std::string_view view(std::string_view key) noexcept { return key; }
    static std::string_view view(KeyRef key) noexcept { return key.view(); }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return view(a) == view(b);
    }
  };

  [[nodiscard]] KeyRef store(std::string_view key);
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
