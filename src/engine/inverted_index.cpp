#include "engine/inverted_index.hpp"

#include <tuple>
#include <utility>

#include "engine/text_rules.hpp"

namespace tovra::engine {

namespace {

void add_key(ValueMap& keys, std::string_view key, std::uint32_t id) {
  // One probe whether or not the key is new; the key string is built only when it is.
  const auto it = keys.lazy_emplace(key, [&](const ValueMap::constructor& construct) {
    construct(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
  });
  it->second.insert(id);
}

}  // namespace

void InvertedIndex::index_part(ValueMap& keys, std::string_view part, std::uint32_t id) {
  if (part.empty()) return;
  std::size_t dot = part.find('.');
  if (dot == std::string_view::npos) {
    add_key(keys, part, id);
    return;
  }
  // Each non-empty trimmed piece extends the prefix; a piece after the first is joined
  // with "." even onto an empty prefix, which is how '.x' keeps its dot.
  prefix_.clear();
  for (std::size_t start = 0, number = 0;; ++number) {
    const std::string_view piece = trim_white_space(part.substr(start, dot - start));
    if (!piece.empty()) {
      if (number != 0) prefix_ += '.';
      prefix_ += piece;
      add_key(keys, prefix_, id);
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
    dot = part.find('.', start);
  }
}

void InvertedIndex::index_field_value(std::string_view field, std::string_view value, std::uint32_t id) {
  if (value.empty()) return;
  auto field_it = fields_.find(field);
  if (field_it == fields_.end()) field_it = fields_.emplace(std::string(field), ValueMap()).first;
  ValueMap& keys = field_it->second;
  std::size_t bar = value.find('|');
  if (bar == std::string_view::npos) {
    index_part(keys, value, id);
    return;
  }
  for (std::size_t start = 0;;) {
    index_part(keys, trim_white_space(value.substr(start, bar - start)), id);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
    bar = value.find('|', start);
  }
}

const ValueMap* InvertedIndex::find_field(std::string_view field) const {
  const auto it = fields_.find(field);
  return it == fields_.end() ? nullptr : &it->second;
}

}  // namespace tovra::engine
