// The engine side of `filter`: conditions narrow a candidate set one at a time, so the
// caller can convert a condition's values, apply it, and stop once nothing is left.
//
// Values of one condition are alternatives (their bitmaps are united); conditions all hold
// (plain: intersect; negated: subtract). Values are looked up as whole index keys, never
// split or trimmed: 'SH' finds a record stored with 'SH|SZ', 'SH|SZ' finds nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/doc_bitmap.hpp"
#include "engine/metadata_core.hpp"

namespace tovra::engine {

struct FilterKey {
  bool negated = false;
  std::string_view field;  // a view into the key given to parse_filter_key
};

// A key of at least 5 bytes ending in "__not" is an exclusion; the suffix is removed again
// and again: 'a__not__not' -> 'a', '__not' -> '' (the empty field). 'a__no' stays plain.
[[nodiscard]] FilterKey parse_filter_key(std::string_view key) noexcept;

class FilterQuery {
 public:
  // Candidates start as every doc id of core, which must outlive the query and stay
  // unchanged while it lives.
  explicit FilterQuery(const MetadataCore& core) noexcept : core_(core), view_(&core.all_doc_ids) {}
  FilterQuery(const FilterQuery&) = delete;
  FilterQuery& operator=(const FilterQuery&) = delete;

  // Narrows the candidates by one condition. A field without keys unites nothing: a plain
  // condition then leaves no candidate, an exclusion removes none.
  void apply(const FilterKey& key, std::span<const std::string> values);

  [[nodiscard]] bool empty() const noexcept { return candidates().empty(); }
  // Ascending doc ids through for_each / copy_to.
  [[nodiscard]] const DocBitmap& candidates() const noexcept { return *view_; }

 private:
  // The candidates as a set of the query's own, copied from the one viewed when needed.
  DocBitmap& own();

  const MetadataCore& core_;
  // The candidates, read in place until a condition must change them: all doc ids before
  // the first condition, then the one bitmap that a first plain condition found (a query
  // of one value copies no set at all).
  const DocBitmap* view_;
  DocBitmap own_;
  std::vector<const DocBitmap*> found_;  // reused across conditions
};

}  // namespace tovra::engine
