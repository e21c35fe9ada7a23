// The gathered folder's handles: a thread keeps the folder it wrote in last, and nothing it
// writes afterwards may land in a folder the destination has since moved, removed or let go.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "copier/FolderDestination.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A source file open for one write.
struct Source {
  copier::SourceFile file;
  explicit Source(const std::string& path) {
    file.path = path;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fstat(file.fd, &file.st);
  }
  ~Source() { ::close(file.fd); }
};

std::unique_ptr<copier::FolderDestination> openFolder(const std::string& parent, const std::string& name) {
  std::string error;
  std::unique_ptr<copier::FolderDestination> folder = copier::FolderDestination::open(parent, name, true, error);
  EXPECT_TRUE(folder) << error;
  return folder;
}

copier::WriteStatus writeFrom(copier::FolderDestination& folder, const std::string& path, const std::string& source) {
  Source s(source);
  return folder.writeFile(path, s.file, false);
}

// Writes "a/x.txt", runs `between`, then writes "a/y.txt", both writes through whatever
// `folder` holds at the time; with otherThread, on one thread that stays alive between them
// (keeping what it remembered) while `between` runs on the calling one.
std::pair<copier::WriteStatus, copier::WriteStatus> writeTwice(std::unique_ptr<copier::FolderDestination>& folder,
                                                               const std::string& source, bool otherThread,
                                                               const std::function<void()>& between) {
  copier::WriteStatus first, second;
  if (!otherThread) {
    first = writeFrom(*folder, "a/x.txt", source);
    between();
    second = writeFrom(*folder, "a/y.txt", source);
    return {first, second};
  }
  std::mutex m;
  std::condition_variable cv;
  int step = 0;
  std::thread writer([&] {
    first = writeFrom(*folder, "a/x.txt", source);
    std::unique_lock<std::mutex> lock(m);
    step = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 2; });
    second = writeFrom(*folder, "a/y.txt", source);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step == 1; });
    between();
    step = 2;
    cv.notify_all();
  }
  writer.join();
  return {first, second};
}

// After a write into "a", the destination changes "a" itself; the next write below "a" (on
// the same thread, or on another one that wrote there first) goes into the folder made there
// again, not the one it remembered: a file written into a folder that was moved aside and
// removed would be reported copied and be gone.
TEST(FolderDestinationHandles, AChangedFolderIsNeverWrittenThroughItsOldHandle) {
  struct Case {
    const char* name;
    std::function<void(copier::FolderDestination&)> change;
  };
  const Case cases[] = {
      {"the folder removed", [](copier::FolderDestination& f) { EXPECT_TRUE(f.remove("a").ok); }},
      // An update replaces the folder with a link, then the link with a folder again.
      {"the folder replaced by a link",
       [](copier::FolderDestination& f) {
         f.replaceOtherKinds();
         EXPECT_TRUE(f.replaceLink("a", "elsewhere").ok);
       }},
  };
  for (const Case& c : cases) {
    for (const bool otherThread : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (otherThread ? ", written from another thread" : ""));
      testsupport::TempFolder tmp;
      const std::string source = testsupport::writeFile(fs::path(tmp.path()) / "src.txt", "bytes");
      std::unique_ptr<copier::FolderDestination> folder = openFolder(tmp.path(), "G");
      ASSERT_TRUE(folder);
      const auto [first, second] = writeTwice(folder, source, otherThread, [&] { c.change(*folder); });
      ASSERT_TRUE(first.ok) << first.reason;
      EXPECT_TRUE(second.ok) << second.reason;
      EXPECT_EQ(contentsOf(fs::path(tmp.path()) / "G" / "a" / "y.txt"), "bytes");
      // Nothing else is left anywhere: the source and the second copy are the only files.
      std::size_t files = 0;
      for (const auto& item : fs::recursive_directory_iterator(tmp.path())) files += item.is_regular_file();
      EXPECT_EQ(files, 2u);
    }
  }
}

// A worker that wrote into one gathered folder, then into the next run's (whose object may
// stand where the first one's stood), writes into the second.
TEST(FolderDestinationHandles, TheNextDestinationIsNotServedTheLastOnesFolder) {
  testsupport::TempFolder tmp;
  const std::string source = testsupport::writeFile(fs::path(tmp.path()) / "src.txt", "bytes");
  std::unique_ptr<copier::FolderDestination> folder = openFolder(tmp.path(), "One");
  ASSERT_TRUE(folder);
  const auto [first, second] = writeTwice(folder, source, true, [&] {
    folder.reset();
    folder = openFolder(tmp.path(), "Two");
  });
  ASSERT_TRUE(first.ok) << first.reason;
  ASSERT_TRUE(second.ok) << second.reason;
  EXPECT_EQ(contentsOf(fs::path(tmp.path()) / "Two" / "a" / "y.txt"), "bytes");
  EXPECT_FALSE(fs::exists(fs::path(tmp.path()) / "One" / "a" / "y.txt"));
}

}  // namespace
