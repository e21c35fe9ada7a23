/*
 * Checks writing a file so that its name shows either the old content or the whole new one. Each
 * case creates an OutputFile for a path, writes text and commits; the name changes only at the
 * commit, and an object destroyed before that leaves the folder as it was. Failures come back as a
 * null pointer or false, with the reason in the error string. Device paths are the exception: an
 * existing device is written to directly, and a new name under /dev is refused.
 */
#include "platform/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, the same as an empty file. Stream-buffer
// iterators keep white space, which formatted reading would skip.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses lstat, so a link reports its own mode and not its target's. A path that can't be examined
// gives 0.
mode_t permissions(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Everything in the folder but the names a case set up, so that a temporary left behind shows.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Stops at the first step that fails, leaving that step's reason in error. The object is destroyed
// on return, committed or not.
bool written(const std::string& path, const std::string& text, std::string& error) {
  std::unique_ptr<platform::OutputFile> file = platform::OutputFile::create(path, error);
  return file && file->write(text, error) && file->commit(error);
}

TEST(OutputFile, ANewFileAppearsWholeWithTheUsualMode) {
  testsupport::TempFolder t;
  std::string error;
  std::unique_ptr<platform::OutputFile> file = platform::OutputFile::create(t.path("r.json"), error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->write("{}", error));
  // Not under its name until it is complete.
  EXPECT_FALSE(fs::exists(t.path("r.json")));
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(contents(t.path("r.json")), "{}");
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(permissions(t.path("r.json")), 0666 & ~mask);
  EXPECT_EQ(names(t.path()), std::vector<std::string>{"r.json"});
}

TEST(OutputFile, ALinkAtTheNameIsReplacedAndItsTargetNeverWritten) {
  testsupport::TempFolder t;
  t.write("victim", "secret");
  ::chmod(t.path("victim").c_str(), 0600);
  fs::create_symlink(t.path("victim"), t.path("r.json"));
  std::string error;
  ASSERT_TRUE(written(t.path("r.json"), "{}", error)) << error;
  // Writing through the link would change the victim's text, and copying a mode through it would
  // change its 0600.
  EXPECT_EQ(contents(t.path("victim")), "secret");
  EXPECT_EQ(permissions(t.path("victim")), 0600u);
  EXPECT_FALSE(fs::is_symlink(t.path("r.json")));
  EXPECT_EQ(contents(t.path("r.json")), "{}");
  // A dangling link is a name like any other.
  fs::create_symlink(t.path("nowhere/else"), t.path("d.json"));
  ASSERT_TRUE(written(t.path("d.json"), "[]", error)) << error;
  // Following the dangling link could have created its target's folder.
  EXPECT_FALSE(fs::exists(t.path("nowhere")));
  EXPECT_EQ(contents(t.path("d.json")), "[]");
}

TEST(OutputFile, AnExistingFileIsReplacedWholeAndKeepsItsMode) {
  testsupport::TempFolder t;
  // The old text is longer than the new, so writing over it in place would leave a tail behind.
  // Mode 0640 differs from the 0644 that a common mask of 022 gives a new file.
  t.write("r.json", "old and longer");
  ::chmod(t.path("r.json").c_str(), 0640);
  std::string error;
  std::unique_ptr<platform::OutputFile> file = platform::OutputFile::create(t.path("r.json"), error);
  ASSERT_TRUE(file) << error;
  ASSERT_TRUE(file->write("new", error));
  EXPECT_EQ(contents(t.path("r.json")), "old and longer");
  ASSERT_TRUE(file->commit(error)) << error;
  EXPECT_EQ(contents(t.path("r.json")), "new");
  EXPECT_EQ(permissions(t.path("r.json")), 0640u);
}

TEST(OutputFile, AFileNeverCommittedLeavesNothing) {
  testsupport::TempFolder t;
  t.write("r.json", "kept");
  {
    // The inner scope destroys the uncommitted file before the folder is checked.
    std::string error;
    std::unique_ptr<platform::OutputFile> file = platform::OutputFile::create(t.path("r.json"), error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->write("lost", error));
  }
  EXPECT_EQ(names(t.path()), std::vector<std::string>{"r.json"});
  EXPECT_EQ(contents(t.path("r.json")), "kept");
}

TEST(OutputFile, WhatCannotBeWrittenIsRefusedWithItsReason) {
  testsupport::TempFolder t;
  fs::create_directory(t.path("folder"));
  struct Case {
    std::string path;
    std::string reason;
  };
  // All of these are refused by create, before any text is written. The message repeats the path
  // as it was given, trailing slash included.
  const Case cases[] = {
      {t.path("folder"), t.path("folder") + ": is a folder"},
      {t.path("folder/"), t.path("folder/") + ": is a folder"},
      {t.path("missing/r.json"), t.path("missing/r.json") + ": No such file or directory"},
      {"/dev/bindle-report.json",
       "/dev/bindle-report.json: lies among the system's devices; use - for standard output"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(platform::OutputFile::create(c.path, error), nullptr) << c.path;
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_FALSE(fs::exists("/dev/bindle-report.json"));
}

TEST(OutputFile, ADeviceNamedDirectlyIsWrittenAsAStream) {
  std::string error;
  EXPECT_TRUE(written("/dev/null", "{}", error)) << error;
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  // The failure may surface in write or only in commit; written covers both, and the reason must
  // be the same.
  EXPECT_FALSE(written("/dev/full", std::string(1 << 16, 'x'), error));
  EXPECT_EQ(error, "/dev/full: No space left on device");
}

}  // namespace
