#include "python/value_conversion.hpp"

#include <cmath>
#include <vector>

#include "python/exceptions.hpp"
#include "python/scalar.hpp"

namespace tovra::python {

namespace {

using json::JsonArray;
using json::JsonMember;
using json::JsonObject;
using json::JsonValue;

Result<JsonValue> convert(PyObject* object, int depth);

Result<JsonValue> convert_dict(PyObject* dict, int depth) {
  const Py_ssize_t initial_size = PyDict_Size(dict);
  std::vector<JsonMember> members;
  members.reserve(static_cast<std::size_t>(initial_size));
  Py_ssize_t position = 0, taken = 0;
  PyObject *raw_key, *raw_value;
  for (;;) {
    if (auto unchanged = check_dict_unchanged(dict, initial_size, taken); !unchanged) return fail(unchanged.error());
    if (!PyDict_Next(dict, &position, &raw_key, &raw_value)) break;
    ++taken;
    // Python code below may change the dict: hold the entry while converting it.
    PyRef key = PyRef::borrow(raw_key), value = PyRef::borrow(raw_value);
    if (!PyUnicode_Check(key.get())) return fail(wrong_type_error(key.get(), "str"));
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(key.get(), &size);
    if (utf8 == nullptr) return fail(fetch_python_error());
    std::string key_text(utf8, static_cast<std::size_t>(size));
    auto converted = convert(value.get(), depth);
    if (!converted) return fail(std::move(converted.error()));
    members.push_back({std::move(key_text), std::move(*converted)});
  }
  return JsonValue(JsonObject::from_members(std::move(members)));
}

Result<JsonValue> convert_list(PyObject* list, int depth) {
  const Py_ssize_t initial_size = PyList_Size(list);
  JsonArray items;
  items.reserve(static_cast<std::size_t>(initial_size));
  for (Py_ssize_t i = 0; i < initial_size && i < PyList_Size(list); ++i) {
    PyRef item = PyRef::borrow(PyList_GetItem(list, i));
    auto converted = convert(item.get(), depth);
    if (!converted) return fail(std::move(converted.error()));
    items.push_back(std::move(*converted));
  }
  return JsonValue(std::move(items));
}

Result<JsonValue> convert_tuple(PyObject* tuple, int depth) {
  const Py_ssize_t size = PyTuple_Size(tuple);
  JsonArray items;
  items.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    auto converted = convert(PyTuple_GetItem(tuple, i), depth);
    if (!converted) return fail(std::move(converted.error()));
    items.push_back(std::move(*converted));
  }
  return JsonValue(std::move(items));
}

Result<JsonValue> convert_set(PyObject* set, int depth) {
  PyRef iterator = PyRef::steal(PyObject_GetIter(set));
  if (!iterator) return fail(fetch_python_error());
  JsonArray items;
  while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
    auto converted = convert(item.get(), depth);
    if (!converted) return fail(std::move(converted.error()));
    items.push_back(std::move(*converted));
  }
  if (PyErr_Occurred()) return fail(fetch_python_error());
  return JsonValue(std::move(items));
}

struct ScalarValue {
  JsonValue operator()(const OwnText& s) const { return JsonValue(s.text); }
  JsonValue operator()(bool b) const { return JsonValue(b); }
  JsonValue operator()(long v) const { return JsonValue::from_i64(v); }
  JsonValue operator()(double v) const { return std::isfinite(v) ? JsonValue(v) : JsonValue(); }
  JsonValue operator()(StrText& s) const { return JsonValue(std::move(s.text)); }
};

Result<JsonValue> convert(PyObject* object, int depth) {
  if (object == Py_None) return JsonValue();
  const bool container = PyDict_Check(object) || PyList_Check(object) || PyTuple_Check(object) || PySet_Check(object);
  if (container) {
    if (depth >= kMaxNesting) return fail(Error::value_error("recursion limit exceeded"));
    if (PyDict_Check(object)) return convert_dict(object, depth + 1);
    if (PyList_Check(object)) return convert_list(object, depth + 1);
    if (PyTuple_Check(object)) return convert_tuple(object, depth + 1);
    return convert_set(object, depth + 1);
  }
  auto scalar = classify_scalar(object);
  if (!scalar) return fail(std::move(scalar.error()));
  return std::visit(ScalarValue{}, *scalar);
}

}  // namespace

Result<void> check_dict_unchanged(PyObject* dict, Py_ssize_t initial_size, Py_ssize_t taken) {
  if (PyDict_Size(dict) != initial_size) {
    return fail(Error::runtime_error("dictionary changed size during iteration"));
  }
  if (taken > initial_size) return fail(Error::runtime_error("dictionary keys changed during iteration"));
  return {};
}

Result<JsonValue> python_to_value(PyObject* object) { return convert(object, 0); }

Result<PyRef> value_to_python(std::string_view compact_json) {
  // The str is made before the import, so no Python code runs while the view is read.
  PyRef argument = PyRef::steal(
      PyUnicode_FromStringAndSize(compact_json.data(), static_cast<Py_ssize_t>(compact_json.size())));
  if (!argument) return fail(fetch_python_error());
  // Only the name is kept: the module itself is imported afresh at every call.
  static PyObject* name = nullptr;  // owned for the rest of the process
  if (name == nullptr) name = PyUnicode_InternFromString("json");
  if (name == nullptr) return fail(fetch_python_error());
  PyRef module = PyRef::steal(PyImport_Import(name));
  if (!module) return fail(fetch_python_error());
  PyRef loads = PyRef::steal(PyObject_GetAttrString(module.get(), "loads"));
  if (!loads) return fail(fetch_python_error());
  PyRef result = PyRef::steal(PyObject_CallFunctionObjArgs(loads.get(), argument.get(), nullptr));
  if (!result) return fail(fetch_python_error());
  return result;
}

}  // namespace tovra::python
