// The error forms of the JSON reader and of file I/O, and the Error each becomes.
#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace tovra {

struct JsonError {
  std::string message;
  std::size_t line = 0;  // 0: no position known
  std::size_t column = 0;
};

struct IoError {
  enum class Form : unsigned char {
    kOs,       // an operating-system error number
    kFixed,    // a fixed message ("failed to write whole buffer")
    kWrapped,  // another library's error text (zstd's error names)
    kKind,     // only a kind ("out of memory")
  };
  Form form;
  int os_errno = 0;
  std::string text;  // the message for every form but kOs

  static IoError os(int errno_value) { return {Form::kOs, errno_value, {}}; }
  static IoError fixed(std::string message) { return {Form::kFixed, 0, std::move(message)}; }
  static IoError wrapped(std::string message) { return {Form::kWrapped, 0, std::move(message)}; }
  static IoError kind(std::string message) { return {Form::kKind, 0, std::move(message)}; }
};

// ValueError: the message, then " at line L column C" when a position is known.
[[nodiscard]] Error json_error_to_py(const JsonError& error);

// ValueError: for an OS error the system's text + " (os error N)", otherwise the text.
[[nodiscard]] Error io_error_to_py(const IoError& error);

}  // namespace tovra
