// The file system calls under the snapshot files: a path made ready for the system, whole
// writes, whole reads. Failures are IoError values in the forms of error_text.hpp; every
// call is retried when a signal interrupts it (EINTR).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "common/error_text.hpp"

namespace tovra::snapshot {

template <class T>
using IoResult = std::expected<T, IoError>;

inline std::unexpected<IoError> io_fail(IoError error) { return std::unexpected<IoError>(std::move(error)); }

// The OS error of the current errno.
[[nodiscard]] IoError os_error_now();

// An open file descriptor, closed when it goes (errors of that close are not seen; call
// close() where they matter).
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { discard(); }

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes and reports what the system said (a delayed write error shows here).
  [[nodiscard]] IoResult<void> close();
  // Closes without asking.
  void discard() noexcept;

 private:
  int fd_ = -1;
};

// open(2) retried on EINTR; flags always gain O_CLOEXEC.
[[nodiscard]] IoResult<FileDescriptor> open_file(const std::string& path, int flags, unsigned mode = 0);

// path as a NUL-terminated text for the system; a path holding a NUL byte fails with
// "file name contained an unexpected NUL byte" before anything is opened.
[[nodiscard]] IoResult<std::string> system_path(std::string_view path);

// Writes bytes to fd from start to end in calls of at most 2,147,483,647 bytes. A call
// that writes nothing fails with "failed to write whole buffer".
[[nodiscard]] IoResult<void> write_all(int fd, std::string_view bytes);

// The whole content of the file at path, read in one pass (opened read-only and
// close-on-exec, closed on every path). Running out of memory fails with "out of memory".
[[nodiscard]] IoResult<std::string> read_whole_file(std::string_view path);

}  // namespace tovra::snapshot
