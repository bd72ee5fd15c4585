// A record's fields. `FieldValues` collects the values pushed for each field while a
// record is added; `JoinedFields` is what the record keeps: each field's distinct non-empty
// values in first-seen order joined with "|" (values x|y, x join to "x|y|x": a value that
// holds "|" is compared whole).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/hash_map.hpp"

namespace tovra::engine {

struct FieldEntry {
  std::string name;
  std::vector<std::string> values;  // never holds an empty string
};

class FieldValues {
 public:
  // Appends value to the field's list; an empty value changes nothing.
  void push(std::string_view field, std::string_view value);
  [[nodiscard]] const std::vector<FieldEntry>& entries() const noexcept { return entries_; }

 private:
  // Records usually have a handful of fields, found faster by a scan than by hashing;
  // past this many the name index takes over so a wide record is not quadratic.
  static constexpr std::size_t kScanLimit = 8;

  std::vector<FieldEntry> entries_;  // first-pushed order; names distinct
  StringMap<std::size_t> positions_;  // name -> entry; empty until past kScanLimit
};

struct JoinedField {
  std::string name;
  std::string value;
  friend bool operator==(const JoinedField&, const JoinedField&) = default;
};

// Field name to joined value; names are distinct. Kept as a flat list (a record has few
// fields); its order is unspecified to readers and only shows in the index file.
class JoinedFields {
 public:
  // Sets the field's value, replacing an earlier one of the same name (a linear scan).
  void insert_or_assign(std::string name, std::string value);
  // Adds a field the caller knows is not present yet (names from a map, for instance);
  // no scan. A repeated name breaks the distinct-names invariant.
  void push_distinct(std::string name, std::string value);
  void reserve(std::size_t count) { fields_.reserve(count); }
  [[nodiscard]] const std::string* find(std::string_view name) const;
  [[nodiscard]] std::size_t size() const noexcept { return fields_.size(); }
  [[nodiscard]] bool empty() const noexcept { return fields_.empty(); }
  [[nodiscard]] auto begin() const noexcept { return fields_.begin(); }
  [[nodiscard]] auto end() const noexcept { return fields_.end(); }

  friend bool operator==(const JoinedFields&, const JoinedFields&) = default;

 private:
  std::vector<JoinedField> fields_;
};

inline void push_field_value(FieldValues& field_values, std::string_view field, std::string_view value) {
  field_values.push(field, value);
}

// Each field's distinct non-empty values, compared as bytes, in first-pushed order.
[[nodiscard]] JoinedFields join_field_values(const FieldValues& field_values);

// "a", "b" -> "a|b"; no items give ""; nothing is escaped.
[[nodiscard]] std::string join_with_pipe(const std::vector<std::string>& items);

}  // namespace tovra::engine
