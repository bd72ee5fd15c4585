// add_record_payload: a whole payload dict, converted first, then flattened and added by
// the engine in one step that cannot fail.
#include "engine/record_roads.hpp"
#include "python/methods.hpp"
#include "python/value_conversion.hpp"

namespace tovra::python {

Result<PyRef> add_record_payload_method(PyMetadataCore& self, const Arguments& args) {
  auto record = args.dict(0);
  if (!record) return fail(record.error());
  auto payload = python_to_value(*record);
  if (!payload) return fail(std::move(payload.error()));
  engine::add_payload_record(self.state, *payload);
  return none();
}

}  // namespace tovra::python
