#include "python/scalar.hpp"

#include <cstring>
#include <optional>

#include "common/utf8.hpp"
#include "python/exceptions.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

namespace {

bool attribute_equals(PyObject* object, const char* attribute, const char* a, const char* b = nullptr) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(object, attribute));
  if (!value || !PyUnicode_Check(value.get())) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_CompareWithASCIIString(value.get(), a) == 0 ||
         (b != nullptr && PyUnicode_CompareWithASCIIString(value.get(), b) == 0);
}

bool is_numpy_bool(PyObject* object) {
  auto* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  return attribute_equals(type, "__module__", "numpy") && attribute_equals(type, "__name__", "bool_", "bool");
}

// numpy's bool through its __bool__, which must return a bool.
std::optional<bool> numpy_truth(PyObject* object) {
  PyRef truth = PyRef::steal(PyObject_CallMethod(object, "__bool__", nullptr));
  if (!truth || !PyBool_Check(truth.get())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return truth.get() == Py_True;
}

std::optional<long> as_long(PyObject* object) {
  const long value = PyLong_AsLong(object);
  if (value == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return value;
}

std::optional<double> as_double(PyObject* object) {
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<std::string> str_with_replacement(PyObject* object) {
  PyRef text = PyRef::steal(PyObject_Str(object));
  if (!text) return fail(fetch_python_error());
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size)) return std::string(utf8, size);
  PyErr_Clear();
  // Lone surrogates: written as their three-byte forms, then each invalid byte replaced.
  PyRef bytes = PyRef::steal(PyUnicode_AsEncodedString(text.get(), "utf-8", "surrogatepass"));
  if (!bytes) return fail(fetch_python_error());
  char* data = nullptr;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) return fail(fetch_python_error());
  return utf8_with_replacement(std::string_view(data, static_cast<std::size_t>(size)));
}

Result<Scalar> classify_scalar(PyObject* object) {
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size)) {
      return OwnText{std::string_view(utf8, static_cast<std::size_t>(size))};
    }
    PyErr_Clear();  // a lone surrogate: no later test applies to a str but str()
  } else if (PyBool_Check(object)) {
    return object == Py_True;
  } else if (PyFloat_CheckExact(object)) {
    return PyFloat_AsDouble(object);  // an exact float is neither numpy's bool nor an index
  } else {
    // An exact int cannot be numpy's bool; skip the two attribute lookups for it.
    if (!PyLong_CheckExact(object) && is_numpy_bool(object)) {
      if (auto truth = numpy_truth(object)) return *truth;
    }
    if (auto value = as_long(object)) return *value;
    if (auto value = as_double(object)) return *value;
  }
  auto text = str_with_replacement(object);
  if (!text) return fail(std::move(text.error()));
  return StrText{std::move(*text)};
}

}  // namespace tovra::python
