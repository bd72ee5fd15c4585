/*
 * Carries a method call from raw fast-call arguments to a returned object or a raised exception.
 * run_method matches the arguments into a slot array on its own stack, checks self's type before
 * casting it, then takes the borrow and hands the body an Arguments view over those slots.
 * Matching reports failure by setting the exception and returning false; from the borrow on, steps
 * return a Result whose error is raised once the borrow is gone.
 */
#include "python/method_frame.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tovra::python {

namespace {

// Shares one word with the count of shared borrows, so it takes the one value a count never
// reaches in practice.
constexpr std::uint64_t kExclusive = ~std::uint64_t{0};

std::string qualified_name(const char* method) { return std::string("MetadataCore.") + method + "()"; }

// With required 1, count 2 and given 3 the text reads "takes from 1 to 2 positional arguments but
// 3 were given".
void raise_too_many(const char* method, std::size_t required, std::size_t count, Py_ssize_t given) {
  std::string message = qualified_name(method) + " takes ";
  if (required != count) message += "from " + std::to_string(required) + " to ";
  message += std::to_string(count) + " positional arguments but " + std::to_string(given) +
             (given == 1 ? " was given" : " were given");
  PyErr_SetString(PyExc_TypeError, message.c_str());
}

void raise_keyword_error(const char* method, const char* what, PyObject* keyword) {
  PyErr_Format(PyExc_TypeError, "%s got %s '%U'", qualified_name(method).c_str(), what, keyword);
}

// 'a' / 'a' and 'b' / 'a', 'b', and 'c'
std::string quoted_list(const std::vector<const char*>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += "'" + std::string(names[i]) + "'";
  }
  return out;
}

}  // namespace

bool match_arguments(const MethodSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     PyObject** slots) {
  const std::size_t count = spec.count;
  // Must come before the copy below: slots has room for count entries only.
  if (static_cast<std::size_t>(nargs) > count) {
    raise_too_many(spec.name, spec.required, count, nargs);
    return false;
  }
  // Null means "not given"; the duplicate and missing checks below and Arguments::is_absent depend
  // on it.
  std::fill(slots, slots + count, nullptr);
  std::copy(args, args + nargs, slots);

  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* keyword = PyTuple_GetItem(kwnames, k);
    std::size_t index = 0;
    // Without a match the loop runs out with index equal to count, which is the unknown-keyword
    // case.
    for (const char* parameter : spec.parameter_names()) {
      if (PyUnicode_CompareWithASCIIString(keyword, parameter) == 0) break;
      ++index;
    }
    if (index == count) {
      raise_keyword_error(spec.name, "an unexpected keyword argument", keyword);
      return false;
    }
    if (slots[index] != nullptr) {
      raise_keyword_error(spec.name, "multiple values for argument", keyword);
      return false;
    }
    // Keyword values follow the positional ones in args: with nargs 2, the first keyword's value
    // is args[2].
    slots[index] = args[nargs + k];
  }

  std::vector<const char*> missing;
  for (std::size_t i = 0; i < spec.required; ++i) {
    if (slots[i] == nullptr) missing.push_back(spec.parameters[i]);
  }
  if (!missing.empty()) {
    const std::string message = qualified_name(spec.name) + " missing " + std::to_string(missing.size()) +
                                " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                                ": " + quoted_list(missing);
    PyErr_SetString(PyExc_TypeError, message.c_str());
    return false;
  }
  return true;
}

bool reject_constructor_arguments(PyObject* args, PyObject* kwargs) {
  if (const Py_ssize_t given = PyTuple_Size(args); given > 0) {
    raise_too_many("__new__", 0, 0, given);
    return false;
  }
  Py_ssize_t position = 0;
  PyObject *key, *value;
  // One step is enough: the first key found is the one named in the error, and an empty dict
  // passes.
  if (kwargs != nullptr && PyDict_Next(kwargs, &position, &key, &value)) {
    raise_keyword_error("__new__", "an unexpected keyword argument", key);
    return false;
  }
  return true;
}

Result<BorrowGuard> BorrowGuard::take(std::atomic<std::uint64_t>& flag, BorrowKind kind) {
  if (kind == BorrowKind::kExclusive) {
    std::uint64_t expected = 0;
    if (!flag.compare_exchange_strong(expected, kExclusive)) return fail(Error::runtime_error("Already borrowed"));
    return BorrowGuard(&flag, kind);
  }
  std::uint64_t current = flag.load();
  // A failed exchange reloads current, so each retry tests again for an exclusive holder before
  // adding one.
  do {
    if (current == kExclusive) return fail(Error::runtime_error("Already mutably borrowed"));
  } while (!flag.compare_exchange_weak(current, current + 1));
  return BorrowGuard(&flag, kind);
}

BorrowGuard::~BorrowGuard() {
  // A moved-from guard holds null, so the flag is released once, by the guard that was moved to.
  if (flag_ == nullptr) return;
  if (kind_ == BorrowKind::kExclusive) {
    flag_->store(0);
  } else {
    flag_->fetch_sub(1);
  }
}

Result<std::string_view> str_to_text(PyObject* object) {
  if (!PyUnicode_Check(object)) return fail(wrong_type_error(object, "str"));
  Py_ssize_t size = 0;
  // The text is cached inside the str, so the returned view lives no longer than the object.
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (utf8 == nullptr) return fail(fetch_python_error());
  return std::string_view(utf8, static_cast<std::size_t>(size));
}

Error Arguments::prefixed(std::size_t i, Error error) const {
  return with_argument_prefix(std::move(error), spec_.parameters[i]);
}

Result<std::string_view> Arguments::text(std::size_t i) const {
  auto text = str_to_text(slots_[i]);
  if (!text) return fail(prefixed(i, std::move(text.error())));
  return text;
}

Result<PyObject*> Arguments::dict(std::size_t i) const {
  // The slot must not be null here: for an optional parameter, callers test is_absent first.
  if (!PyDict_Check(slots_[i])) return fail(prefixed(i, wrong_type_error(slots_[i], "dict")));
  return slots_[i];
}

PyObject* run_method(const MethodSpec& spec, MethodBody body, PyObject* self, PyObject* const* args,
                     Py_ssize_t nargs, PyObject* kwnames) {
  return without_cxx_exceptions([&]() -> PyObject* {
    PyObject* slots[kMaxParameters];
    if (!match_arguments(spec, args, nargs, kwnames, slots)) return nullptr;

    auto type = metadata_core_type_object();
    // Does not return, so the type is valid below.
    if (!type) metadata_core_type_failure(type.error());
    if (!PyObject_TypeCheck(self, *type)) return raise_error(wrong_type_error(self, "MetadataCore"));
    auto& core = *reinterpret_cast<PyMetadataCore*>(self);

    Result<PyRef> result = [&]() -> Result<PyRef> {
      // Taken before the body converts arguments: Python code run by a conversion that calls back
      // into this object with a conflicting borrow gets an error instead of changing state midway.
      auto borrow = BorrowGuard::take(core.borrow_flag, spec.borrow);
      if (!borrow) return fail(std::move(borrow.error()));
      return body(core, Arguments(spec, std::span(slots, spec.count)));
    }();  // the borrow is released here, after the result exists
    if (!result) return raise_error(result.error());
    return result->release();
  });
}

}  // namespace tovra::python
