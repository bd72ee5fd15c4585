#include "engine/doc_bitmap.hpp"

#include "common/fatal.hpp"

namespace tovra::engine {

namespace {
roaring_bitmap_t* create_bitmap() {
  roaring_bitmap_t* bitmap = roaring_bitmap_create();
  if (bitmap == nullptr) fatal_fault("out of memory creating a bitmap");
  return bitmap;
}
}  // namespace

DocBitmap::~DocBitmap() {
  if (bitmap_ != nullptr) roaring_bitmap_free(bitmap_);
}

DocBitmap::DocBitmap(const DocBitmap& other)
    : bitmap_(other.bitmap_ == nullptr ? nullptr : roaring_bitmap_copy(other.bitmap_)) {
  if (other.bitmap_ != nullptr && bitmap_ == nullptr) fatal_fault("out of memory copying a bitmap");
}

DocBitmap& DocBitmap::operator=(const DocBitmap& other) {
  if (this != &other) *this = DocBitmap(other);
  return *this;
}

void DocBitmap::insert(std::uint32_t id) {
  if (bitmap_ == nullptr) bitmap_ = create_bitmap();
  roaring_bitmap_add(bitmap_, id);
}

bool DocBitmap::contains(std::uint32_t id) const noexcept {
  return bitmap_ != nullptr && roaring_bitmap_contains(bitmap_, id);
}

std::uint64_t DocBitmap::cardinality() const noexcept {
  return bitmap_ == nullptr ? 0 : roaring_bitmap_get_cardinality(bitmap_);
}

void DocBitmap::union_with(const DocBitmap& other) {
  if (other.bitmap_ == nullptr) return;
  if (bitmap_ == nullptr) {
    *this = other;
    return;
  }
  roaring_bitmap_or_inplace(bitmap_, other.bitmap_);
}

void DocBitmap::intersect_with(const DocBitmap& other) {
  if (bitmap_ == nullptr) return;
  if (other.bitmap_ == nullptr) {
    roaring_bitmap_free(std::exchange(bitmap_, nullptr));
    return;
  }
  roaring_bitmap_and_inplace(bitmap_, other.bitmap_);
}

void DocBitmap::subtract(const DocBitmap& other) {
  if (bitmap_ == nullptr || other.bitmap_ == nullptr) return;
  roaring_bitmap_andnot_inplace(bitmap_, other.bitmap_);
}

}  // namespace tovra::engine
