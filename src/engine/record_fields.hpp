// A record's fields. `FieldValues` collects the values pushed for each field while a
// record is added; `JoinedFields` is what the record keeps: each field's distinct non-empty
// values in first-seen order joined with "|" (values x|y, x join to "x|y|x": a value that
// holds "|" is compared whole).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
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

// One field of a JoinedFields, viewed in place: valid until the JoinedFields changes.
struct JoinedField {
  std::string_view name;
  std::string_view value;
  friend bool operator==(const JoinedField&, const JoinedField&) = default;
};

// Field name to joined value; names are distinct. Kept as one string of length-prefixed
// pairs, names and values any bytes (a record has few fields: one block and a scan beat
// two strings and a map entry a field). Its order is unspecified to readers and only
// shows in the index file.
class JoinedFields {
 public:
  class Iterator {
   public:
    using value_type = JoinedField;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(const char* at) noexcept : at_(at) {}
    [[nodiscard]] JoinedField operator*() const noexcept;
    Iterator& operator++() noexcept;
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.at_ == b.at_; }

   private:
    const char* at_ = nullptr;  // the start of a field in the packed text
  };

  // Sets the field's value, replacing an earlier one of the same name in place (a scan).
  void insert_or_assign(std::string_view name, std::string_view value);
  // Adds a field the caller knows is not present yet (names from a map, for instance);
  // no scan. A repeated name breaks the distinct-names invariant.
  void push_distinct(std::string_view name, std::string_view value);
  // push_distinct of the values joined with "|", without building the joined text first.
  void push_distinct_joined(std::string_view name, std::span<const std::string_view> values);
  [[nodiscard]] std::optional<std::string_view> find(std::string_view name) const noexcept;
  [[nodiscard]] std::size_t size() const noexcept;  // counts by a walk
  [[nodiscard]] bool empty() const noexcept { return packed_.empty(); }
  [[nodiscard]] Iterator begin() const noexcept { return Iterator(packed_.data()); }
  [[nodiscard]] Iterator end() const noexcept { return Iterator(packed_.data() + packed_.size()); }

  // Equal fields added in the same order; the same as the list of pairs it stands for.
  friend bool operator==(const JoinedFields&, const JoinedFields&) = default;

 private:
  std::string packed_;  // per field: LEB128 name length, name, LEB128 value length, value
};

inline void push_field_value(FieldValues& field_values, std::string_view field, std::string_view value) {
  field_values.push(field, value);
}

// Each field's distinct non-empty values, compared as bytes, in first-pushed order.
[[nodiscard]] JoinedFields join_field_values(const FieldValues& field_values);

// The same join over entries whose names are already distinct.
[[nodiscard]] JoinedFields join_distinct_entries(std::span<const FieldEntry> entries);

// "a", "b" -> "a|b"; no items give ""; nothing is escaped.
[[nodiscard]] std::string join_with_pipe(const std::vector<std::string>& items);

}  // namespace tovra::engine
