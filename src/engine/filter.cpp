/*
 * Narrows a candidate set one condition at a time: the bitmaps found for a condition's values are
 * united, then intersected with the candidates or subtracted from them. The core's own sets are
 * only read, since changes go through own(), which copies first.
 */
#include "engine/filter.hpp"

namespace tovra::engine {

FilterKey parse_filter_key(std::string_view key) noexcept {
  static constexpr std::string_view kNot = "__not";
  FilterKey parsed{false, key};
  if (key.size() < kNot.size() || !key.ends_with(kNot)) return parsed;
  parsed.negated = true;
  while (parsed.field.ends_with(kNot)) parsed.field.remove_suffix(kNot.size());
  return parsed;
}

DocBitmap& FilterQuery::own() {
  // Once view_ points at own_, later calls copy nothing.
  if (view_ != &own_) {
    own_ = *view_;
    view_ = &own_;
  }
  return own_;
}

void FilterQuery::apply(const FilterKey& key, std::span<const std::string> values) {
  found_.clear();
  if (const ValueMap* keys = core_.inverted_index.find_field(key.field); keys != nullptr && !keys->empty()) {
    for (const std::string& value : values) {
      if (const DocBitmap* ids = keys->find(value)) found_.push_back(ids);
    }
  }

  if (key.negated) {
    // Returning before own() spares a copy of the candidates when nothing would be removed.
    if (found_.empty() || empty()) return;
    if (found_.size() == 1) {
      own().subtract(*found_.front());
    } else {
      own().subtract(DocBitmap::union_of(found_));
    }
    return;
  }

  if (found_.empty()) {
    own_.clear();
    view_ = &own_;
    return;
  }
  // Compares addresses, not contents: after an exclusion that removed ids, view_ is own_, so a
  // plain condition intersects and the removed ids stay out.
  if (view_ == &core_.all_doc_ids) {
    // The first narrowing keeps the union whole: the record roads index only ids that they
    // added to all doc ids, so the union lies within them.
    if (found_.size() == 1) {
      view_ = found_.front();
    } else {
      own_ = DocBitmap::union_of(found_);
      view_ = &own_;
    }
  } else if (found_.size() == 1) {
    own().intersect_with(*found_.front());
  } else {
    own().intersect_with(DocBitmap::union_of(found_));
  }
}

}  // namespace tovra::engine
