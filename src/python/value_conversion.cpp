/*
 * Converts Python objects to JsonValue by recursion, and hands stored JSON text back to Python
 * through json.loads. convert is the hub: it settles None, sends containers to their converters
 * one depth level down, and gives everything else to classify_scalar. An error inside a container
 * is returned in place of the partly built container.
 */
#include "python/value_conversion.hpp"

#include <cmath>
#include <vector>

#include "python/container_walk.hpp"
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
  std::vector<JsonMember> members;
  members.reserve(static_cast<std::size_t>(PyDict_Size(dict)));
  auto walked = walk_dict(dict, [&](PyObject* key, PyObject* value) -> Result<void> {
    if (!PyUnicode_Check(key)) return fail(wrong_type_error(key, "str"));
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(key, &size);
    // A key with a lone surrogate has no UTF-8 form and fails here with Python's own exception,
    // whereas a str value with one is converted with replacement characters.
    if (utf8 == nullptr) return fail(fetch_python_error());
    // The bytes belong to the key object, so they are copied before convert, which can run Python
    // code through str() of a value.
    std::string key_text(utf8, static_cast<std::size_t>(size));
    auto converted = convert(value, depth);
    if (!converted) return fail(std::move(converted.error()));
    members.push_back({std::move(key_text), std::move(*converted)});
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return JsonValue(JsonObject::from_members(std::move(members)));
}

// Each item of a list, tuple or set (walk) as an array element.
template <class Walk>
Result<JsonValue> convert_items(Walk&& walk, std::size_t size_hint, int depth) {
  JsonArray items;
  // The hint only saves reallocations; sets pass 0.
  items.reserve(size_hint);
  auto walked = walk([&](PyObject* item) -> Result<void> {
    auto converted = convert(item, depth);
    if (!converted) return fail(std::move(converted.error()));
    items.push_back(std::move(*converted));
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return JsonValue(std::move(items));
}

Result<JsonValue> convert_tuple(PyObject* tuple, int depth) {
  JsonArray items;
  const Py_ssize_t size = PyTuple_Size(tuple);
  items.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    // The reference is borrowed from the tuple, whose size is fixed, so the size read before the
    // loop stays right.
    auto converted = convert(PyTuple_GetItem(tuple, i), depth);
    if (!converted) return fail(std::move(converted.error()));
    items.push_back(std::move(*converted));
  }
  return JsonValue(std::move(items));
}

struct ScalarValue {
  JsonValue operator()(const OwnText& s) const { return JsonValue(s.text); }
  JsonValue operator()(bool b) const { return JsonValue(b); }
  JsonValue operator()(long v) const { return JsonValue::from_i64(v); }
  // JSON has no number for NaN or the infinities.
  JsonValue operator()(double v) const { return std::isfinite(v) ? JsonValue(v) : JsonValue(); }
  JsonValue operator()(StrText& s) const { return JsonValue(std::move(s.text)); }
};

Result<JsonValue> convert(PyObject* object, int depth) {
  if (object == Py_None) return JsonValue();
  // PySet_Check does not accept a frozenset, which therefore ends up as the text of its str().
  const bool container = PyDict_Check(object) || PyList_Check(object) || PyTuple_Check(object) || PySet_Check(object);
  if (container) {
    // depth counts the containers around object. A container at depth 126 is the 127th and passes,
    // one at depth 127 fails, and a scalar at depth 127 is still accepted.
    if (depth >= kMaxNesting) return fail(Error::value_error("recursion limit exceeded"));
    if (PyDict_Check(object)) return convert_dict(object, depth + 1);
    if (PyList_Check(object)) {
      return convert_items([&](auto on_item) { return walk_list(object, on_item); },
                           static_cast<std::size_t>(PyList_Size(object)), depth + 1);
    }
    if (PyTuple_Check(object)) return convert_tuple(object, depth + 1);
    return convert_items([&](auto on_item) { return walk_iterable(object, on_item); }, 0, depth + 1);
  }
  auto scalar = classify_scalar(object);
  if (!scalar) return fail(std::move(scalar.error()));
  return std::visit(ScalarValue{}, *scalar);
}

}  // namespace

Result<JsonValue> python_to_value(PyObject* object) { return convert(object, 0); }

Result<PyRef> value_to_python(std::string_view compact_json) {
  // The str is made before the import, so no Python code runs while the view is read.
  PyRef argument = PyRef::steal(
      PyUnicode_FromStringAndSize(compact_json.data(), static_cast<Py_ssize_t>(compact_json.size())));
  if (!argument) return fail(fetch_python_error());
  // Only the name is kept: the module itself is imported afresh at every call.
  static PyObject* name = nullptr;  // owned for the rest of the process
  // After a failure name stays null, so the next call tries again.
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
