// add_record: a record with pre-flattened fields. Everything is converted first, so a
// failure leaves the engine as it was; then the engine adds the record whole.
#include <vector>

#include "engine/record_roads.hpp"
#include "python/methods.hpp"
#include "python/scalar_text.hpp"
#include "python/value_conversion.hpp"

namespace tovra::python {

namespace {

// Reads one fields entry's value: a list gives one string per item (walked up to the
// smaller of its starting and current length), anything else one string.
Result<std::vector<std::string>> field_value_strings(PyObject* value) {
  std::vector<std::string> strings;
  if (!PyList_Check(value)) {
    auto text = python_scalar_to_string(value);
    if (!text) return fail(std::move(text.error()));
    strings.push_back(std::move(*text));
    return strings;
  }
  const Py_ssize_t initial_size = PyList_Size(value);
  strings.reserve(static_cast<std::size_t>(initial_size));
  for (Py_ssize_t i = 0; i < initial_size && i < PyList_Size(value); ++i) {
    PyRef item = PyRef::borrow(PyList_GetItem(value, i));
    auto text = python_scalar_to_string(item.get());
    if (!text) return fail(std::move(text.error()));
    strings.push_back(std::move(*text));
  }
  return strings;
}

Result<std::vector<engine::FlatField>> convert_fields(PyObject* fields) {
  const Py_ssize_t initial_size = PyDict_Size(fields);
  std::vector<engine::FlatField> converted;
  converted.reserve(static_cast<std::size_t>(initial_size));
  Py_ssize_t position = 0, taken = 0;
  PyObject *raw_key, *raw_value;
  for (;;) {
    if (auto unchanged = check_dict_unchanged(fields, initial_size, taken); !unchanged) return fail(unchanged.error());
    if (!PyDict_Next(fields, &position, &raw_key, &raw_value)) break;
    ++taken;
    PyRef key = PyRef::borrow(raw_key), value = PyRef::borrow(raw_value);
    auto name = str_to_text(key.get());  // no argument prefix inside the operation
    if (!name) return fail(std::move(name.error()));
    engine::FlatField field{std::string(*name), {}};
    auto values = field_value_strings(value.get());
    if (!values) return fail(std::move(values.error()));
    field.values = std::move(*values);
    converted.push_back(std::move(field));
  }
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
