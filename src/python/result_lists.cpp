#include "python/result_lists.hpp"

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
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(ids.cardinality())));
  if (!list) return fail(fetch_python_error());
  Py_ssize_t index = 0;
  bool failed = false;
  ids.for_each([&](std::uint32_t id) {
    if (failed) return;
    PyObject* item = new_str(state.doc_codes[id]);
    if (item == nullptr) {
      failed = true;
      return;
    }
    PyList_SetItem(list.get(), index++, item);
  });
  if (failed) return fail(fetch_python_error());
  return list;
}

}  // namespace tovra::python
