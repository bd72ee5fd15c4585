/*
 * Checks the path arguments of the two snapshot methods in parameter order, then raises
 * NotImplementedError without touching the core.
 */
#include "python/methods.hpp"

namespace tovra::python {

Result<PyRef> save_snapshot_method(PyMetadataCore&, const Arguments& args) {
  auto full_file_path = args.text(0);
  if (!full_file_path) return fail(full_file_path.error());
  auto index_file_path = args.text(1);
  if (!index_file_path) return fail(index_file_path.error());
  // None and an omitted argument skip the conversion, which would reject the one and receive
  // nullptr for the other.
  if (!args.is_absent(2)) {
    if (auto manifest_file_path = args.text(2); !manifest_file_path) return fail(manifest_file_path.error());
  }
  return fail(not_implemented("save_snapshot"));
}

Result<PyRef> load_snapshot_method(PyMetadataCore&, const Arguments& args) {
  auto full_file_path = args.text(0);
  if (!full_file_path) return fail(full_file_path.error());
  auto index_file_path = args.text(1);
  if (!index_file_path) return fail(index_file_path.error());
  return fail(not_implemented("load_snapshot"));
}

}  // namespace tovra::python
