// The scalar tests shared by payload conversion and index strings, tried in order; the
// first that succeeds decides and a failed test's exception is discarded:
//   str with a UTF-8 form -> its own text; bool (and numpy's bool) -> bool;
//   PyLong_AsLong -> integer; PyFloat_AsDouble -> double; otherwise str() of the object.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"
#include "python/python_api.hpp"

namespace tovra::python {

struct OwnText {
  std::string_view text;  // the str's own UTF-8 data, valid while the object lives
};
struct StrText {
  std::string text;  // str() of the object, lone surrogates as three U+FFFD each
};
using Scalar = std::variant<OwnText, bool, long, double, StrText>;

// Fails only when str() raises (that exception, unchanged).
[[nodiscard]] Result<Scalar> classify_scalar(PyObject* object);

// str() of object as UTF-8 with lone surrogates replaced.
[[nodiscard]] Result<std::string> str_with_replacement(PyObject* object);

}  // namespace tovra::python
