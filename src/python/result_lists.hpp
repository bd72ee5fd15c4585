// Results as Python lists of str, each str made once straight from the stored bytes.
#pragma once

#include <span>
#include <string_view>

#include "common/error.hpp"
#include "engine/doc_bitmap.hpp"
#include "engine/metadata_core.hpp"
#include "python/py_ref.hpp"

namespace tovra::python {

[[nodiscard]] Result<PyRef> new_str_list(std::span<const std::string_view> texts);

// The codes of the doc ids in ids, in ascending doc-id order.
[[nodiscard]] Result<PyRef> codes_of(const engine::MetadataCore& state, const engine::DocBitmap& ids);

}  // namespace tovra::python
