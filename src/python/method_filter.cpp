// filter: records by field values through the inverted index. The conditions are copied
// first (every key tested), then evaluated one at a time; a condition that leaves no
// candidate ends the call before later values are even converted.
#include <string>
#include <vector>

#include "engine/filter.hpp"
#include "engine/hash_map.hpp"
#include "python/container_walk.hpp"
#include "python/methods.hpp"
#include "python/result_lists.hpp"
#include "python/scalar_text.hpp"

namespace tovra::python {

namespace {

struct Condition {
  std::string key;
  PyRef value;
};

// The dict copied into key text -> value; an equal key text keeps the later value. Runs no
// Python code, so the dict cannot change under it.
Result<std::vector<Condition>> copy_conditions(const Arguments& args, PyObject* filters) {
  std::vector<Condition> conditions;
  conditions.reserve(static_cast<std::size_t>(PyDict_Size(filters)));
  engine::StringMap<std::size_t> positions;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  while (PyDict_Next(filters, &position, &key, &value)) {
    auto text = str_to_text(key);
    if (!text) return fail(args.prefixed(0, std::move(text.error())));
    if (auto [it, inserted] = positions.try_emplace(std::string(*text), conditions.size()); !inserted) {
      conditions[it->second].value = PyRef::borrow(value);
    } else {
      conditions.push_back({std::string(*text), PyRef::borrow(value)});
    }
  }
  return conditions;
}

// A list, tuple or set gives its items (a set through its own iteration, so a subclass's
// iteration is used); any other value is the only item.
Result<std::vector<std::string>> python_values_to_strings(PyObject* value) {
  std::vector<std::string> strings;
  const auto push = [&](PyObject* item) { return push_scalar_string(item, strings); };
  Result<void> pushed;
  if (PyList_Check(value)) {
    pushed = walk_list(value, push);
  } else if (PyTuple_Check(value)) {
    for (Py_ssize_t i = 0, n = PyTuple_Size(value); i < n && pushed; ++i) pushed = push(PyTuple_GetItem(value, i));
  } else if (PySet_Check(value)) {
    pushed = walk_iterable(value, push);
  } else {
    pushed = push(value);
  }
  if (!pushed) return fail(std::move(pushed.error()));
  return strings;
}

}  // namespace

Result<PyRef> filter_method(PyMetadataCore& self, const Arguments& args) {
  auto filters = args.dict(0);
  if (!filters) return fail(filters.error());
  auto conditions = copy_conditions(args, *filters);
  if (!conditions) return fail(std::move(conditions.error()));

  const engine::MetadataCore& state = self.state;
  engine::FilterQuery query(state);
  for (const Condition& condition : *conditions) {
    const engine::FilterKey key = engine::parse_filter_key(condition.key);
    auto values = python_values_to_strings(condition.value.get());
    if (!values) return fail(std::move(values.error()));
    query.apply(key, *values);
    if (query.empty()) return code_list(self, std::span<const std::uint32_t>());
  }
  return code_list(self, query.candidates());
}

}  // namespace tovra::python
