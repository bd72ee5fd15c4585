// get and get_many: stored payloads by code, each made afresh through json.loads.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/methods.hpp"
#include "python/value_conversion.hpp"

namespace tovra::python {

namespace {

// The compact JSON text of the newest payload stored for code, or nothing.
std::optional<std::string_view> find_payload(const engine::MetadataCore& state, std::string_view code) {
  const auto it = state.code_to_doc.find(code);
  if (it == state.code_to_doc.end() || it->second >= state.doc_payloads.size()) return std::nullopt;
  return state.doc_payloads[it->second];
}

// The name of collections.abc.Sequence, imported once per process; it only names the
// expected type in the wrong-type message.
Result<std::string> sequence_type_name() {
  static PyObject* sequence_type = nullptr;  // owned for the rest of the process
  if (sequence_type == nullptr) {
    PyRef module = PyRef::steal(PyImport_ImportModule("collections.abc"));
    if (!module) return fail(fetch_python_error());
    PyObject* type = PyObject_GetAttrString(module.get(), "Sequence");
    if (type == nullptr) return fail(fetch_python_error());
    if (sequence_type == nullptr) {
      sequence_type = type;
    } else {
      Py_DECREF(type);  // another thread got there while the import ran
    }
  }
  PyRef name = PyRef::steal(PyObject_GetAttrString(sequence_type, "__qualname__"));
  Py_ssize_t size = 0;
  const char* utf8 = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
  if (utf8 == nullptr) return fail(fetch_python_error());
  return std::string(utf8, static_cast<std::size_t>(size));
}

// codes read whole into texts before any lookup; errors without the argument prefix
// (the caller applies it).
Result<std::vector<std::string>> codes_to_texts(PyObject* codes) {
  if (PyUnicode_Check(codes)) return fail(Error::type_error("Can't extract `str` to a list"));
  if (!PySequence_Check(codes)) {
    auto expected = sequence_type_name();
    if (!expected) return fail(std::move(expected.error()));
    return fail(wrong_type_error(codes, *expected));
  }
  std::vector<std::string> texts;
  // The length comes from the sequence's own __len__, which may say anything (2**62, 0,
  // raise): it only sizes the first block, within a bound, and the list grows as items come.
  static constexpr Py_ssize_t kMaxHint = 1024;
  if (const Py_ssize_t hint = PyObject_Size(codes); hint >= 0) {
    texts.reserve(static_cast<std::size_t>(std::min(hint, kMaxHint)));
  } else {
    PyErr_Clear();  // only a hint
  }
  PyRef iterator = PyRef::steal(PyObject_GetIter(codes));
  if (!iterator) return fail(fetch_python_error());
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
    auto text = str_to_text(item.get());
    if (!text) return fail(std::move(text.error()));
    texts.emplace_back(*text);
  }
  if (PyErr_Occurred()) return fail(fetch_python_error());
  return texts;
}

}  // namespace

Result<PyRef> get_method(PyMetadataCore& self, const Arguments& args) {
  auto code = args.text(0);
  if (!code) return fail(code.error());
  const std::optional<std::string_view> payload = find_payload(self.state, *code);
  if (!payload) return none();
  return value_to_python(*payload);
}

Result<PyRef> get_many_method(PyMetadataCore& self, const Arguments& args) {
  auto codes = codes_to_texts(args.object(0));
  if (!codes) return fail(args.prefixed(0, std::move(codes.error())));
  std::vector<PyRef> results;
  results.reserve(codes->size());
  for (const std::string& code : *codes) {
    if (const std::optional<std::string_view> payload = find_payload(self.state, code)) {
      auto object = value_to_python(*payload);
      if (!object) return fail(std::move(object.error()));
      results.push_back(std::move(*object));
    }
  }
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(results.size())));
  if (!list) return fail(fetch_python_error());
  for (std::size_t i = 0; i < results.size(); ++i) {
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), results[i].release());
  }
  return list;
}

}  // namespace tovra::python
