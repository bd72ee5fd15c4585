// add_record_payload: a whole payload dict, converted first, then flattened and added by
// the engine in one step that cannot fail.
#include "engine/flatten.hpp"
#include "engine/record_roads.hpp"
#include "python/methods.hpp"
#include "python/value_conversion.hpp"

namespace tovra::python {

namespace {

// The record's "code" member as the caller's own str, for CodeStrings: the value of the
// last key with that text (the one the payload kept) when it is an exact str whose text
// is the stored code (Python code that the conversion ran may have replaced it since);
// otherwise nullptr. A walk of the dict's storage runs no Python code, unlike a lookup,
// which may call a str subclass key's __eq__.
PyObject* caller_code_str(PyObject* record, std::string_view code) {
  PyObject* found = nullptr;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(record, &position, &key, &value)) {
    if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, "code") == 0) found = value;
  }
  if (found == nullptr || !PyUnicode_CheckExact(found)) return nullptr;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(found, &size);
  if (utf8 == nullptr) {
    PyErr_Clear();
    return nullptr;
  }
  return std::string_view(utf8, static_cast<std::size_t>(size)) == code ? found : nullptr;
}

}  // namespace

Result<PyRef> add_record_payload_method(PyMetadataCore& self, const Arguments& args) {
  auto record = args.dict(0);
  if (!record) return fail(record.error());
  auto payload = python_to_value(*record);
  if (!payload) return fail(std::move(payload.error()));
  PyRef code = PyRef::borrow(caller_code_str(*record, engine::payload_str_field(*payload, "code")));
  const std::uint32_t id = self.state.next_doc_id;
  self.code_strings.cover(std::size_t{id} + 1);  // before the change: it may fail
  engine::add_payload_record(self.state, *payload);
  if (code) self.code_strings.set(id, code.get());
  return none();
}

}  // namespace tovra::python
