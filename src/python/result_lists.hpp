// Results as Python lists of the records' code str objects (CodeStrings): a new list of
// new references, no new str once a record's str exists.
#pragma once

#include <cstdint>
#include <span>

#include "common/error.hpp"
#include "engine/doc_bitmap.hpp"
#include "python/metadata_core_type.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

// The codes of the doc ids in ids, in ascending doc-id order.
[[nodiscard]] Result<PyRef> code_list(PyMetadataCore& self, const engine::DocBitmap& ids);

// The codes of docs, in the order given; every id below the doc count.
[[nodiscard]] Result<PyRef> code_list(PyMetadataCore& self, std::span<const std::uint32_t> docs);

}  // namespace tovra::python
