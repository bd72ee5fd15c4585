#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> get_method(PyMetadataCore&, const Arguments& args) {
  auto code = args.text(0);
  if (!code) return fail(code.error());
  return fail(not_implemented("get"));
}

Result<PyRef> get_many_method(PyMetadataCore&, const Arguments&) { return fail(not_implemented("get_many")); }

}  // namespace tovra::python
