// DocBitmap: a compressed set of doc ids (Roaring bitmap) with value semantics.
#pragma once

#include <cstdint>
#include <utility>

#include <roaring/roaring.h>

namespace tovra::engine {

class DocBitmap {
 public:
  DocBitmap() noexcept = default;  // allocates nothing until the first insert
  ~DocBitmap();
  DocBitmap(const DocBitmap& other);
  DocBitmap& operator=(const DocBitmap& other);
  DocBitmap(DocBitmap&& other) noexcept : bitmap_(std::exchange(other.bitmap_, nullptr)) {}
  DocBitmap& operator=(DocBitmap&& other) noexcept {
    std::swap(bitmap_, other.bitmap_);
    return *this;
  }

  void insert(std::uint32_t id);
  [[nodiscard]] bool contains(std::uint32_t id) const noexcept;
  [[nodiscard]] std::uint64_t cardinality() const noexcept;
  [[nodiscard]] bool empty() const noexcept { return cardinality() == 0; }

  void union_with(const DocBitmap& other);
  void intersect_with(const DocBitmap& other);
  void subtract(const DocBitmap& other);

  // Calls f(id) for every id in ascending order.
  template <class F>
  void for_each(F&& f) const {
    if (bitmap_ == nullptr) return;
    roaring_iterate(
        bitmap_,
        [](std::uint32_t id, void* ctx) {
          (*static_cast<F*>(ctx))(id);
          return true;
        },
        &f);
  }

  [[nodiscard]] const roaring_bitmap_t* raw() const noexcept { return bitmap_; }

 private:
  roaring_bitmap_t* bitmap_ = nullptr;  // nullptr is the empty set
};

}  // namespace tovra::engine
