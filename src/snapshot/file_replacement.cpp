#include "snapshot/file_replacement.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

namespace tovra::snapshot {

namespace {

constexpr unsigned kNewFileMode = 0666;    // less the umask, as the system applies it
constexpr int kMaxLinks = 40;              // the kernel's own limit on a chain of links
constexpr std::size_t kMaxNameStem = 200;  // keeps "<stem>.tmp-XXXXXX" below NAME_MAX
constexpr int kMaxNameTries = 100;

// "a/b/c" -> "a/b/"; "c" -> "".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

IoResult<std::string> read_link(const std::string& path, std::size_t size_hint) {
  std::string text(std::max<std::size_t>(size_hint + 1, 64), '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return io_fail(os_error_now());
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return text;
    }
    text.resize(text.size() * 2);  // the link changed under us: read it again, larger
  }
}

struct Target {
  std::string path;  // no symbolic link at its end
  bool exists = false;
  struct stat status {};
};

// path with a chain of symbolic links at its end followed, as open would follow it, so
// the file they point to is replaced rather than the link.
IoResult<Target> resolve_target(std::string path) {
  for (int links = 0;; ++links) {
    Target target{std::move(path)};
    if (::lstat(target.path.c_str(), &target.status) != 0) {
      if (errno != ENOENT) return io_fail(os_error_now());
      return target;
    }
    target.exists = true;
    if (!S_ISLNK(target.status.st_mode)) return target;
    if (links == kMaxLinks) return io_fail(IoError::os(ELOOP));
    auto text = read_link(target.path, static_cast<std::size_t>(target.status.st_size));
    if (!text) return io_fail(std::move(text.error()));
    path = text->starts_with('/') ? std::move(*text) : directory_of(target.path) + *text;
  }
}

bool writable(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Six letters and digits, different for every call of every process.
std::string random_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
  }
  bits ^= counter.fetch_add(1) * 0x9E3779B97F4A7C15u;  // O_EXCL settles any collision left
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = kAlphabet[bits % 62];
    bits /= 62;
  }
  return suffix;
}

int sync_retrying(int fd) {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Makes a rename inside the directory last. A directory we may not open cannot be
// flushed and is left as it is; a file system that cannot flush directories says EINVAL.
IoResult<void> flush_directory(const std::string& directory) {
  auto dir = open_file(directory.empty() ? std::string(".") : directory, O_RDONLY | O_DIRECTORY);
  if (!dir) return {};
  if (sync_retrying(dir->get()) != 0 && errno != EINVAL) return io_fail(os_error_now());
  return {};
}

// Only an existing target is written in place; without O_CREAT, a protected sticky
// directory (fs.protected_regular) does not refuse another user's writable file.
IoResult<FileDescriptor> open_in_place(const std::string& path) { return open_file(path, O_WRONLY | O_TRUNC); }

}  // namespace

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      file_(std::move(other.file_)),
      regular_(other.regular_) {}

IoResult<FileReplacement> FileReplacement::create(std::string_view path) {
  auto c_path = system_path(path);
  if (!c_path) return io_fail(std::move(c_path.error()));
  if (c_path->empty()) return io_fail(IoError::os(ENOENT));
  auto target = resolve_target(std::move(*c_path));
  if (!target) return io_fail(std::move(target.error()));

  FileReplacement file;
  file.target_ = target->path;
  const auto write_in_place = [&](bool regular) -> IoResult<FileReplacement> {
    auto opened = open_in_place(file.target_);
    if (!opened) return io_fail(std::move(opened.error()));
    file.file_ = std::move(*opened);
    file.regular_ = regular;
    return std::move(file);
  };

  if (target->exists) {
    if (S_ISDIR(target->status.st_mode)) return io_fail(IoError::os(EISDIR));
    if (!S_ISREG(target->status.st_mode)) return write_in_place(false);
    // A plain write would be refused here: so is the replacement.
    if (!writable(target->path)) return io_fail(os_error_now());
  } else if (target->path.ends_with('/')) {
    return io_fail(IoError::os(EISDIR));  // what opening "missing/" for writing says
  }

  const std::string directory = directory_of(target->path);
  const std::string stem = target->path.substr(directory.size(), kMaxNameStem);
  for (int tries = 0;; ++tries) {
    std::string temporary = directory + stem + ".tmp-" + random_suffix();
    auto opened = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, kNewFileMode);
    if (opened) {
      file.temporary_ = std::move(temporary);
      file.file_ = std::move(*opened);
      break;
    }
    const int error = opened.error().os_errno;
    if (error == EEXIST && tries + 1 < kMaxNameTries) continue;
    if ((error == EACCES || error == EPERM) && target->exists) return write_in_place(true);
    return io_fail(std::move(opened.error()));
  }
  if (target->exists) {
    const struct stat& old = target->status;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Root replacing another user's file gives it back to them; anyone else keeps at
      // least its group where they may.
      if (::fchown(file.file_.get(), old.st_uid, old.st_gid) != 0 &&
          ::fchown(file.file_.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither: the new file is the writer's, as any file it makes.
      }
    }
    if (::fchmod(file.file_.get(), old.st_mode & 0777) != 0) {
      return io_fail(os_error_now());  // file's destructor removes the temporary file
    }
  }
  return file;
}

IoResult<void> FileReplacement::write(std::string_view bytes) { return write_all(file_.get(), bytes); }

IoResult<void> FileReplacement::commit() {
  if (temporary_.empty()) return commit_in_place();
  if (sync_retrying(file_.get()) != 0) {
    IoError error = os_error_now();
    rollback();
    return io_fail(std::move(error));
  }
  if (auto closed = file_.close(); !closed) {
    rollback();
    return closed;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    IoResult<void> result = io_fail(IoError::os(error));
    // A sticky directory refuses to replace another user's file that we may still write.
    if ((error == EACCES || error == EPERM) && writable(target_)) result = copy_into_target_in_place();
    rollback();
    return result;
  }
  temporary_.clear();  // it is the target now: nothing to remove
  return flush_directory(directory_of(target_));
}

IoResult<void> FileReplacement::commit_in_place() {
  if (regular_ && sync_retrying(file_.get()) != 0 && errno != EINVAL) {
    IoError error = os_error_now();
    file_.discard();
    return io_fail(std::move(error));
  }
  return file_.close();
}

IoResult<void> FileReplacement::copy_into_target_in_place() {
  auto content = read_whole_file(temporary_);
  if (!content) return io_fail(std::move(content.error()));
  auto opened = open_in_place(target_);
  if (!opened) return io_fail(std::move(opened.error()));
  file_ = std::move(*opened);
  regular_ = true;
  if (auto written = write_all(file_.get(), *content); !written) {
    file_.discard();
    return written;
  }
  return commit_in_place();
}

void FileReplacement::rollback() noexcept {
  file_.discard();
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

IoResult<void> replace_file(std::string_view path, std::string_view bytes) {
  auto file = FileReplacement::create(path);
  if (!file) return io_fail(std::move(file.error()));
  if (auto written = file->write(bytes); !written) return written;  // rolled back as file goes
  return file->commit();
}

}  // namespace tovra::snapshot
