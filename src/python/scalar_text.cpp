/*
 * Turns a Python object into its index string. None is answered first, other objects go through
 * classify_scalar, and a visitor renders the alternative it chose; a classification failure is
 * passed on.
 */
#include "python/scalar_text.hpp"

#include <charconv>

#include "engine/text_rules.hpp"
#include "json/float_text.hpp"
#include "python/scalar.hpp"

namespace tovra::python {

namespace {

struct ScalarText {
  std::string operator()(const OwnText& s) const { return std::string(engine::trim_white_space(s.text)); }
  std::string operator()(bool b) const { return b ? "True" : "False"; }
  std::string operator()(long v) const {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
    // out of room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    return std::string(digits, end);
  }
  std::string operator()(double v) const { return json::python_float_text(v); }  // not trimmed
  // Takes a non-const reference so the string can be moved out. Equal sizes mean that trimming
  // removed nothing.
  std::string operator()(StrText& s) const {
    const std::string_view trimmed = engine::trim_white_space(s.text);
    if (trimmed.size() == s.text.size()) return std::move(s.text);
    return std::string(trimmed);
  }
};

}  // namespace

Result<std::string> python_scalar_to_string(PyObject* object) {
  if (object == Py_None) return std::string();
  auto scalar = classify_scalar(object);
  if (!scalar) return fail(std::move(scalar.error()));
  return std::visit(ScalarText{}, *scalar);
}

Result<void> push_scalar_string(PyObject* object, std::vector<std::string>& out) {
  auto text = python_scalar_to_string(object);
  if (!text) return fail(std::move(text.error()));
  out.push_back(std::move(*text));
  return {};
}

}  // namespace tovra::python
