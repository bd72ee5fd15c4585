#include "engine/inverted_index.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "engine/text_rules.hpp"

namespace tovra::engine {

namespace {

constexpr std::size_t kMaxChunkSize = 64 * 1024;

}  // namespace

std::string_view ValueMap::KeyRef::view() const noexcept {
  std::size_t size = 0;
  const unsigned char* p = at;
  for (unsigned shift = 0;; shift += 7) {
    size |= std::size_t{*p & 0x7Fu} << shift;
    if ((*p++ & 0x80u) == 0) break;
  }
  return {reinterpret_cast<const char*>(p), size};
}

ValueMap::KeyRef ValueMap::store(std::string_view key) {
  unsigned char length[10];
  std::size_t length_size = 0;
  for (std::size_t rest = key.size();; rest >>= 7) {
    length[length_size++] = static_cast<unsigned char>((rest & 0x7F) | (rest > 0x7F ? 0x80 : 0));
    if (rest <= 0x7F) break;
  }
  const std::size_t need = length_size + key.size();
  unsigned char* at;
  if (need <= free_size_) {
    at = free_;
    free_ += need;
    free_size_ -= need;
  } else if (need > next_chunk_size_ / 2) {
    // A long key gets a chunk of its own, so the tail of the current chunk stays in use.
    chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(need));
    at = chunks_.back().get();
  } else {
    chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(next_chunk_size_));
    at = chunks_.back().get();
    free_ = at + need;
    free_size_ = next_chunk_size_ - need;
    next_chunk_size_ = std::min(next_chunk_size_ * 2, kMaxChunkSize);
  }
  std::memcpy(at, length, length_size);
  std::memcpy(at + length_size, key.data(), key.size());
  return KeyRef{at};
}

void ValueMap::swap(ValueMap& other) noexcept {
  slots_.swap(other.slots_);
  chunks_.swap(other.chunks_);
  std::swap(free_, other.free_);
  std::swap(free_size_, other.free_size_);
  std::swap(next_chunk_size_, other.next_chunk_size_);
}

const DocBitmap* ValueMap::find(std::string_view key) const {
  const auto it = slots_.find(key);
  return it == slots_.end() ? nullptr : &it->second;
}

DocBitmap& ValueMap::find_or_add(std::string_view key) {
  // One probe whether or not the key is new; the key is stored only when it is.
  const auto it = slots_.lazy_emplace(key, [&](const auto& construct) {
    construct(std::piecewise_construct, std::forward_as_tuple(store(key)), std::forward_as_tuple());
  });
  return it->second;
}

void InvertedIndex::index_part(ValueMap& keys, std::string_view part, std::uint32_t id) {
  if (part.empty()) return;
  if (part.find('.') == std::string_view::npos) {
    keys.find_or_add(part).insert(id);
    return;
  }
  // Each non-empty trimmed piece extends the prefix; a piece after the first is joined
  // with "." even onto an empty prefix, which is how '.x' keeps its dot.
  prefix_.clear();
  std::size_t number = 0;
  for_each_piece(part, '.', [&](std::string_view raw_piece) {
    const std::string_view piece = trim_white_space(raw_piece);
    if (!piece.empty()) {
      if (number != 0) prefix_ += '.';
      prefix_ += piece;
      keys.find_or_add(prefix_).insert(id);
    }
    ++number;
  });
}

void InvertedIndex::index_field_value(std::string_view field, std::string_view value, std::uint32_t id) {
  if (value.empty()) return;
  auto field_it = fields_.find(field);
  if (field_it == fields_.end()) field_it = fields_.emplace(std::string(field), ValueMap()).first;
  ValueMap& keys = field_it->second;
  if (value.find('|') == std::string_view::npos) {
    index_part(keys, value, id);  // a lone part is not trimmed
    return;
  }
  for_each_piece(value, '|', [&](std::string_view part) { index_part(keys, trim_white_space(part), id); });
}

const ValueMap* InvertedIndex::find_field(std::string_view field) const {
  const auto it = fields_.find(field);
  return it == fields_.end() ? nullptr : &it->second;
}

}  // namespace tovra::engine
