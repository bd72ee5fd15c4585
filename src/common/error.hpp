// Failures as values. Every operation that a caller's input can make fail returns
// `Result<T>`; the Python frame is the only place that turns an `Error` into an exception.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tovra {

// Which Python exception an error becomes. `kPythonRaised` means the interpreter
// already holds the exception (raised by Python code that we called); the error then
// carries no text of its own.
enum class ErrorKind : unsigned char {
  kTypeError,
  kValueError,
  kRuntimeError,
  kPythonRaised,
};

struct Error {
  ErrorKind kind;
  std::string message;

  static Error type_error(std::string message) { return {ErrorKind::kTypeError, std::move(message)}; }
  static Error value_error(std::string message) { return {ErrorKind::kValueError, std::move(message)}; }
  static Error runtime_error(std::string message) { return {ErrorKind::kRuntimeError, std::move(message)}; }
  static Error python_raised() { return {ErrorKind::kPythonRaised, {}}; }
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for the failure side: `return fail(Error::value_error("..."));`
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace tovra
