// CodeStrings: one str object per doc id, its record's code, made once and handed out by
// `filter` and `find` as new references inside a new list, so a result costs a reference
// per code instead of a new str (allocating, decoding and later freeing one was most of
// the time of a large result).
//
// Held by the Python object beside its engine state (the engine holds no Python object)
// and released with it. An entry is made at the first result that needs it, not as the
// record is added: the strs of one result are then made one after another, close together
// in memory, so later results touch few cache lines and pages (the callers' own str
// objects, scattered among their records, made a large result 2.5 times slower), and a
// record that no result names costs only its empty entry.
//
// Readers run under the shared borrow, several at once and nested: Python code that a
// conversion runs, or a garbage collection that allocating the result list starts (its
// __del__ code), may call filter or find on the same object. So every reader calls
// cover(doc count) before it makes any Python object, and the doc count cannot change
// while a shared borrow is held: after the first reader no cover resizes anything, and no
// reader's loop ever sees the entries move. Entries only go from empty to made.
//
// load_snapshot calls reset() right after it resets the engine state: the loaded records'
// entries are then made at their first result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/text_column.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

class CodeStrings {
 public:
  CodeStrings() = default;
  CodeStrings(const CodeStrings&) = delete;
  CodeStrings& operator=(const CodeStrings&) = delete;

  // Drops every entry (the strs are released; that runs no Python code).
  void reset() noexcept;

  // Room for an entry per doc id below count, new ones empty; never shrinks. Throws
  // std::bad_alloc (nothing changed) when there is no memory for it.
  void cover(std::size_t count);

  // A new reference to the str of doc id's code, made from codes[id] when the entry is
  // empty; nullptr with the Python error set when that fails. id is below the covered count.
  [[nodiscard]] PyObject* get(std::uint32_t id, const engine::TextColumn& codes) {
    PyObject* str = entries_[id].get();
    if (str == nullptr) [[unlikely]] return make(id, codes);
    Py_INCREF(str);
    return str;
  }

  // Starts loading what get(id) touches, for a loop a few ids ahead.
  void prefetch(std::uint32_t id) const noexcept {
    if (PyObject* str = entries_[id].get()) __builtin_prefetch(str, 1);
  }

 private:
  [[nodiscard]] PyObject* make(std::uint32_t id, const engine::TextColumn& codes);

  std::vector<PyRef> entries_;  // by doc id; empty until a result needs it
};

}  // namespace tovra::python
