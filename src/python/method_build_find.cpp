#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> build_method(PyMetadataCore&, const Arguments&) { return fail(not_implemented("build")); }

Result<PyRef> find_method(PyMetadataCore&, const Arguments& args) {
  auto text = args.text(0);
  if (!text) return fail(text.error());
  return fail(not_implemented("find"));
}

}  // namespace tovra::python
