// Payloads across the border: Python objects to JsonValue and back.
//
// python_to_value: None -> null, dict -> object (keys must be str; members end up in key
// byte order, an equal key text keeps the later value), list/tuple/set -> array, str ->
// string, bool -> bool, int in 64 bits -> integer, float -> double (NaN and infinities ->
// null), anything else -> the string of its str(). Nesting is limited to kMaxNesting
// containers (ValueError "recursion limit exceeded" beyond), which also ends a container
// that holds itself.
//
// value_to_python: a stored payload's compact JSON text handed to json.loads.
#pragma once

#include <string_view>

#include "common/error.hpp"
#include "json/json_value.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

// The deepest container nesting a payload may have; the same depth the snapshot reader
// accepts, so every stored payload can be saved and loaded back.
inline constexpr int kMaxNesting = 127;

[[nodiscard]] Result<json::JsonValue> python_to_value(PyObject* object);

// Imports "json" at every call and returns json.loads(str of compact_json); its errors
// pass. compact_json is UTF-8 (what the JSON writer gives for a stored payload).
[[nodiscard]] Result<PyRef> value_to_python(std::string_view compact_json);

}  // namespace tovra::python
