#include "engine/search_terms.hpp"
#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> build_method(PyMetadataCore& self, const Arguments&) {
  auto built = engine::rebuild_matcher(self.state);
  if (!built) return fail(std::move(built.error()));
  return none();
}

Result<PyRef> find_method(PyMetadataCore& self, const Arguments& args) {
  auto text = args.text(0);
  if (!text) return fail(text.error());
  const std::vector<std::string_view> codes = engine::find_codes(self.state, *text);
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(codes.size())));
  if (!list) return fail(fetch_python_error());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    PyObject* item = PyUnicode_FromStringAndSize(codes[i].data(), static_cast<Py_ssize_t>(codes[i].size()));
    if (item == nullptr) return fail(fetch_python_error());
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list;
}

}  // namespace tovra::python
