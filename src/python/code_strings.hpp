// CodeStrings: one str object per doc id, its record's code, made once and handed out by
// `filter` and `find` as new references inside a new list, so a result costs a reference
// per code instead of a new str (allocating, decoding and later freeing one was most of
// the time of a large result).
//
// Held by the Python object beside its engine state (the engine holds no Python object)
// and released with it. An entry is the caller's own str when add_record or
// add_record_payload got the code as an exact str (it already exists, so it costs a
// pointer); otherwise it is made from the stored code at the first result that needs it.
//
// Readers run under the shared borrow, several at once and nested: Python code that a
// conversion runs, or a garbage collection that allocating the result list starts (its
// __del__ code), may call filter or find on the same object. So every reader calls
// cover(doc count) before it makes any Python object, and the doc count cannot change
// while a shared borrow is held: after the first reader no cover resizes anything, and no
// reader's loop ever sees the entries move. Entries only go from empty to set.
//
// load_snapshot calls reset() right after it resets the engine state: the new records'
// entries are then made at their first result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

  // Sets entry id, which cover made room for, to a new reference to str: an exact str
  // whose UTF-8 text is the record's code.
  void set(std::uint32_t id, PyObject* str) noexcept;

  // A new reference to the str of doc id's code (code: its stored text), made when the
  // entry is empty; nullptr with the Python error set when that fails. id < covered count.
  [[nodiscard]] PyObject* get(std::uint32_t id, std::string_view code);

  // Starts loading what get(id) touches, for a loop a few ids ahead.
  void prefetch(std::uint32_t id) const noexcept {
    if (PyObject* str = entries_[id].get()) __builtin_prefetch(str, 1);
  }

 private:
  std::vector<PyRef> entries_;  // by doc id; empty until made or given
};

// A new str of text (UTF-8), as PyUnicode_FromStringAndSize; nullptr with the error set.
[[nodiscard]] PyObject* new_str(std::string_view text);

}  // namespace tovra::python
