/*
 * Checks the file-system helpers against real files, folders and links in a temporary folder that
 * belongs to one test. The atomic write gets a fixture of its own, whose helper opens the source
 * and a handle on the destination's folder, passes both to platform::writeChildFile, and runs
 * under both settings of the unnamed-file switch. After a write, most of those tests compare the
 * folder's whole listing, so a leftover temporary shows up as an extra name. Tests that must give
 * up capabilities or lower a limit do so in a forked child, which reports back through its exit
 * status.
 */
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class FileManagerTest : public ::testing::Test {
 protected:
  // With an empty root, at("file") would be "/file", at the top of the disk. A fatal failure in
  // SetUp keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  std::string at(const std::string& name) const { return root_ + "/" + name; }

  static void write(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so a chmod, stat or copy
    // that follows finds the bytes in the file.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The sorted entries of a folder: after a failed copy it must hold no temporary.
  static std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator gives entries in no set order, hence the sort. It lists dangling links too, and
    // leaves out "." and "..".
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string randomBytes(std::size_t n) {
    // The fixed seed makes the bytes depend on the size alone, so a failure can be repeated with
    // the same content.
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  }

  // Must stay declared before root_, which is initialised from it; members are initialised in the
  // order of their declaration.
  testsupport::TempFolder folder_;
  const std::string root_ = folder_.path();
};

// The one atomic, no-replace write (platform::writeChildFile), run once for each way of
// putting a copy in place: an unnamed file linked in when complete, and a named temporary
// renamed without replacing anything.
class ChildWriteTest : public FileManagerTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Writes the regular file at `source` to `toPath` (whose folder exists) through a handle
  // on that folder; false when anything fails.
  static bool copy(const std::string& source, const std::string& toPath, bool replace = false) {
    return writeChild(source, toPath, replace).ok;
  }
  // Gives a default FileWrite when the source or the folder cannot be used, so callers see such a
  // setup failure as a failed write. The part of toPath before its last "/" is opened as the
  // folder and the rest becomes the child's name, so toPath needs a folder part.
  static platform::FileWrite writeChild(const std::string& source, const std::string& toPath, bool replace) {
    platform::FileWrite failed;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The S_ISREG check below then turns both away.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) return failed;
    struct stat st;
    int err = 0;
    const std::size_t slash = toPath.rfind('/');
    platform::FolderHandle folder = platform::openFolderAtPath(toPath.substr(0, slash), err);
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || !folder.valid()) {
      ::close(in);
      return failed;
    }
    // The switch outlives this call, so it is set just before the write and put back to true after
    // it; otherwise a NamedTemporary run would leave it off for later tests in the process.
    platform::setUnnamedFilesAllowed(GetParam());
    const platform::FileWrite w = platform::writeChildFile(folder, toPath.substr(slash + 1), in, st, folder, replace);
    platform::setUnnamedFilesAllowed(true);
    ::close(in);
    return w;
  }
};

// Names the two runs in the test report by their way of writing instead of by index.
INSTANTIATE_TEST_SUITE_P(Ways, ChildWriteTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? std::string("UnnamedFile") : std::string("NamedTemporary");
});

TEST_F(FileManagerTest, FileExistsFollowsLinks) {
  write(at("file"), "x");
  fs::create_directory(at("dir"));
  fs::create_symlink("file", at("link-to-file"));
  fs::create_symlink("dir", at("link-to-dir"));
  fs::create_symlink("missing", at("dangling"));

  struct Case {
    const char* name;
    bool exists;
    bool isDirectory;
  };
  const Case cases[] = {
      {"file", true, false},      {"dir", true, true},       {"link-to-file", true, false}, {"link-to-dir", true, true},
      {"dangling", false, false}, {"missing", false, false}, {"file/below", false, false},
  };
  for (const auto& c : cases) {
    // Starts at the opposite of the expected answer, so a call that leaves the flag untouched
    // fails the check below.
    bool isDirectory = !c.isDirectory;
    EXPECT_EQ(platform::fileExistsAtPath(at(c.name)), c.exists) << c.name;
    EXPECT_EQ(platform::fileExistsAtPath(at(c.name), isDirectory), c.exists) << c.name;
    if (c.exists) {
      EXPECT_EQ(isDirectory, c.isDirectory) << c.name;
    }
  }
}

TEST_F(FileManagerTest, CreateDirectoryMakesOneFolderUnderTheUmask) {
  // The umask belongs to the whole process, so it is put back before the first assertion can leave
  // the test. Under 022, a request for 0777 ends as the 0755 expected below.
  mode_t previous = ::umask(022);
  bool created = platform::createDirectoryAtPath(at("new"));
  ::umask(previous);
  ASSERT_TRUE(created);
  struct stat st;
  ASSERT_EQ(::stat(at("new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  write(at("file"), "x");
  EXPECT_FALSE(platform::createDirectoryAtPath(at("new")));         // exists already
  EXPECT_FALSE(platform::createDirectoryAtPath(at("file")));        // a file is there
  EXPECT_FALSE(platform::createDirectoryAtPath(at("none/child")));  // parent missing
  // The failed call for "none/child" must not have made the missing parent on its way.
  EXPECT_FALSE(fs::exists(at("none")));
}

TEST_F(FileManagerTest, ContentsOfDirectoryListsImmediateEntries) {
  write(at("a"), "");
  write(at(".hidden"), "");
  fs::create_directory(at("sub"));
  write(at("sub/deep"), "");
  fs::create_symlink("missing", at("dangling"));

  auto names = platform::contentsOfDirectoryAtPath(root_);
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a", "dangling", "sub"}));

  EXPECT_EQ(platform::contentsOfDirectoryAtPath(at("sub")), std::vector<std::string>{"deep"});
  fs::create_directory(at("empty"));
  // An empty folder gives an empty list, while a missing path or a regular file gives no value, so
  // callers can tell the two apart.
  EXPECT_EQ(platform::contentsOfDirectoryAtPath(at("empty")), std::vector<std::string>{});
  EXPECT_FALSE(platform::contentsOfDirectoryAtPath(at("missing")).has_value());
  EXPECT_FALSE(platform::contentsOfDirectoryAtPath(at("a")).has_value());
}

TEST_P(ChildWriteTest, KeepsBytesPermissionsAndTimes) {
  struct Case {
    const char* name;
    std::size_t size;
    mode_t mode;
  };
  // Empty, small, and larger than any single transfer buffer; a read-only source as well.
  const Case cases[] = {
      {"empty", 0, 0644},
      {"small", 13, 0600},
      {"script", 4096, 0755},
      {"large", 3 * 1024 * 1024 + 17, 0444},
      // setuid and setgid never come along, whether the copy is made with its mode at once or
      // changed after (the sticky bit is); the sticky bit does.
      {"privileged", 64, 06755},
      {"privilegedSticky", 64, 07755},
      {"sticky", 64, 01755},
  };
  fs::create_directory(at("out"));
  for (const auto& c : cases) {
    std::string source = at(c.name);
    std::string bytes = randomBytes(c.size);
    write(source, bytes);
    // The order matters: the mode is set after the bytes are written, as 0444 would keep a plain
    // user from opening the file for writing, and the times come last because writing would move
    // them.
    ASSERT_EQ(::chmod(source.c_str(), c.mode), 0);
    // The first entry is the access time and the second the modification time. The uneven
    // nanoseconds would expose a copy that rounds the modification time to seconds or
    // microseconds.
    const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    std::string target = at(std::string("out/") + c.name);
    ASSERT_TRUE(copy(source, target)) << c.name;
    // Times first: reading the copy may move its access time.
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 01777 drops setuid and setgid and keeps the sticky bit: 06755 must arrive as 0755,
    // and 07755 as 01755.
    EXPECT_EQ(st.st_mode & 07777, c.mode & 01777) << c.name;
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000) << c.name;
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321) << c.name;
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << c.name;
    EXPECT_EQ(read(target), bytes) << c.name;
  }
  EXPECT_EQ(entries(at("out")), (std::vector<std::string>{"empty", "large", "privileged", "privilegedSticky", "script",
                                                          "small", "sticky"}));
}

TEST_P(ChildWriteTest, NeverReplacesAnExistingDestination) {
  write(at("source"), "new");
  fs::create_directory(at("out"));
  write(at("out/file"), "old");
  fs::create_directory(at("out/folder"));
  // The target is resolved from the folder "out", so a write through this link would create
  // "victim" in the root, where it is looked for below.
  fs::create_symlink("../victim", at("out/dangling"));

  const platform::FileWrite onFile = writeChild(at("source"), at("out/file"), false);
  EXPECT_FALSE(onFile.ok);
  // The exists flag sets a name already taken apart from other reasons for failing.
  EXPECT_TRUE(onFile.exists);
  EXPECT_EQ(read(at("out/file")), "old");
  EXPECT_FALSE(copy(at("source"), at("out/folder")));
  EXPECT_TRUE(fs::is_directory(at("out/folder")));
  // A dangling link is an entry too: it is neither replaced nor written through.
  EXPECT_FALSE(copy(at("source"), at("out/dangling")));
  EXPECT_TRUE(fs::is_symlink(at("out/dangling")));
  EXPECT_FALSE(fs::exists(at("victim")));

  EXPECT_EQ(entries(at("out")), (std::vector<std::string>{"dangling", "file", "folder"}));
}

TEST_P(ChildWriteTest, FailsCleanlyOnBadDestinations) {
  write(at("source"), "x");
  fs::create_directory(at("out"));
  // Common Linux file systems allow 255 bytes in a name, so 256 is the first length refused.
  EXPECT_FALSE(copy(at("source"), at("out/") + std::string(256, 'n')));  // name too long
  EXPECT_EQ(entries(at("out")), std::vector<std::string>{});
  if (::geteuid() != 0) {  // root writes into read-only folders regardless
    ASSERT_EQ(::chmod(at("out").c_str(), 0555), 0);
    EXPECT_FALSE(copy(at("source"), at("out/e")));
    ::chmod(at("out").c_str(), 0755);
    EXPECT_EQ(entries(at("out")), std::vector<std::string>{});
  }
}

// Replacing (refresh) swaps an existing file for the complete copy in one rename, with the
// copy's mode less setuid and setgid; it never replaces a folder.
TEST_P(ChildWriteTest, ReplacesAFileInOneStep) {
  write(at("source"), "new");
  // The setuid and setgid bits are there to be lost: 06750 must arrive as 0750. The mode of the
  // old file plays no part in the result.
  ASSERT_EQ(::chmod(at("source").c_str(), 06750), 0);
  fs::create_directory(at("out"));
  write(at("out/file"), "old");
  fs::create_directory(at("out/folder"));
  const platform::FileWrite w = writeChild(at("source"), at("out/file"), true);
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(read(at("out/file")), "new");
  struct stat st;
  ASSERT_EQ(::stat(at("out/file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_FALSE(copy(at("source"), at("out/folder"), true));
  EXPECT_TRUE(fs::is_directory(at("out/folder")));
  EXPECT_EQ(entries(at("out")), (std::vector<std::string>{"file", "folder"}));
}

TEST_P(ChildWriteTest, CopiesWithoutPrivileges) {
  write(at("source"), "plain user");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Capabilities are dropped in a child, so the other tests keep theirs. Its exit status is 0 for
  // a copy made, 1 for a failed copy and 3 when the capabilities could not be given up.
  if (child == 0) {
#if defined(__linux__)
    if (::geteuid() == 0) {
      __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
      // Version 3 of the interface splits the sets into two 32-bit halves, hence two elements. All
      // zero clears the effective, permitted and inheritable sets, and the pid of 0 in the header
      // means the calling thread.
      __user_cap_data_struct none[2] = {};
      if (::syscall(SYS_capset, &header, none) != 0) ::_exit(3);
    }
#endif
    ::_exit(copy(at("source"), at("copy")) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up capabilities";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(at("copy")), "plain user");
  EXPECT_EQ(entries(root_), (std::vector<std::string>{"copy", "source"}));
}

TEST_P(ChildWriteTest, CopiesUnderTheLongestName) {
  // At 255 bytes the name leaves no room for a suffix, so a temporary named by adding to the
  // target's name would be refused.
  std::string name(255, 'n');
  write(at("source"), "long");
  ASSERT_TRUE(copy(at("source"), at(name)));
  EXPECT_EQ(read(at(name)), "long");
}

// A full disk: the file-size limit makes writes fail with EFBIG halfway through the copy.
TEST_P(ChildWriteTest, LeavesNoPartialFileWhenTheDiskIsFull) {
  std::string bytes = randomBytes(1024 * 1024);
  // Written before the fork, because the child's file-size limit would cut the 1 MiB source short
  // as well.
  write(at("source"), bytes);
  fs::create_directory(at("out"));

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The child may write 64 KiB into a file, so a copy of 1 MiB has to fail after it has started.
    // SIGXFSZ is ignored above because its default action would kill the child before the write
    // could return EFBIG. The limit ends with the child. Here exit status 0 means that the copy
    // failed as it should, and 1 that it claimed success.
    struct rlimit limit = {64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    ::_exit(copy(at("source"), at("out/copy")) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not lower the file-size limit";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the copy reported success";
  EXPECT_EQ(entries(at("out")), std::vector<std::string>{});
}

TEST_P(ChildWriteTest, AcrossFileSystems) {
  // /dev/shm is a tmpfs on Linux; the kernel may refuse to copy between it and the test's
  // folder in one call, and the copy must then finish by reading and writing.
  struct stat here, there;
  // The test needs two different devices, so it is skipped where /dev/shm is missing, not writable
  // or on the same file system as the root.
  if (::stat(root_.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to copy from";
  }
  // The process ID keeps test runs going on at the same time from sharing one source file.
  std::string source = "/dev/shm/bindle-fm-" + std::to_string(::getpid());
  // The 3 bytes beyond 700 KiB make the last transfer an uneven one.
  std::string bytes = randomBytes(700 * 1024 + 3);
  write(source, bytes);
  // The result is kept and asserted only after the source is unlinked, so that a failed copy
  // leaves nothing behind in /dev/shm, which the temporary folder does not cover.
  bool copied = copy(source, at("copy"));
  ::unlink(source.c_str());
  ASSERT_TRUE(copied);
  EXPECT_EQ(read(at("copy")), bytes);
}

TEST_F(FileManagerTest, SymbolicLinks) {
  write(at("file"), "x");
  EXPECT_TRUE(platform::createSymbolicLink("file", at("link")));
  // A link's text is stored as given and its target need not exist; readLink below returns that
  // same text, unresolved.
  EXPECT_TRUE(platform::createSymbolicLink("../nowhere", at("dangling")));
  EXPECT_FALSE(platform::createSymbolicLink("file", at("link")));  // exists already

  EXPECT_TRUE(platform::isSymbolicLink(at("link")));
  EXPECT_TRUE(platform::isSymbolicLink(at("dangling")));
  EXPECT_FALSE(platform::isSymbolicLink(at("file")));
  EXPECT_FALSE(platform::isSymbolicLink(at("missing")));

  EXPECT_EQ(platform::readLink(at("link")), "file");
  EXPECT_EQ(platform::readLink(at("dangling")), "../nowhere");
  // A target this long would show up a readLink that cuts its result to a small fixed buffer.
  std::string longTarget(1000, 'x');
  ASSERT_TRUE(platform::createSymbolicLink(longTarget, at("long")));
  EXPECT_EQ(platform::readLink(at("long")), longTarget);
  EXPECT_FALSE(platform::readLink(at("file")).has_value());

  // The temporary folder may itself be reached through a link, and realPath resolves that too, so
  // expected results are built on the canonical root.
  std::string canonicalRoot = fs::canonical(root_).string();
  EXPECT_EQ(platform::realPath(at("link")), canonicalRoot + "/file");
  EXPECT_EQ(platform::realPath(root_ + "/./sub/../file"), std::nullopt);  // "sub" is missing
  // With "sub" in place the same walk succeeds: ".." is followed through the real folder and not
  // cancelled as text, and the final link is resolved to "file".
  fs::create_directory(at("sub"));
  EXPECT_EQ(platform::realPath(root_ + "/./sub/../link"), canonicalRoot + "/file");
  EXPECT_FALSE(platform::realPath(at("dangling")).has_value());
}

}  // namespace
