#include "python/result_lists.hpp"

#include <algorithm>
#include <memory>

#include "python/exceptions.hpp"

namespace tovra::python {

Result<PyRef> code_list(PyMetadataCore& self, std::span<const std::uint32_t> docs) {
  const engine::TextColumn& codes = self.state.doc_codes;
  CodeStrings& strings = self.code_strings;
  // Before any Python object is made: the list's allocation may run a collection whose
  // __del__ code calls filter or find here again (see CodeStrings).
  strings.cover(codes.size());
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(docs.size())));
  if (!list) return fail(fetch_python_error());
  // Taking a reference writes to each str, a scattered cache miss: load a few ahead.
  static constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < std::min(docs.size(), kAhead); ++i) strings.prefetch(docs[i]);
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (i + kAhead < docs.size()) strings.prefetch(docs[i + kAhead]);
    PyObject* code = strings.get(docs[i], codes);
    if (code == nullptr) return fail(fetch_python_error());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), code);  // steals code
  }
  return list;
}

Result<PyRef> code_list(PyMetadataCore& self, const engine::DocBitmap& ids) {
  const std::size_t count = ids.cardinality();
  const auto docs = std::make_unique_for_overwrite<std::uint32_t[]>(count);
  ids.copy_to(docs.get());
  return code_list(self, std::span<const std::uint32_t>(docs.get(), count));
}

}  // namespace tovra::python
