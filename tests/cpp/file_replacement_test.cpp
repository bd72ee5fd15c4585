// The crash-safe file writer: the target untouched until commit, nothing left behind,
// links followed, the plain-write messages, and the in-place cases. Cases that need an
// unprivileged user run in a child that drops to "nobody" when the tests run as root.
#include "snapshot/file_replacement.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace tovra::snapshot {
namespace {

namespace fs = std::filesystem;

// Serves as user id and as group id. chown, setgid and setuid take the bare number, so no account
// of that name has to exist.
constexpr uid_t kNobody = 65534;

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can read it.
void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Turns a result into text so that a failed EXPECT_EQ prints the actual message.
std::string message_of(const IoResult<void>& result) {
  return result ? std::string("ok") : io_error_to_py(result.error()).message;
}

// Tells the two ways of writing apart: writing in place keeps the inode, while a rename puts
// another one under the name.
ino_t inode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_ino;
}

// Gives each test a fresh directory of its own, so that names() can be compared with an exact set
// and a leftover temporary file shows.
class FileReplacementTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's with the name it chose, so it needs a writable buffer, and
    // pattern then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "tovra-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // A test that stops early can leave a directory without write permission, whose entries could
    // not be removed. Links are skipped because fs::permissions would follow them.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (!entry.is_symlink() && entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(dir_);
  }

  // Lists the top level of dir_, not its subdirectories, in sorted order.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.insert(entry.path().filename().string());
    return out;
  }

  // Runs check as an unprivileged user: in a child that drops to nobody when we are
  // root (root passes every permission test), here otherwise. dir_ is made theirs.
  void as_unprivileged(const std::function<void()>& check) {
    if (::geteuid() != 0) {
      check();
      return;
    }
    // Changes the owner of dir_ itself and not of what is in it; files that a test made as root
    // beforehand stay root's.
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, because after setuid the process no longer has the right to change
      // it. Status 2 sets a failed drop apart from a failed check, which gives 1.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      // The child then ends with _exit, so it does not return into the test and run TearDown on
      // the directory that the parent still uses.
      check();
      ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to look at, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged check failed (its output is above)";
  }

  fs::path dir_;
};

TEST_F(FileReplacementTest, TargetChangesOnlyAtCommit) {
  const fs::path target = dir_ / "snap";
  write_text(target, "old");
  auto file = FileReplacement::create(target.string());
  ASSERT_TRUE(file) << io_error_to_py(file.error()).message;
  ASSERT_TRUE(file->write("new "));
  ASSERT_TRUE(file->write("content"));
  // Both writes have succeeded, yet they went to the temporary file.
  EXPECT_EQ(read_text(target), "old");
  const std::set<std::string> during = names();
  ASSERT_EQ(during.size(), 2u);
  // The set is sorted and "snap" is a prefix of the temporary name, so the target comes first and
  // the temporary file second.
  const std::string temporary = *std::next(during.begin());
  EXPECT_TRUE(temporary.starts_with("snap.tmp-")) << temporary;
  EXPECT_EQ(temporary.size(), std::string("snap.tmp-XXXXXX").size());
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_text(target), "new content");
  EXPECT_EQ(names(), std::set<std::string>{"snap"});
}

TEST_F(FileReplacementTest, RollbackAndDestructionLeaveTheTargetAlone) {
  const fs::path target = dir_ / "snap";
  write_text(target, "old");
  {
    auto file = FileReplacement::create(target.string());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half"));
    file->rollback();
    file->rollback();  // idempotent
    EXPECT_EQ(names(), std::set<std::string>{"snap"});
  }
  {
    // The block ends without rollback or commit, which leaves the clean-up to the destructor.
    auto file = FileReplacement::create(target.string());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half"));
  }  // dropped without commit, as on an error path
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(names(), std::set<std::string>{"snap"});
  // A new target that is never committed is never created.
  { ASSERT_TRUE(FileReplacement::create((dir_ / "new").string())); }
  EXPECT_EQ(names(), std::set<std::string>{"snap"});
}

TEST_F(FileReplacementTest, LinksAreFollowedAndStay) {
  fs::create_directory(dir_ / "real");
  write_text(dir_ / "real" / "snap", "old");
  fs::create_symlink("real/snap", dir_ / "hop");  // relative to the link's directory
  // An absolute link to a relative one: the chain has two hops, and the second resolves correctly
  // only against the directory that holds hop.
  fs::create_symlink((dir_ / "hop").string(), dir_ / "link");
  fs::create_symlink("real/later", dir_ / "dangling");
  EXPECT_EQ(message_of(replace_file((dir_ / "link").string(), "new")), "ok");
  EXPECT_EQ(read_text(dir_ / "real" / "snap"), "new");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "hop"));
  // A dangling link makes its target, as opening it would.
  EXPECT_EQ(message_of(replace_file((dir_ / "dangling").string(), "made")), "ok");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(read_text(dir_ / "real" / "later"), "made");
  EXPECT_EQ(names(), (std::set<std::string>{"dangling", "hop", "link", "real"}));
}

TEST_F(FileReplacementTest, FailuresGiveThePlainWriteMessagesAndLeaveNothing) {
  write_text(dir_ / "file", "kept");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("loop_b", dir_ / "loop_a");
  fs::create_symlink("loop_a", dir_ / "loop_b");
  const struct {
    // A std::string and not a C string, so that the path with the NUL byte reaches replace_file at
    // full length.
    std::string path;
    const char* message;
  } cases[] = {
      {"", "No such file or directory (os error 2)"},
      {(dir_ / "missing" / "snap").string(), "No such file or directory (os error 2)"},
      {(dir_ / "sub").string(), "Is a directory (os error 21)"},
      {(dir_ / "sub").string() + "/", "Is a directory (os error 21)"},
      {(dir_ / "new").string() + "/", "Is a directory (os error 21)"},
      {(dir_ / "file").string() + "/", "Not a directory (os error 20)"},
      {(dir_ / "file" / "x").string(), "Not a directory (os error 20)"},
      {(dir_ / "loop_a").string(), "Too many levels of symbolic links (os error 40)"},
      {(dir_ / "nul").string() + std::string(1, '\0') + "x", "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(replace_file(c.path, "bytes")), c.message) << c.path;
  EXPECT_EQ(read_text(dir_ / "file"), "kept");
  // The same four names as before the loop: no case left a temporary file or created "new".
  EXPECT_EQ(names(), (std::set<std::string>{"file", "loop_a", "loop_b", "sub"}));
}

TEST_F(FileReplacementTest, PermissionBitsOfAnExistingTargetAreKept) {
  const fs::path target = dir_ / "private";
  write_text(target, "old");
  // 0640 differs from the 0644 that a new file gets under the common umask 022, so kept bits can
  // be told from fresh ones.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(message_of(replace_file(target.string(), "new")), "ok");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The umask belongs to the whole process. It is put back before the next assertion, which could
  // leave the test early.
  const mode_t before = ::umask(027);
  const auto made = replace_file((dir_ / "fresh").string(), "new");
  ::umask(before);
  ASSERT_EQ(message_of(made), "ok");
  EXPECT_EQ(fs::status(dir_ / "fresh").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);  // 0666 less 027
}

TEST_F(FileReplacementTest, RootGivesAnotherUsersFileBackToThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const fs::path target = dir_ / "theirs";
  write_text(target, "old");
  // The replacement is a new file made by root, so the owner checked below is nobody only if the
  // writer hands it over.
  ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(message_of(replace_file(target.string(), "new")), "ok");
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kNobody);
  EXPECT_EQ(status.st_gid, kNobody);
  EXPECT_EQ(read_text(target), "new");
}

TEST_F(FileReplacementTest, FifoIsWrittenInPlace) {
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for reading blocks until a writer opens it, and the other way round, so the two
  // ends need two threads. The reader finishes when the writer closes its end.
  std::thread reader([&] { received = read_text(fifo); });
  const auto written = replace_file(fifo.string(), "through the pipe");
  // Joined before received is looked at, since the other thread writes it.
  reader.join();
  EXPECT_EQ(message_of(written), "ok");
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names(), std::set<std::string>{"pipe"});
}

TEST_F(FileReplacementTest, TargetWeMayNotWriteIsRefused) {
  const fs::path target = dir_ / "read_only";
  as_unprivileged([&] {
    write_text(target, "old");
    // The directory stays writable, so a temporary file and a rename would both succeed. The
    // refusal has to come from the target's own mode, 0444.
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(message_of(replace_file(target.string(), "new")), "Permission denied (os error 13)");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(names(), std::set<std::string>{"read_only"});
  });
}

TEST_F(FileReplacementTest, DirectoryRefusingTheTemporaryFileMeansInPlace) {
  const fs::path sealed = dir_ / "sealed";
  as_unprivileged([&] {
    fs::create_directory(sealed);
    write_text(sealed / "snap", "old");
    const ino_t inode = inode_of(sealed / "snap");
    // With read and search permission alone, the existing file can still be opened and written,
    // but no name can be added or renamed.
    fs::permissions(sealed, fs::perms::owner_read | fs::perms::owner_exec);  // no new names here
    EXPECT_EQ(message_of(replace_file((sealed / "snap").string(), "new")), "ok");
    EXPECT_EQ(read_text(sealed / "snap"), "new");
    EXPECT_EQ(inode_of(sealed / "snap"), inode);
    // A new file cannot be made there at all.
    EXPECT_EQ(message_of(replace_file((sealed / "other").string(), "new")), "Permission denied (os error 13)");
    fs::permissions(sealed, fs::perms::owner_all);
  });
}

TEST_F(FileReplacementTest, StickyDirectoryRefusingTheRenameMeansInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the target another owner";
  // Root's file, writable by all, in a sticky directory open to all: nobody may write it
  // but not replace it.
  const fs::path sticky = dir_ / "sticky";
  fs::create_directory(sticky);
  // In a sticky directory a file may be renamed over by its owner, the directory's owner or root.
  // Nobody can therefore create the temporary file here but not move it onto root's snap. chmod
  // sets the exact bits, which the umask would otherwise reduce.
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  write_text(sticky / "snap", "old");
  ASSERT_EQ(::chmod((sticky / "snap").c_str(), 0666), 0);
  const ino_t inode = inode_of(sticky / "snap");
  as_unprivileged([&] {
    EXPECT_EQ(message_of(replace_file((sticky / "snap").string(), "new")), "ok");
    EXPECT_EQ(read_text(sticky / "snap"), "new");
  });
  // The same inode, still owned by root, shows that the content was written into the existing
  // file.
  EXPECT_EQ(inode_of(sticky / "snap"), inode);
  struct stat status {};
  ASSERT_EQ(::stat((sticky / "snap").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(sticky)) left.insert(entry.path().filename().string());
  // The temporary file was created before the rename was refused, so it has to be gone after the
  // fallback as well.
  EXPECT_EQ(left, std::set<std::string>{"snap"});
}

}  // namespace
}  // namespace tovra::snapshot
