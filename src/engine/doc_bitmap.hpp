// DocBitmap: a set of doc ids with value semantics: empty, one id held inline, or a
// Roaring bitmap once it holds two or more. Most index keys ("code", "name") carry one
// record, so the inline form spares a Roaring allocation per key.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <roaring/roaring.h>

namespace tovra::engine {

class DocBitmap {
 public:
  DocBitmap() noexcept = default;  // allocates nothing until a second id arrives
  ~DocBitmap();
  DocBitmap(const DocBitmap& other);
  DocBitmap& operator=(const DocBitmap& other);
  DocBitmap(DocBitmap&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
  DocBitmap& operator=(DocBitmap&& other) noexcept {
    std::swap(word_, other.word_);
    return *this;
  }

  void insert(std::uint32_t id);
  [[nodiscard]] bool contains(std::uint32_t id) const noexcept;
  [[nodiscard]] std::uint64_t cardinality() const noexcept;
  [[nodiscard]] bool empty() const noexcept { return word_ == 0; }
  void clear() noexcept;

  void union_with(const DocBitmap& other);
  void intersect_with(const DocBitmap& other);
  void subtract(const DocBitmap& other);

  // The union of every set in sets (null pointers not allowed), in one pass.
  [[nodiscard]] static DocBitmap union_of(std::span<const DocBitmap* const> sets);

  // Calls f(id) for every id in ascending order.
  template <class F>
  void for_each(F&& f) const {
    if (is_single()) {
      f(single());
    } else if (word_ != 0) {
      roaring_iterate(
          bitmap(),
          [](std::uint32_t id, void* ctx) {
            (*static_cast<std::remove_reference_t<F>*>(ctx))(id);
            return true;
          },
          const_cast<std::remove_cvref_t<F>*>(std::addressof(f)));
    }
  }

  // Writes the ids in ascending order to out, which holds cardinality() entries.
  void copy_to(std::uint32_t* out) const;
  [[nodiscard]] std::vector<std::uint32_t> to_vector() const;

  // Compresses runs and releases spare capacity; for sets that stop growing.
  void optimize();

 private:
  // 0: empty; low bit 1: one id in the upper 32 bits; else a roaring_bitmap_t* that is
  // never empty (malloc alignment keeps the low bit of a pointer clear).
  static_assert(sizeof(std::uintptr_t) == 8, "the inline id needs 64-bit words");
  static constexpr std::uintptr_t kSingleTag = 1;

  [[nodiscard]] bool is_single() const noexcept { return (word_ & kSingleTag) != 0; }
  [[nodiscard]] bool is_bitmap() const noexcept { return word_ != 0 && !is_single(); }
  [[nodiscard]] std::uint32_t single() const noexcept { return static_cast<std::uint32_t>(word_ >> 32); }
  [[nodiscard]] roaring_bitmap_t* bitmap() const noexcept { return reinterpret_cast<roaring_bitmap_t*>(word_); }
  void set_single(std::uint32_t id) noexcept;
  void set_bitmap(roaring_bitmap_t* bitmap) noexcept;  // takes ownership; frees the old one
  void drop_if_empty() noexcept;

  std::uintptr_t word_ = 0;
};

}  // namespace tovra::engine
