// Writing a file that must survive a crash. The new content goes to a temporary file
// beside the target, named after it (<target>.tmp-XXXXXX); commit flushes it to stable
// storage, renames it over the target and flushes the directory, so that after a crash,
// a kill or a full disk the target holds either its old content or the whole new one.
// Until commit the target is untouched; rollback (also run by the destructor) removes the
// temporary file.
//
//   auto file = FileReplacement::create(path);
//   if (file) result = file->write(bytes).and_then([&] { return file->commit(); });
//
// The new file gets 0666 less the umask; an existing target keeps its permission bits
// (and its owner and group, as far as the writer may give them away). A symbolic link is
// followed: the file it points to is replaced and the link stays.
// Where no replacement can be made, the target is written in place (truncated, then
// written, as a plain write would): when it exists and is not a regular file (a FIFO, a
// device), and when its directory refuses the temporary file or the rename (no write
// permission there, a sticky directory) while the target itself is writable.
//
// The errors are those a plain open-and-write of the target gives: a missing directory
// fails with ENOENT, a directory as target with EISDIR, a target we may not write with
// EACCES, a path with a NUL byte with its fixed message.
#pragma once

#include <string>
#include <string_view>

#include "snapshot/file_io.hpp"

namespace tovra::snapshot {

class FileReplacement {
 public:
  // Opens the temporary file (or the target, where it is written in place). Nothing is
  // left behind when it fails.
  [[nodiscard]] static IoResult<FileReplacement> create(std::string_view path);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { rollback(); }

  // Appends bytes to the new content.
  [[nodiscard]] IoResult<void> write(std::string_view bytes);
  // Makes the new content the target's, durably. On failure the target is as it was
  // (written in place: as far as the writes got) and the temporary file is gone.
  [[nodiscard]] IoResult<void> commit();
  // Drops the new content: closes and removes the temporary file. Idempotent.
  void rollback() noexcept;

 private:
  FileReplacement() = default;
  [[nodiscard]] IoResult<void> commit_in_place();
  [[nodiscard]] IoResult<void> copy_into_target_in_place();

  std::string target_;     // the path replaced in the end, a symbolic link resolved
  std::string temporary_;  // empty when writing the target in place, or once renamed
  FileDescriptor file_;
  bool regular_ = true;    // the file written is a regular file (so it can be flushed)
};

// "Write these bytes as that file": create, write, commit, rolled back on any failure.
[[nodiscard]] IoResult<void> replace_file(std::string_view path, std::string_view bytes);

}  // namespace tovra::snapshot
