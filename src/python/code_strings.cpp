#include "python/code_strings.hpp"

#include <cstring>
#include <utility>

namespace tovra::python {

namespace {

PyObject* new_str_unaligned(std::string_view text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// The interpreter's decoder reads ASCII a word at a time only from a word-aligned start;
// a code in a text column starts anywhere, so a short one is first copied to an aligned
// buffer (a code of ~10 bytes: about 20 ns less a str).
PyObject* new_str(std::string_view text) {
  static constexpr std::size_t kCopied = 64;  // longer texts: the byte loop is a small part
  if (text.size() > kCopied) return new_str_unaligned(text);
  alignas(alignof(std::size_t)) char copy[kCopied];
  std::memcpy(copy, text.data(), text.size());
  return new_str_unaligned(std::string_view(copy, text.size()));
}

}  // namespace

void CodeStrings::reset() noexcept {
  std::vector<PyRef> old;
  old.swap(entries_);  // released here, with the entries already empty
}

void CodeStrings::cover(std::size_t count) {
  if (count > entries_.size()) entries_.resize(count);
}

PyObject* CodeStrings::make(std::uint32_t id, const engine::TextColumn& codes) {
  // Making a str runs no Python code (a str is not tracked by the collector), so nothing
  // can fill or move the entry meanwhile.
  PyRef& entry = entries_[id];
  entry = PyRef::steal(new_str(codes[id]));
  if (!entry) return nullptr;
  Py_INCREF(entry.get());
  return entry.get();
}

}  // namespace tovra::python
