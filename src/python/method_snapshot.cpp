/*
 * Turns Python arguments into snapshot paths and hands them to the save together with the core's
 * state. Arguments are converted in order and the first failure ends the call with its error, so
 * saving starts only once every given path has converted.
 */
#include "python/methods.hpp"
#include "snapshot/save_snapshot.hpp"

namespace tovra::python {

// Converts the paths, then saves; no Python code runs once they are converted.
Result<PyRef> save_snapshot_method(PyMetadataCore& self, const Arguments& args) {
  snapshot::SnapshotPaths paths;
  auto full_file_path = args.text(0);
  if (!full_file_path) return fail(full_file_path.error());
  paths.full_file_path = *full_file_path;
  auto index_file_path = args.text(1);
  if (!index_file_path) return fail(index_file_path.error());
  paths.index_file_path = *index_file_path;
  // An absent manifest leaves the field as SnapshotPaths set it; one that is given but fails to
  // convert ends the call.
  if (!args.is_absent(2)) {
    auto manifest_file_path = args.text(2);
    if (!manifest_file_path) return fail(manifest_file_path.error());
    paths.manifest_file_path = *manifest_file_path;
  }
  if (auto saved = snapshot::save_snapshot(self.state, paths); !saved) return fail(std::move(saved.error()));
  return none();
}

Result<PyRef> load_snapshot_method(PyMetadataCore&, const Arguments& args) {
  auto full_file_path = args.text(0);
  if (!full_file_path) return fail(full_file_path.error());
  auto index_file_path = args.text(1);
  if (!index_file_path) return fail(index_file_path.error());
  return fail(not_implemented("load_snapshot"));
}

}  // namespace tovra::python
