// Python values as index strings: what add_record stores for a field value and what
// filter looks up, so the same Python value finds the same records.
//   None -> ""   " ab c \n" -> "ab c"   True -> "True"   -7 -> "-7"   1.0 -> "1"
//   1e20 -> "100000000000000000000"   (1, 2) -> "(1, 2)"
#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "python/python_api.hpp"

namespace tovra::python {

// The empty string means no value. Fails only when str() of the object raises.
[[nodiscard]] Result<std::string> python_scalar_to_string(PyObject* object);

// Appends python_scalar_to_string(object) to out.
[[nodiscard]] Result<void> push_scalar_string(PyObject* object, std::vector<std::string>& out);

}  // namespace tovra::python
