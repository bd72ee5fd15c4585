// add_record: a record with pre-flattened fields. Everything is converted first, so a
// failure leaves the engine as it was; then the engine adds the record whole.
#include <vector>

#include "engine/record_roads.hpp"
#include "python/container_walk.hpp"
#include "python/methods.hpp"
#include "python/scalar_text.hpp"
#include "python/value_conversion.hpp"

namespace tovra::python {

namespace {

// Reads one fields entry's value: a list gives one string per item, anything else one.
Result<std::vector<std::string>> field_value_strings(PyObject* value) {
  std::vector<std::string> strings;
  const auto push = [&](PyObject* item) { return push_scalar_string(item, strings); };
  auto pushed = PyList_Check(value) ? walk_list(value, push) : push(value);
  if (!pushed) return fail(std::move(pushed.error()));
  return strings;
}

Result<std::vector<engine::FlatField>> convert_fields(PyObject* fields) {
  std::vector<engine::FlatField> converted;
  converted.reserve(static_cast<std::size_t>(PyDict_Size(fields)));
  auto walked = walk_dict(fields, [&](PyObject* key, PyObject* value) -> Result<void> {
    auto name = str_to_text(key);  // no argument prefix inside the operation
    if (!name) return fail(std::move(name.error()));
    std::string name_text(*name);
    auto values = field_value_strings(value);
    if (!values) return fail(std::move(values.error()));
    converted.push_back({std::move(name_text), std::move(*values)});
    return {};
  });
  if (!walked) return fail(std::move(walked.error()));
  return converted;
}

}  // namespace

Result<PyRef> add_record_method(PyMetadataCore& self, const Arguments& args) {
  auto code = args.text(0);
  if (!code) return fail(code.error());
  auto name = args.text(1);
  if (!name) return fail(name.error());
  auto pinyin = args.text(2);
  if (!pinyin) return fail(pinyin.error());
  auto fields = args.dict(3);
  if (!fields) return fail(fields.error());

  json::JsonValue payload;
  if (args.is_absent(4)) {
    payload = engine::minimal_record_payload(*code, *name, *pinyin);
  } else {
    auto dict = args.dict(4);
    if (!dict) return fail(dict.error());
    auto converted = python_to_value(*dict);
    if (!converted) return fail(std::move(converted.error()));
    payload = std::move(*converted);
  }

  auto flat_fields = convert_fields(*fields);
  if (!flat_fields) return fail(std::move(flat_fields.error()));

  engine::add_flat_record(self.state, *code, *name, *pinyin, payload, *flat_fields);
  return none();
}

}  // namespace tovra::python
