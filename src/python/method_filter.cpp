#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> filter_method(PyMetadataCore&, const Arguments& args) {
  auto filters = args.dict(0);
  if (!filters) return fail(filters.error());
  return fail(not_implemented("filter"));
}

}  // namespace tovra::python
