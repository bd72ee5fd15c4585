// The MetadataCore type: instance layout, the process-wide type object, construction
// and deallocation.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/error.hpp"
#include "engine/metadata_core.hpp"
#include "python/code_strings.hpp"
#include "python/python_api.hpp"

namespace tovra::python {

struct PyMetadataCore {
  PyObject_HEAD
  engine::MetadataCore state;
  CodeStrings code_strings;  // the str of each doc id's code, beside the state it mirrors
  std::atomic<std::uint64_t> borrow_flag;  // see BorrowGuard
};

// The type object, created on first use and then cached for the process (the cache owns
// the reference; callers borrow it). Fails with RuntimeError "An error occurred while
// initializing class MetadataCore" whose cause is the creation error.
[[nodiscard]] Result<PyTypeObject*> metadata_core_type_object();

// The end of a failed type request from a method entry: reports the pending error as
// unraisable and aborts. An instance exists only once its type was created.
[[noreturn]] void metadata_core_type_failure(const Error& error);

// The method table (nine entries and the terminator), defined with the method entries.
extern PyMethodDef kMetadataCoreMethods[];

}  // namespace tovra::python
