#include "engine/record_fields.hpp"

#include <algorithm>

namespace tovra::engine {

void FieldValues::push(std::string_view field, std::string_view value) {
  if (value.empty()) return;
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
  if (entries_.size() > kScanLimit) {
    positions_.reserve(entries_.size() * 2);
    for (std::size_t i = 0; i < entries_.size(); ++i) positions_.emplace(entries_[i].name, i);
  }
}

void JoinedFields::insert_or_assign(std::string name, std::string value) {
  for (JoinedField& field : fields_) {
    if (field.name == name) {
      field.value = std::move(value);
      return;
    }
  }
  fields_.push_back(JoinedField{std::move(name), std::move(value)});
}

void JoinedFields::push_distinct(std::string name, std::string value) {
  fields_.push_back(JoinedField{std::move(name), std::move(value)});
}

const std::string* JoinedFields::find(std::string_view name) const {
  for (const JoinedField& field : fields_) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

JoinedFields join_field_values(const FieldValues& field_values) {
  JoinedFields joined;
  joined.reserve(field_values.entries().size());
  std::vector<std::string_view> kept;  // reused across fields
  for (const FieldEntry& entry : field_values.entries()) {
    kept.clear();
    std::size_t length = 0;
    for (const std::string& value : entry.values) {
      if (value.empty() || std::find(kept.begin(), kept.end(), std::string_view(value)) != kept.end()) continue;
      kept.push_back(value);
      length += value.size() + 1;
    }
    if (kept.empty()) continue;
    std::string text;
    text.reserve(length - 1);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i != 0) text += '|';
      text += kept[i];
    }
    // FieldValues names are distinct already.
    joined.push_distinct(entry.name, std::move(text));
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
