#include "python/result_lists.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "python/exceptions.hpp"

namespace tovra::python {

namespace {

PyObject* new_str_unaligned(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// The interpreter's decoder reads ASCII a word at a time only from a word-aligned start;
// a code in a text column starts anywhere, so a short one is first copied to an aligned
// buffer (a code of ~10 bytes: about 20 ns less a str).
PyObject* new_str(std::string_view text) {
  static constexpr std::size_t kCopied = 64;  // longer texts: the byte loop is a small part
  if (text.size() > kCopied) return new_str_unaligned(text);
  alignas(alignof(std::size_t)) char copy[kCopied];
  std::memcpy(copy, text.data(), text.size());
  return new_str_unaligned(std::string_view(copy, text.size()));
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
  const engine::TextColumn& codes = state.doc_codes;
  for (std::size_t i = 0; i < std::min(count, kAhead); ++i) codes.prefetch(order[i]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) codes.prefetch(order[i + kAhead]);
    // Halfway there the code's offsets are in cache: start loading its bytes.
    if (i + kAhead / 2 < count) __builtin_prefetch(codes[order[i + kAhead / 2]].data());
    PyObject* item = new_str(codes[order[i]]);
    if (item == nullptr) return fail(fetch_python_error());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list;
}

}  // namespace tovra::python
