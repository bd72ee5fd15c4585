#include "common/error_text.hpp"

#include <cstring>

#include "common/utf8.hpp"

namespace tovra {

Error json_error_to_py(const JsonError& error) {
  std::string message = error.message;
  if (error.line >= 1) {
    message += " at line " + std::to_string(error.line) + " column " + std::to_string(error.column);
  }
  return Error::value_error(std::move(message));
}

Error io_error_to_py(const IoError& error) {
  if (error.form != IoError::Form::kOs) return Error::value_error(error.text);
  char buffer[256];
  // GNU strerror_r: returns the message, which may or may not live in buffer.
  const char* text = strerror_r(error.os_errno, buffer, sizeof buffer);
  return Error::value_error(utf8_with_replacement(text) + " (os error " + std::to_string(error.os_errno) + ")");
}

}  // namespace tovra
