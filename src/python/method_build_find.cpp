/*
 * Two method bodies for the shared frame: one has the engine rebuild its matcher and returns None,
 * the other turns the doc ids found for a text into a list.
 */
#include "engine/search_terms.hpp"
#include "python/methods.hpp"
#include "python/result_lists.hpp"

namespace tovra::python {

Result<PyRef> build_method(PyMetadataCore& self, const Arguments&) {
  auto built = engine::rebuild_matcher(self.state);
  if (!built) return fail(std::move(built.error()));
  return none();
}

Result<PyRef> find_method(PyMetadataCore& self, const Arguments& args) {
  auto text = args.text(0);
  if (!text) return fail(text.error());
  const std::vector<std::uint32_t> docs = engine::find_codes(self.state, *text);
  return code_list(self, docs);
}

}  // namespace tovra::python
