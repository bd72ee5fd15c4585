#include "python/result_lists.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "python/exceptions.hpp"

namespace tovra::python {

namespace {

PyObject* new_str(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace

Result<PyRef> new_str_list(std::span<const std::string_view> texts) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return fail(fetch_python_error());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    PyObject* item = new_str(texts[i]);
    if (item == nullptr) return fail(fetch_python_error());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list;
}

Result<PyRef> codes_of(const engine::MetadataCore& state, const engine::DocBitmap& ids) {
  // A result is a scattered subset of doc_codes, so each code is a cache miss; reading
  // the ids first lets the loop prefetch the codes a few steps ahead of the str it makes.
  static constexpr std::size_t kAhead = 16;  // codes in flight; a few hundred ns of misses
  std::vector<std::uint32_t> order(ids.cardinality());
  ids.copy_to(order.data());
  const std::size_t count = order.size();
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return fail(fetch_python_error());
  const std::string* codes = state.doc_codes.data();
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i) __builtin_prefetch(codes + order[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(codes + order[i + kAhead]);
    // A code too long for the inline buffer lives elsewhere: its object is in cache by now.
    if (i + kAhead / 2 < count) __builtin_prefetch(codes[order[i + kAhead / 2]].data());
    PyObject* item = new_str(codes[order[i]]);
    if (item == nullptr) return fail(fetch_python_error());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list;
}

}  // namespace tovra::python
