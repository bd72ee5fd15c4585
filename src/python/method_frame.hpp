// The one road of every method call: match the arguments to the parameters, check self,
// take the object's borrow, convert the arguments, run the operation, release the borrow,
// return the result or raise the error.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>

#include "common/error.hpp"
#include "common/fatal.hpp"
#include "python/exceptions.hpp"
#include "python/metadata_core_type.hpp"
#include "python/py_ref.hpp"
#include "python/python_api.hpp"

namespace tovra::python {

enum class BorrowKind : unsigned char { kShared, kExclusive };

inline constexpr std::size_t kMaxParameters = 5;  // add_record's

// One per method: its name, parameter names in order and how many lead as required;
// the rest are optional with the default None.
struct MethodSpec {
  constexpr MethodSpec(const char* method, std::initializer_list<const char*> names, std::size_t required_count,
                       BorrowKind borrow_kind)
      : name(method), count(names.size()), required(required_count), borrow(borrow_kind) {
    std::copy(names.begin(), names.end(), parameters.begin());
  }
  [[nodiscard]] std::span<const char* const> parameter_names() const { return {parameters.data(), count}; }

  const char* name;
  std::array<const char*, kMaxParameters> parameters{};
  std::size_t count;
  std::size_t required;
  BorrowKind borrow;
};

// Fills slots (borrowed references; nullptr for an optional one not given) from a fast
// call with keywords. On failure sets the TypeError and returns false.
bool match_arguments(const MethodSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     PyObject** slots);

// The constructor's rejection of every argument; false with the TypeError set.
bool reject_constructor_arguments(PyObject* args, PyObject* kwargs);

// The per-object borrow: 0 free, all bits set exclusive, n shared n times. Nothing waits.
class BorrowGuard {
 public:
  [[nodiscard]] static Result<BorrowGuard> take(std::atomic<std::uint64_t>& flag, BorrowKind kind);
  BorrowGuard(BorrowGuard&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)), kind_(other.kind_) {}
  BorrowGuard(const BorrowGuard&) = delete;
  BorrowGuard& operator=(const BorrowGuard&) = delete;
  BorrowGuard& operator=(BorrowGuard&&) = delete;
  ~BorrowGuard();

 private:
  BorrowGuard(std::atomic<std::uint64_t>* flag, BorrowKind kind) : flag_(flag), kind_(kind) {}
  std::atomic<std::uint64_t>* flag_;
  BorrowKind kind_;
};

// The matched arguments of one call, with conversions that apply the argument prefix rule.
class Arguments {
 public:
  Arguments(const MethodSpec& spec, std::span<PyObject* const> slots) : spec_(spec), slots_(slots) {}

  // The raw object; nullptr for an optional parameter that was not given.
  [[nodiscard]] PyObject* object(std::size_t i) const { return slots_[i]; }
  // Not given, or None.
  [[nodiscard]] bool is_absent(std::size_t i) const { return slots_[i] == nullptr || slots_[i] == Py_None; }

  // A str (or subclass) as its UTF-8 text, valid while the call runs.
  [[nodiscard]] Result<std::string_view> text(std::size_t i) const;
  // A dict (or subclass), by the type's dict-subclass flag; the object itself.
  [[nodiscard]] Result<PyObject*> dict(std::size_t i) const;
  // Applies the prefix rule of parameter i to an error of its own conversion.
  [[nodiscard]] Error prefixed(std::size_t i, Error error) const;

 private:
  const MethodSpec& spec_;
  std::span<PyObject* const> slots_;
};

// A str (or subclass) as UTF-8, no prefix; a lone surrogate gives the interpreter's
// UnicodeEncodeError.
[[nodiscard]] Result<std::string_view> str_to_text(PyObject* object);

// Runs entry, the work of a C API entry point, so that no C++ exception leaves it: an
// allocation that fails (std::bad_alloc, or std::length_error for a size past what a
// container can hold) becomes MemoryError; any other exception is a broken invariant.
// Entries convert all input before they change state, and the steps that change it are
// noexcept, so a MemoryError leaves the object as it was.
template <class Entry>
PyObject* without_cxx_exceptions(Entry&& entry) noexcept {
  try {
    return entry();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::length_error&) {
    return PyErr_NoMemory();
  } catch (const std::exception& unexpected) {
    fatal_fault(unexpected.what());
  } catch (...) {
    fatal_fault("a C++ exception of unknown type reached a method entry");
  }
}

// Body of a method: converts its arguments, runs the operation, makes the result.
using MethodBody = Result<PyRef> (*)(PyMetadataCore& self, const Arguments& args);

// The frame shared by the fast-call methods, instantiated once per method.
PyObject* run_method(const MethodSpec& spec, MethodBody body, PyObject* self, PyObject* const* args,
                     Py_ssize_t nargs, PyObject* kwnames);

template <const MethodSpec& kSpec, MethodBody kBody>
PyObject* fastcall_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return run_method(kSpec, kBody, self, args, nargs, kwnames);
}

template <const MethodSpec& kSpec, MethodBody kBody>
PyObject* noargs_entry(PyObject* self, PyObject*) {
  return run_method(kSpec, kBody, self, nullptr, 0, nullptr);
}

}  // namespace tovra::python
