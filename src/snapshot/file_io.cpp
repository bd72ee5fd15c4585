#include "snapshot/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <stdexcept>

#include "snapshot/bulk_buffer.hpp"

namespace tovra::snapshot {

IoError os_error_now() { return IoError::os(errno); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

IoResult<void> FileDescriptor::close() {
  const int fd = std::exchange(fd_, -1);
  // Linux releases the descriptor even when close is interrupted: never retry it.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return io_fail(os_error_now());
  return {};
}

void FileDescriptor::discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

IoResult<FileDescriptor> open_file(const std::string& path, int flags, unsigned mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) return io_fail(os_error_now());
  }
}

IoResult<std::string> system_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return io_fail(IoError::fixed("file name contained an unexpected NUL byte"));
  }
  return std::string(path);
}

IoResult<void> write_all(int fd, std::string_view bytes) {
  constexpr std::size_t kMaxWrite = INT_MAX;  // 2,147,483,647: what one call may be asked
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kMaxWrite));
    if (written < 0) {
      if (errno == EINTR) continue;
      return io_fail(os_error_now());
    }
    if (written == 0) return io_fail(IoError::fixed("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

namespace {

// One read into the free capacity of bytes; the count read, 0 at the end, -1 with errno
// set on error.
ssize_t read_into_spare(int fd, std::string& bytes) {
  ssize_t got = 0;
  int error = 0;
  const std::size_t size = bytes.size();
  // No zero fill: only what read wrote becomes part of the string.
  bytes.resize_and_overwrite(bytes.capacity(), [&](char* data, std::size_t capacity) {
    do {
      got = ::read(fd, data + size, std::min(capacity - size, std::size_t{INT_MAX}));
    } while (got < 0 && errno == EINTR);
    error = errno;
    return size + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  });
  if (got < 0) errno = error;
  return got;
}

}  // namespace

IoResult<std::string> read_whole_file(std::string_view path) {
  auto c_path = system_path(path);
  if (!c_path) return io_fail(std::move(c_path.error()));
  auto file = open_file(*c_path, O_RDONLY);
  if (!file) return io_fail(std::move(file.error()));
  try {
    std::string bytes;
    struct stat status {};
    // The size the system reports is only a first capacity: the file may still grow.
    if (::fstat(file->get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      reserve_bulk(bytes, static_cast<std::size_t>(status.st_size));
    }
    for (;;) {
      if (bytes.size() == bytes.capacity()) {
        // Full: ask for more through a small buffer first, so a file whose size was
        // reported right does not double the buffer just to read its end.
        char probe[4096];
        ssize_t got = 0;
        do {
          got = ::read(file->get(), probe, sizeof probe);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return io_fail(os_error_now());
        if (got == 0) break;
        bytes.append(probe, static_cast<std::size_t>(got));  // grows geometrically
        continue;
      }
      const ssize_t got = read_into_spare(file->get(), bytes);
      if (got < 0) return io_fail(os_error_now());
      if (got == 0) break;
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    return io_fail(IoError::kind("out of memory"));
  } catch (const std::length_error&) {
    return io_fail(IoError::kind("out of memory"));
  }
}

}  // namespace tovra::snapshot
