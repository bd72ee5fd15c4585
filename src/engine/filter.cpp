/*
 * Splits condition keys and narrows the candidates by one condition at a time. Each apply collects
 * pointers to the index's id sets for the given values in found_, then subtracts their union for a
 * negated key or intersects with it for a plain one. The pointers are borrowed from the index, and
 * the next apply discards them.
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

void FilterQuery::apply(const FilterKey& key, std::span<const std::string> values) {
  found_.clear();
  if (const ValueMap* keys = core_.inverted_index.find_field(key.field); keys != nullptr && !keys->empty()) {
    for (const std::string& value : values) {
      if (const DocBitmap* ids = keys->find(value)) found_.push_back(ids);
    }
  }

  if (key.negated) {
    if (found_.empty() || empty()) return;
    // Subtraction edits in place, so the shared full set must be copied first; the return above
    // spares that copy when nothing matched.
    if (all_) {
      candidates_ = core_.all_doc_ids;
      all_ = false;
    }
    if (found_.size() == 1) {
      candidates_.subtract(*found_.front());
    } else {
      candidates_.subtract(DocBitmap::union_of(found_));
    }
    return;
  }

  if (found_.empty()) {
    // Clearing alone is not enough: while all_ is true, candidates() returns every doc id.
    candidates_.clear();
    all_ = false;
    return;
  }
  if (all_) {
    // The union is a subset of all doc ids already; the intersection keeps that
    // independent of how the index was filled.
    candidates_ = found_.size() == 1 ? *found_.front() : DocBitmap::union_of(found_);
    candidates_.intersect_with(core_.all_doc_ids);
    all_ = false;
  } else if (found_.size() == 1) {
    candidates_.intersect_with(*found_.front());
  } else {
    candidates_.intersect_with(DocBitmap::union_of(found_));
  }
}

}  // namespace tovra::engine
