// Errors as Python exceptions: raising an Error, and the error forms the frame builds.
#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "python/python_api.hpp"

namespace tovra::python {

// Sets the Python exception for error (for kPythonRaised it is already set). Returns nullptr
// so an entry can `return raise_error(e);`.
PyObject* raise_error(const Error& error);

// The interpreter holds an exception raised by Python code; the Error that stands for it.
// When none is set, a SystemError says so, as the interpreter's own fetch would.
[[nodiscard]] Error fetch_python_error();

// The `__qualname__` of the object's type, or "<failed to extract type name>".
[[nodiscard]] std::string type_qualname(PyObject* object);

// "'T' object is not an instance of 'E'", or "'None' is not an instance of 'E'" for None.
[[nodiscard]] Error wrong_type_error(PyObject* object, std::string_view expected);

// The argument prefix rule: a TypeError (exactly that type) from the conversion of a
// parameter's argument becomes TypeError "argument 'NAME': <its text>", carrying over the
// original's __cause__; any other error passes unchanged.
[[nodiscard]] Error with_argument_prefix(Error error, std::string_view parameter);

}  // namespace tovra::python
