#include "engine/inverted_index.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "engine/text_rules.hpp"

namespace tovra::engine {

namespace {

constexpr std::size_t kMaxChunkSize = 64 * 1024;

// Reads the varint at *at and moves *at past it.
std::size_t read_varint(const unsigned char*& at) noexcept {
  std::size_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    value |= std::size_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80u) == 0) return value;
  }
}

// Writes value as a varint at out; returns the bytes written (at most 10).
std::size_t write_varint(unsigned char* out, std::size_t value) noexcept {
  std::size_t size = 0;
  for (;; value >>= 7) {
    out[size++] = static_cast<unsigned char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
    if (value <= 0x7F) return size;
  }
}

}  // namespace

std::string_view ValueMap::KeyRef::view() const noexcept {
  const unsigned char* p = at;
  const std::size_t head = read_varint(p);
  const char* bytes = reinterpret_cast<const char*>(p);
  if ((head & 1) != 0) std::memcpy(&bytes, p, sizeof bytes);
  return {bytes, head >> 1};
}

std::uint64_t ValueMap::KeyRef::shared_hash() const noexcept {
  const unsigned char* p = at;
  read_varint(p);
  std::uint64_t hash;
  std::memcpy(&hash, p + sizeof(const char*), sizeof hash);
  return hash;
}

bool ValueMap::KeyEq::equal(const Probe& probe, KeyRef key) noexcept {
  const std::string_view stored = key.view();
  const std::size_t size = stored.size();
  if (size != probe.text.size()) return false;
  Match& match = *probe.match;
  // Bytes already found equal to these stored ones are not compared again, so the
  // prefixes of one value, shared with one stored text, cost one comparison in all.
  const std::size_t known = stored.data() == match.bytes ? std::min(match.length, size) : 0;
  if (std::memcmp(probe.text.data() + known, stored.data() + known, size - known) != 0) return false;
  if (known == 0 || size > match.length) match = {stored.data(), size};
  return true;
}

unsigned char* ValueMap::allocate(std::size_t need) {
  if (need <= free_size_) {
    unsigned char* at = free_;
    free_ += need;
    free_size_ -= need;
    return at;
  }
  if (need > next_chunk_size_ / 2) {
    // A long key gets a chunk of its own, so the tail of the current chunk stays in use.
    chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(need));
    return chunks_.back().get();
  }
  chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(next_chunk_size_));
  unsigned char* at = chunks_.back().get();
  free_ = at + need;
  free_size_ = next_chunk_size_ - need;
  next_chunk_size_ = std::min(next_chunk_size_ * 2, kMaxChunkSize);
  return at;
}

ValueMap::KeyRef ValueMap::store(std::string_view key) {
  unsigned char head[10];
  const std::size_t head_size = write_varint(head, key.size() << 1);
  unsigned char* at = allocate(head_size + key.size());
  std::memcpy(at, head, head_size);
  std::memcpy(at + head_size, key.data(), key.size());
  return KeyRef{at};
}

ValueMap::KeyRef ValueMap::store_shared(const char* bytes, std::size_t length, std::uint64_t hash) {
  unsigned char head[10];
  const std::size_t head_size = write_varint(head, length << 1 | 1);
  unsigned char* at = allocate(head_size + sizeof bytes + sizeof hash);
  std::memcpy(at, head, head_size);
  std::memcpy(at + head_size, &bytes, sizeof bytes);
  std::memcpy(at + head_size + sizeof bytes, &hash, sizeof hash);
  return KeyRef{at};
}

void ValueMap::swap(ValueMap& other) noexcept {
  slots_.swap(other.slots_);  // the hash seeds go with the slots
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

void ValueMap::add_prefixes(std::string_view text, std::uint32_t id) {
  const std::uint64_t seed = slots_.hash_function().seed;
  KeyHasher hasher(seed);
  Match match;
  // Where shared prefixes point: bytes equal to text, found as a stored key or stored
  // for text's own key before its turn (looked up once, at the first long prefix).
  const char* shared_bytes = nullptr;
  KeyRef whole{nullptr};
  for (std::size_t end = text.find('.', 1);; end = text.find('.', end + 1)) {
    const bool last = end == std::string_view::npos;
    const std::size_t length = last ? text.size() : end;
    if (!last && length > kCopiedUpTo && shared_bytes == nullptr) {
      Probe probe{text, key_hash(seed, text), &match};
      if (const auto it = slots_.find(probe); it != slots_.end()) {
        shared_bytes = it->first.view().data();
      } else {
        whole = store(text);
        shared_bytes = whole.view().data();
      }
      match = {shared_bytes, text.size()};
    }
    const Probe probe{text.substr(0, length), hasher.prefix_hash(text, length), &match};
    const auto it = slots_.lazy_emplace(probe, [&](const auto& construct) {
      KeyRef key = last ? (whole.at != nullptr ? whole : store(text))
                        : length <= kCopiedUpTo ? store(probe.text)
                                                : store_shared(shared_bytes, length, probe.hash);
      construct(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
    });
    it->second.insert(id);
    if (last) return;
  }
}

void InvertedIndex::index_part(ValueMap& keys, std::string_view part, std::uint32_t id) {
  if (part.empty()) return;
  if (part.find('.') == std::string_view::npos) {
    keys.find_or_add(part).insert(id);
    return;
  }
  // The normalized part: each non-empty trimmed piece, joined with "." even onto an empty
  // start, which is how '.x' keeps its dot; its prefixes are the keys.
  prefix_.clear();
  std::size_t number = 0;
  for_each_piece(part, '.', [&](std::string_view raw_piece) {
    const std::string_view piece = trim_white_space(raw_piece);
    if (!piece.empty()) {
      if (number != 0) prefix_ += '.';
      prefix_ += piece;
    }
    ++number;
  });
  if (!prefix_.empty()) keys.add_prefixes(prefix_, id);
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
