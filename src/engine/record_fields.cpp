/*
 * Gathers a record's values by field name, then joins each field's distinct values into one packed
 * string of length-prefixed pairs. FieldValues gathers them, join_distinct_entries filters and
 * joins, and JoinedFields keeps the bytes. Lookups, replacement and iteration walk those bytes
 * from the front without bounds checks, so each writer must leave whole name and value pairs
 * behind.
 */
#include "engine/record_fields.hpp"

#include <algorithm>

namespace tovra::engine {

void FieldValues::push(std::string_view field, std::string_view value) {
  if (value.empty()) return;
  // A filled index has taken over from the scan. From then on a new name must enter both
  // containers, or a later push would miss it and add a second entry.
  if (!positions_.empty()) {
    if (const auto it = positions_.find(field); it != positions_.end()) {
      entries_[it->second].values.emplace_back(value);
      return;
    }
    positions_.emplace(std::string(field), entries_.size());
    entries_.push_back(FieldEntry{std::string(field), {std::string(value)}});
    return;
  }
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const FieldEntry& entry) { return entry.name == field; });
  if (it != entries_.end()) {
    it->values.emplace_back(value);
    return;
  }
  entries_.push_back(FieldEntry{std::string(field), {std::string(value)}});
  // The ninth distinct name gets here and indexes all nine entries at once. The map holds
  // positions, which stay right when entries_ reallocates.
  if (entries_.size() > kScanLimit) {
    positions_.reserve(entries_.size() * 2);
    for (std::size_t i = 0; i < entries_.size(); ++i) positions_.emplace(entries_[i].name, i);
  }
}

namespace {

// Writes seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes
// 0xAC 0x02.
void append_length(std::string& out, std::size_t length) {
  for (; length >= 0x80; length >>= 7) out.push_back(static_cast<char>(length | 0x80));
  out.push_back(static_cast<char>(length));
}

// Reads a length at *at and moves *at past it.
std::size_t read_length(const char*& at) noexcept {
  // Undoes append_length: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
  std::size_t length = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return length;
  }
}

std::string_view read_text(const char*& at) noexcept {
  const std::size_t length = read_length(at);
  const std::string_view text(at, length);
  at += length;
  return text;
}

}  // namespace

JoinedField JoinedFields::Iterator::operator*() const noexcept {
  // Reading moves a copy, so dereferencing leaves the iterator where it is.
  const char* at = at_;
  const std::string_view name = read_text(at);
  return {name, read_text(at)};
}

JoinedFields::Iterator& JoinedFields::Iterator::operator++() noexcept {
  read_text(at_);
  read_text(at_);
  return *this;
}

void JoinedFields::insert_or_assign(std::string_view name, std::string_view value) {
  const char* const base = packed_.data();
  for (const char* at = base; at != base + packed_.size();) {
    const std::string_view field_name = read_text(at);
    const char* const value_start = at;
    read_text(at);
    if (field_name != name) continue;
    // The length prefix is replaced together with the value because its own size can change: going
    // from 127 to 128 bytes takes it from one byte to two.
    std::string replacement;
    append_length(replacement, value.size());
    replacement += value;
    packed_.replace(static_cast<std::size_t>(value_start - base), static_cast<std::size_t>(at - value_start),
                    replacement);
    return;
  }
  push_distinct(name, value);
}

void JoinedFields::push_distinct(std::string_view name, std::string_view value) {
  append_length(packed_, name.size());
  packed_ += name;
  append_length(packed_, value.size());
  packed_ += value;
}

void JoinedFields::push_distinct_joined(std::string_view name, std::span<const std::string_view> values) {
  // The length goes in front of the text, so it is summed first: "a" and "bc" give 1 + 3 = 4 for
  // "a|bc". The empty case is split off because size() - 1 would wrap.
  std::size_t length = values.empty() ? 0 : values.size() - 1;
  for (const std::string_view value : values) length += value.size();
  append_length(packed_, name.size());
  packed_ += name;
  append_length(packed_, length);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) packed_ += '|';
    packed_ += values[i];
  }
}

std::optional<std::string_view> JoinedFields::find(std::string_view name) const noexcept {
  for (const JoinedField field : *this) {
    if (field.name == name) return field.value;
  }
  return std::nullopt;
}

std::size_t JoinedFields::size() const noexcept {
  std::size_t count = 0;
  for (Iterator it = begin(); it != end(); ++it) ++count;
  return count;
}

JoinedFields join_field_values(const FieldValues& field_values) {
  return join_distinct_entries(field_values.entries());  // FieldValues names are distinct
}

JoinedFields join_distinct_entries(std::span<const FieldEntry> entries) {
  JoinedFields joined;
  std::vector<std::string_view> kept;  // reused across fields
  for (const FieldEntry& entry : entries) {
    kept.clear();
    for (const std::string& value : entry.values) {
      // Values x, y, x keep x and y, joined as "x|y". The kept views point into the entries'
      // strings, which outlive the join.
      if (value.empty() || std::find(kept.begin(), kept.end(), std::string_view(value)) != kept.end()) continue;
      kept.push_back(value);
    }
    // A field left without values gets no pair, so find reports it as absent rather than empty.
    if (!kept.empty()) joined.push_distinct_joined(entry.name, kept);
  }
  return joined;
}

std::string join_with_pipe(const std::vector<std::string>& items) {
  std::size_t length = items.empty() ? 0 : items.size() - 1;
  for (const std::string& item : items) length += item.size();
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += '|';
    text += items[i];
  }
  return text;
}

}  // namespace tovra::engine
