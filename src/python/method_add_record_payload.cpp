#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> add_record_payload_method(PyMetadataCore&, const Arguments& args) {
  auto record = args.dict(0);
  if (!record) return fail(record.error());
  return fail(not_implemented("add_record_payload"));
}

}  // namespace tovra::python
