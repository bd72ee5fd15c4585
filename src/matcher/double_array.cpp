/*
 * Runs searches over a finished double array through the shared leftmost loop, and finds children
 * kept in the side table.
 */
#include "matcher/double_array.hpp"

#include <algorithm>

#include "matcher/leftmost_search.hpp"

namespace tovra::matcher {

template <class Units>
void DoubleArray<Units>::find_all(std::string_view haystack, void (*on_match)(void*, const Match&), void* ctx) const {
  leftmost_search(*this, prefilter_, lengths_, haystack, on_match, ctx);
}

template <class Units>
std::uint32_t DoubleArray<Units>::sparse_child(std::uint32_t state, std::uint32_t code) const noexcept {
  // The result needs no end check: step() comes here only for states with the kSparse bit, and
  // each of those has an entry. The search relies on finish() having sorted the entries by slot.
  const auto entry = std::lower_bound(sparse_.begin(), sparse_.end(), state,
                                      [](const SparseState& s, std::uint32_t slot) { return s.slot < slot; });
  const SparseChild* first = sparse_children_.data() + entry->first;
  const SparseChild* last = first + entry->count;
  const SparseChild* it =
      std::lower_bound(first, last, code, [](const SparseChild& c, std::uint32_t v) { return c.code < v; });
  // With children on codes 3 and 7, code 5 stops at 7 and yields kDead, which step() takes as a
  // miss.
  return it != last && it->code == code ? it->slot : kDead;
}

template <class Units>
std::size_t DoubleArray<Units>::memory_usage() const noexcept {
  return sizeof(*this) + slots_.footprint() + lengths_.capacity() * sizeof(std::uint32_t) +
         sparse_.capacity() * sizeof(SparseState) + sparse_children_.capacity() * sizeof(SparseChild) +
         units_.memory_usage();
}

template class DoubleArray<ByteUnits>;
template class DoubleArray<Utf8Units>;

}  // namespace tovra::matcher
