/*
 * Translates between Error values and the interpreter's exception state. An Error of kind
 * kPythonRaised carries no text of its own: it means the real exception is held by the
 * interpreter, so no other Python call should disturb that state before the Error is raised or
 * rewritten. The other kinds carry a message, which raise_error turns into an exception. The
 * functions here use the Python API and need the calling thread to be attached to the interpreter.
 */
#include "python/exceptions.hpp"

#include "python/py_ref.hpp"

namespace tovra::python {

namespace {

PyObject* exception_type(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kTypeError: return PyExc_TypeError;
    case ErrorKind::kValueError: return PyExc_ValueError;
    case ErrorKind::kRuntimeError: return PyExc_RuntimeError;
    case ErrorKind::kPythonRaised: break;
  }
  return PyExc_SystemError;
}

void set_no_exception_error() {
  PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
}

}  // namespace

PyObject* raise_error(const Error& error) {
  if (error.kind == ErrorKind::kPythonRaised) {
    if (!PyErr_Occurred()) set_no_exception_error();
    return nullptr;
  }
  // Malformed UTF-8 becomes replacement characters instead of an error. If the decoding still
  // fails, the exception it set is the one the caller sees.
  PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(error.message.data(),
                                                 static_cast<Py_ssize_t>(error.message.size()), "replace"));
  if (text) PyErr_SetObject(exception_type(error.kind), text.get());
  return nullptr;
}

Error fetch_python_error() {
  if (!PyErr_Occurred()) set_no_exception_error();
  return Error::python_raised();
}

std::string type_qualname(PyObject* object) {
  PyRef name = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
  if (name && PyUnicode_Check(name.get())) {
    Py_ssize_t size = 0;
    // Copied here because the buffer belongs to name and goes away with it.
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(name.get(), &size)) return std::string(utf8, size);
  }
  // Drops the exception left by a failed lookup or conversion, so the fallback text comes back
  // with no error set.
  PyErr_Clear();
  return "<failed to extract type name>";
}

Error wrong_type_error(PyObject* object, std::string_view expected) {
  std::string message;
  if (object == Py_None) {
    message = "'None'";
  } else {
    message.append("'").append(type_qualname(object)).append("' object");
  }
  message.append(" is not an instance of '").append(expected).append("'");
  return Error::type_error(std::move(message));
}

Error with_argument_prefix(Error error, std::string_view parameter) {
  std::string prefix = "argument '" + std::string(parameter) + "': ";
  if (error.kind == ErrorKind::kTypeError) {
    error.message.insert(0, prefix);
    return error;
  }
  if (error.kind != ErrorKind::kPythonRaised) return error;

  PyObject *raw_type, *raw_value, *raw_traceback;
  // Fetching clears the error state and hands over three references, which must be either restored
  // or released on every path.
  PyErr_Fetch(&raw_type, &raw_value, &raw_traceback);
  if (raw_type != PyExc_TypeError) {  // a subclass does not count
    PyErr_Restore(raw_type, raw_value, raw_traceback);
    return error;
  }
  // The value may not be an exception instance yet; its text and cause are read from one below.
  PyErr_NormalizeException(&raw_type, &raw_value, &raw_traceback);
  PyRef type = PyRef::steal(raw_type), value = PyRef::steal(raw_value), traceback = PyRef::steal(raw_traceback);
  PyRef text = PyRef::steal(value ? PyObject_Str(value.get()) : nullptr);
  // If str() on the exception raises, that new error takes the place of the original.
  if (!text) return fetch_python_error();
  PyRef message = PyRef::steal(PyUnicode_FromFormat("%s%U", prefix.c_str(), text.get()));
  if (!message) return fetch_python_error();
  // For a parameter named key, the new text starts with "argument 'key': ".
  PyRef replacement = PyRef::steal(PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr));
  if (!replacement) return fetch_python_error();
  // SetCause steals its argument; NULL leaves the cause None.
  PyException_SetCause(replacement.get(), value ? PyException_GetCause(value.get()) : nullptr);
  PyErr_SetObject(PyExc_TypeError, replacement.get());
  return Error::python_raised();
}

}  // namespace tovra::python
