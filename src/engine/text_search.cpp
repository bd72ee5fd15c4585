// Building the matcher over the search terms and finding codes in a text.
#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/search_terms.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovra::engine {

namespace {

// A build frees its trie and work lists (several times the automaton's size, in blocks
// that lie below the automaton's own), and glibc keeps such free pages resident; handing
// them back makes a build cost what the automaton holds (at 50,000 records about 950 ->
// 320 bytes a record of resident memory). A few milliseconds against the build's seconds.
void release_free_heap() noexcept {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

Result<void> rebuild_matcher(MetadataCore& core) {
  if (core.patterns.empty()) {
    core.matcher.reset();
    return {};
  }
  // Views into the terms' column: the build reads the bytes where they are.
  std::vector<std::string_view> patterns;
  patterns.reserve(core.patterns.size());
  for (std::size_t i = 0; i < core.patterns.size(); ++i) patterns.push_back(core.patterns[i]);
  auto built = matcher::Automaton::build(patterns);
  patterns = {};
  if (!built) {
    release_free_heap();
    return fail(std::move(built.error()));  // the previous matcher stays
  }
  core.matcher = std::move(*built);  // the previous one is freed here, before the trim
  release_free_heap();
  return {};
}

std::vector<std::uint32_t> find_codes(const MetadataCore& core, std::string_view text) {
  std::vector<std::uint32_t> docs;
  if (!core.matcher) return docs;
  core.matcher->for_each_match(text, [&](const matcher::Match& m) { docs.push_back(m.pattern); });
  // Repeats are common (a name met many times): drop them before touching the codes.
  std::sort(docs.begin(), docs.end());
  docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
  for (std::uint32_t& doc : docs) doc = core.pattern_codes[doc];
  const TextColumn& codes = core.doc_codes;
  std::sort(docs.begin(), docs.end(), [&](std::uint32_t a, std::uint32_t b) { return codes[a] < codes[b]; });
  docs.erase(std::unique(docs.begin(), docs.end(), [&](std::uint32_t a, std::uint32_t b) { return codes[a] == codes[b]; }),
             docs.end());
  return docs;
}

}  // namespace tovra::engine
