/*
 * Carries out the set operations on one tagged word, so most of them first sort out which form
 * each operand has: empty, inline id or owned bitmap. Changes of form go through set_single,
 * set_bitmap and clear, which free the bitmap held before. Operations that can shrink a bitmap end
 * with drop_if_empty, so a zero word stays the one sign of an empty set. A bitmap cut down to a
 * single id may remain a bitmap, so equal sets can differ in form.
 */
#include "engine/doc_bitmap.hpp"

#include <algorithm>

#include "common/fatal.hpp"

namespace tovra::engine {

namespace {

// Passes a new bitmap through, or ends the process when the library returned null; a null stored
// in word_ would read as an empty set.
roaring_bitmap_t* checked(roaring_bitmap_t* bitmap) {
  if (bitmap == nullptr) fatal_fault("out of memory in a bitmap operation");
  return bitmap;
}

roaring_bitmap_t* bitmap_of_two(std::uint32_t a, std::uint32_t b) {
  roaring_bitmap_t* bitmap = checked(roaring_bitmap_create());
  roaring_bitmap_add(bitmap, a);
  roaring_bitmap_add(bitmap, b);
  return bitmap;
}

}  // namespace

DocBitmap::~DocBitmap() {
  if (is_bitmap()) roaring_bitmap_free(bitmap());
}

// A bitmap is copied in full so that each object frees its own; for the other two forms the word
// is the whole value.
DocBitmap::DocBitmap(const DocBitmap& other)
    : word_(other.is_bitmap() ? reinterpret_cast<std::uintptr_t>(checked(roaring_bitmap_copy(other.bitmap())))
                              : other.word_) {}

DocBitmap& DocBitmap::operator=(const DocBitmap& other) {
  // Move assignment swaps the words, so the temporary leaves with the old bitmap and its
  // destructor frees it.
  if (this != &other) *this = DocBitmap(other);
  return *this;
}

void DocBitmap::set_single(std::uint32_t id) noexcept {
  clear();
  // The tag keeps id 0 apart from the empty set: id 0 is stored as 1, id 5 as 0x500000001. The
  // cast comes before the shift because shifting a 32-bit value by 32 is undefined.
  word_ = static_cast<std::uintptr_t>(id) << 32 | kSingleTag;
}

void DocBitmap::set_bitmap(roaring_bitmap_t* bitmap) noexcept {
  clear();
  word_ = reinterpret_cast<std::uintptr_t>(bitmap);
  // An odd address would read back as an inline id.
  TOVRA_ASSERT(!is_single());
  drop_if_empty();
}

void DocBitmap::clear() noexcept {
  if (is_bitmap()) roaring_bitmap_free(bitmap());
  word_ = 0;
}

void DocBitmap::drop_if_empty() noexcept {
  if (is_bitmap() && roaring_bitmap_is_empty(bitmap())) clear();
}

void DocBitmap::insert(std::uint32_t id) {
  if (word_ == 0) {
    set_single(id);
  } else if (is_single()) {
    // bitmap_of_two runs before set_bitmap clears the word, so the inline id is still there to
    // read. Inserting the same id again keeps the inline form.
    if (single() != id) set_bitmap(bitmap_of_two(single(), id));
  } else {
    roaring_bitmap_add(bitmap(), id);
  }
}

bool DocBitmap::contains(std::uint32_t id) const noexcept {
  if (is_single()) return single() == id;
  return word_ != 0 && roaring_bitmap_contains(bitmap(), id);
}

std::uint64_t DocBitmap::cardinality() const noexcept {
  if (is_single()) return 1;
  return word_ == 0 ? 0 : roaring_bitmap_get_cardinality(bitmap());
}

void DocBitmap::union_with(const DocBitmap& other) {
  if (other.word_ == 0 || this == &other) return;
  if (other.is_single()) {
    insert(other.single());
  } else if (word_ == 0) {
    *this = other;
  } else if (is_single()) {
    // The other set's bitmap serves as the base, and this set's own id is added before set_bitmap
    // overwrites the word that holds it.
    roaring_bitmap_t* merged = checked(roaring_bitmap_copy(other.bitmap()));
    roaring_bitmap_add(merged, single());
    set_bitmap(merged);
  } else {
    roaring_bitmap_or_inplace(bitmap(), other.bitmap());
  }
}

void DocBitmap::intersect_with(const DocBitmap& other) {
  if (word_ == 0 || this == &other) return;
  if (other.word_ == 0) {
    clear();
  } else if (is_single()) {
    if (!other.contains(single())) clear();
  } else if (other.is_single()) {
    const std::uint32_t id = other.single();
    if (roaring_bitmap_contains(bitmap(), id)) {
      set_single(id);
    } else {
      clear();
    }
  } else {
    // Two non-empty bitmaps may share no id, for example {1, 2} and {3, 4}.
    roaring_bitmap_and_inplace(bitmap(), other.bitmap());
    drop_if_empty();
  }
}

void DocBitmap::subtract(const DocBitmap& other) {
  if (word_ == 0 || other.word_ == 0) return;
  if (this == &other) {
    clear();
  } else if (is_single()) {
    if (other.contains(single())) clear();
  } else if (other.is_single()) {
    roaring_bitmap_remove(bitmap(), other.single());
    drop_if_empty();
  } else {
    roaring_bitmap_andnot_inplace(bitmap(), other.bitmap());
    drop_if_empty();
  }
}

// Sorts the inputs into bitmaps and inline ids, merges the bitmaps with one library call and adds
// the inline ids in bulk. Empty sets are skipped.
DocBitmap DocBitmap::union_of(std::span<const DocBitmap* const> sets) {
  std::vector<const roaring_bitmap_t*> bitmaps;
  std::vector<std::uint32_t> singles;
  for (const DocBitmap* set : sets) {
    if (set->is_single()) {
      singles.push_back(set->single());
    } else if (set->word_ != 0) {
      bitmaps.push_back(set->bitmap());
    }
  }
  DocBitmap result;
  if (bitmaps.empty()) {
    // Equal inline ids must collapse before the size decides the form: 7, 7 becomes one inline id,
    // while 7, 3, 7 becomes a bitmap of 3 and 7.
    std::sort(singles.begin(), singles.end());
    singles.erase(std::unique(singles.begin(), singles.end()), singles.end());
    if (singles.size() == 1) {
      result.set_single(singles.front());
    } else if (!singles.empty()) {
      result.set_bitmap(checked(roaring_bitmap_of_ptr(singles.size(), singles.data())));
    }
    return result;
  }
  // Even a lone bitmap is copied, because result frees what it holds and the input still owns the
  // original.
  roaring_bitmap_t* merged = bitmaps.size() == 1 ? roaring_bitmap_copy(bitmaps.front())
                                                 : roaring_bitmap_or_many(bitmaps.size(), bitmaps.data());
  checked(merged);
  if (!singles.empty()) roaring_bitmap_add_many(merged, singles.size(), singles.data());
  result.set_bitmap(merged);
  return result;
}

void DocBitmap::copy_to(std::uint32_t* out) const {
  if (is_single()) {
    *out = single();
  } else if (word_ != 0) {
    roaring_bitmap_to_uint32_array(bitmap(), out);
  }
}

std::vector<std::uint32_t> DocBitmap::to_vector() const {
  std::vector<std::uint32_t> ids(cardinality());
  copy_to(ids.data());
  return ids;
}

void DocBitmap::optimize() {
  if (!is_bitmap()) return;
  roaring_bitmap_run_optimize(bitmap());
  roaring_bitmap_shrink_to_fit(bitmap());
}

}  // namespace tovra::engine
