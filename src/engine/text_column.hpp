// An append-only column of texts: every text's bytes in one growing buffer, found by the
// end offset of each entry. Cost per entry: its bytes plus 4 bytes of offset (against 32
// bytes of std::string and a heap block for a text past 15 bytes).
//
// Offsets are kept as their low 32 bits; the entries at which the high part steps up are
// listed apart (none below 4 GiB of text), so any total size works.
//
// A view from operator[] lives until the next append (the buffer may move as it grows).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::engine {

class TextColumn {
 public:
  // Appends text and returns its index.
  std::size_t append(std::string_view text) {
    bytes_.append(text);
    return close_entry();
  }

  // Appends what write(std::string& out) appends to out, written straight into the
  // buffer, and returns its index. write must only append.
  template <class Write>
  std::size_t append_written(Write&& write) {
    write(bytes_);
    return close_entry();
  }

  [[nodiscard]] std::string_view operator[](std::size_t i) const noexcept {
    const std::uint64_t start = i == 0 ? 0 : end_of(i - 1);
    return std::string_view(bytes_.data() + start, end_of(i) - start);
  }

  [[nodiscard]] std::size_t size() const noexcept { return ends_.size(); }
  [[nodiscard]] bool empty() const noexcept { return ends_.empty(); }

  // Starts loading entry i's offsets, for a caller about to read many scattered entries.
  void prefetch(std::size_t i) const noexcept {
    __builtin_prefetch(ends_.data() + i);
    if (i != 0) __builtin_prefetch(ends_.data() + i - 1);
  }

  // Heap bytes held, free capacity included.
  [[nodiscard]] std::size_t memory_usage() const noexcept {
    const std::size_t inline_capacity = std::string().capacity();
    return (bytes_.capacity() > inline_capacity ? bytes_.capacity() + 1 : 0) +
           ends_.capacity() * sizeof(std::uint32_t) + steps_.capacity() * sizeof(std::size_t);
  }

 private:
  std::size_t close_entry() {
    const std::uint64_t end = bytes_.size();
    // One step per 4 GiB passed; a text longer than that passes several at once.
    while (steps_.size() < (end >> 32)) steps_.push_back(ends_.size());
    ends_.push_back(static_cast<std::uint32_t>(end));
    return ends_.size() - 1;
  }

  [[nodiscard]] std::uint64_t end_of(std::size_t i) const noexcept {
    std::uint64_t high = 0;
    if (!steps_.empty()) {  // past 4 GiB only
      high = static_cast<std::uint64_t>(std::upper_bound(steps_.begin(), steps_.end(), i) - steps_.begin());
    }
    return (high << 32) | ends_[i];
  }

  std::string bytes_;
  std::vector<std::uint32_t> ends_;   // low 32 bits of each entry's end offset
  std::vector<std::size_t> steps_;     // step k: the first entry whose end is >= (k + 1) * 4 GiB
};

}  // namespace tovra::engine
