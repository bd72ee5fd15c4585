// The bodies of the nine methods, each in its own file; the table lives in methods.cpp.
#pragma once

#include "python/method_frame.hpp"

namespace tovra::python {

Result<PyRef> add_record_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> add_record_payload_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> build_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> filter_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> find_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> get_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> get_many_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> save_snapshot_method(PyMetadataCore& self, const Arguments& args);
Result<PyRef> load_snapshot_method(PyMetadataCore& self, const Arguments& args);

// Until an operation exists: NotImplementedError naming the method.
[[nodiscard]] Error not_implemented(const char* method);

// None as a new reference, the result of the methods that return nothing.
[[nodiscard]] inline PyRef none() { return PyRef::borrow(Py_None); }

}  // namespace tovra::python
