// Building the matcher over the search terms and finding codes in a text.
#include <algorithm>

#include "engine/search_terms.hpp"

namespace tovra::engine {

Result<void> rebuild_matcher(MetadataCore& core) {
  if (core.patterns.empty()) {
    core.matcher.reset();
    return {};
  }
  auto built = matcher::Automaton::build(core.patterns);
  if (!built) return fail(std::move(built.error()));  // the previous matcher stays
  core.matcher = std::move(*built);
  return {};
}

std::vector<std::string_view> find_codes(const MetadataCore& core, std::string_view text) {
  std::vector<std::string_view> codes;
  if (!core.matcher) return codes;
  std::vector<std::uint32_t> found;
  core.matcher->for_each_match(text, [&](const matcher::Match& m) { found.push_back(m.pattern); });
  // Repeats are common (a name met many times): drop them before touching the codes.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  codes.reserve(found.size());
  for (const std::uint32_t pattern : found) codes.emplace_back(core.pattern_codes[pattern]);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

}  // namespace tovra::engine
