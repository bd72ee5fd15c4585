// InvertedIndex: field name -> index key -> DocBitmap.
//
// A value holding "|" is several alternatives, each trimmed: 'SH|SZ' is found under 'SH'
// and 'SZ'. A part holding "." is a hierarchy indexed under each dotted prefix, its pieces
// trimmed and empty pieces dropped: '601.SH' under '601' and '601.SH', ' a . b' under 'a'
// and 'a.b'; a leading "." stays ('..x' gives '.x'). A value with neither is indexed as it
// is, spaces included. Lookups compare whole keys byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/doc_bitmap.hpp"
#include "engine/hash_map.hpp"

namespace tovra::engine {

using ValueMap = StringMap<DocBitmap>;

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
