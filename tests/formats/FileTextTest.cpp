/*
 * Checks that reading a file gives its whole text or none, with a reason for the failure. The
 * bound is inclusive: 100 bytes pass at 100 and fail at 99 with tooLarge set. A missing path, a
 * directory, a device and a pipe also give no text, and reason tells them apart.
 */
#include "formats/FileText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/TempFolder.h"

namespace {

TEST(FileText, ReadsUpToTheBound) {
  testsupport::TempFolder folder;
  const std::string exact = folder.write("exact", std::string(100, 'x'));
  const std::string empty = folder.write("empty", "");

  const formats::FileText read = formats::readFileText(exact, 100);
  EXPECT_EQ(read.text, std::string(100, 'x'));
  // An empty file still has a text, the empty one, while a failed read has no text at all.
  EXPECT_EQ(formats::readFileText(empty, 100).text, "");

  const formats::FileText over = formats::readFileText(exact, 99);
  EXPECT_FALSE(over.text);
  EXPECT_TRUE(over.tooLarge);

  const formats::FileText missing = formats::readFileText(folder.path("missing"), 100);
  EXPECT_FALSE(missing.text);
  EXPECT_FALSE(missing.tooLarge);
  EXPECT_EQ(missing.reason, "No such file or directory");

  const formats::FileText directory = formats::readFileText(folder.path(), 100);
  EXPECT_FALSE(directory.text);
  EXPECT_EQ(directory.reason, "Is a directory");
}

TEST(FileText, DevicesAndPipesAreNotRead) {
  testsupport::TempFolder folder;
  const std::string fifo = folder.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Neither an endless device nor a pipe with no writer may hold the read up.
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    const formats::FileText read = formats::readFileText(path, 1024);
    EXPECT_FALSE(read.text) << path;
    // The refusal goes by the kind of file, so it must not be reported as one of size.
    EXPECT_FALSE(read.tooLarge) << path;
    EXPECT_EQ(read.reason, "not a regular file") << path;
  }
}

}  // namespace
