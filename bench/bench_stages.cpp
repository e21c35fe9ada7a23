// One open-file run of a project cut into its stages, each timed on its own, in one process:
// read the project file, inflate its objects, list its files, walk the browser's rows, and let
// go of it all. Nothing is copied and nothing is written.
//
//     bench_stages PACKAGE-OR-PROJECT-FILE
//
// Prints one JSON object: the seconds of each stage, the process's peak resident set after
// each (ru_maxrss, so each figure holds the peaks before it), the file's size, the log
// appends and system-log entries counted, and the rows of the browser. bench/scaling.py runs
// it once per timed run, so every figure includes a new process's fresh pages as bindle-cli
// pays them.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/ZQBindleAppDelegate.h"
#include "model/PBXArchive.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"
#include "plist/PropertyList.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) * 1024.0 / 1e6;
}

// The output log, counted and thrown away: the stages' own cost without a terminal's.
class CountingLog final : public TextStorage {
 public:
  void appendString(std::string_view text) override {
    ++appends;
    bytes += text.size();
  }
  std::uint64_t appends = 0, bytes = 0;
};

// Every row of the browser, every expandable item expanded, as bindle-cli --tree walks them:
// each row's text is made, then dropped.
struct RowWalk {
  const ZQBindleAppDelegate& delegate;
  std::unordered_set<const BrowserItem*> ancestors;
  std::uint64_t rows = 0, bytes = 0;

  void children(const BrowserItem* parent, std::size_t depth) {
    const std::int32_t n = delegate.outlineViewNumberOfChildrenOfItem(parent);
    for (std::int32_t i = 0; i < n; ++i) {
      std::shared_ptr<BrowserItem> child = delegate.outlineViewChildOfItem(i, parent);
      if (!child) continue;
      ++rows;
      bytes += 2 * depth + delegate.outlineViewObjectValueForItem(child.get()).size() + 1;
      if (depth < static_cast<std::size_t>(PBXArchive::kMaxInflationDepth) &&
          delegate.outlineViewIsItemExpandable(child.get()) && ancestors.insert(child.get()).second) {
        children(child.get(), depth + 1);
        ancestors.erase(child.get());
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_stages PACKAGE-OR-PROJECT-FILE\n", stderr);
    return 2;
  }
  const std::string path = platform::absolutePathFromWorkingDirectory(argv[1]);
  std::string package = path, projectFile = path;
  const std::string extension = platform::pathExtension(path);
  if (extension == "xcode" || extension == "pbproj" || extension == "xcodeproj") {
    projectFile = platform::stringByAppendingPathComponent(path, "project.pbxproj");
  } else {
    package = platform::stringByDeletingLastPathComponent(path);
  }
  std::error_code ec;
  const auto fileBytes = std::filesystem::file_size(projectFile, ec);
  if (ec) {
    std::fprintf(stderr, "bench_stages: cannot read %s: %s\n", projectFile.c_str(), ec.message().c_str());
    return 1;
  }

  std::uint64_t logEntries = 0;
  platform::setLogSink([&logEntries](std::string_view) { ++logEntries; });
  CountingLog log;
  auto delegate = std::make_unique<ZQBindleAppDelegate>();
  delegate->textView = &log;
  delegate->projectPackage = package;
  const double peakStart = peakMB();

  auto start = Clock::now();
  delegate->dict = plist::dictionaryWithContentsOfFile(projectFile);
  const double readS = secondsSince(start), peakRead = peakMB();
  if (!delegate->dict) {
    std::fprintf(stderr, "bench_stages: %s is not a property list\n", projectFile.c_str());
    return 1;
  }

  start = Clock::now();
  delegate->pbxArchive = PBXArchive::initWithDictionary(delegate->dict, package);
  const double inflateS = secondsSince(start), peakInflate = peakMB();

  start = Clock::now();
  delegate->printFilePathsInProject(delegate->pbxArchive->projectFolderPath());
  const double listingS = secondsSince(start), peakListing = peakMB();
  const std::size_t needed = delegate->neededFiles ? delegate->neededFiles->size() : 0;

  start = Clock::now();
  RowWalk walk{*delegate, {}, 0, 0};
  walk.children(nullptr, 0);
  const double treeS = secondsSince(start), peakTree = peakMB();

  start = Clock::now();
  delegate.reset();
  const double teardownS = secondsSince(start);

  std::printf(
      "{\"file_bytes\": %llu, \"read_s\": %.6f, \"inflate_s\": %.6f, \"listing_s\": %.6f, \"tree_s\": %.6f, "
      "\"teardown_s\": %.6f, \"peak_start_mb\": %.2f, \"peak_read_mb\": %.2f, \"peak_inflate_mb\": %.2f, "
      "\"peak_listing_mb\": %.2f, \"peak_tree_mb\": %.2f, \"needed_files\": %zu, \"log_appends\": %llu, "
      "\"log_bytes\": %llu, \"system_log_entries\": %llu, \"rows\": %llu, \"row_bytes\": %llu}\n",
      static_cast<unsigned long long>(fileBytes), readS, inflateS, listingS, treeS, teardownS, peakStart, peakRead,
      peakInflate, peakListing, peakTree, needed, static_cast<unsigned long long>(log.appends),
      static_cast<unsigned long long>(log.bytes), static_cast<unsigned long long>(logEntries),
      static_cast<unsigned long long>(walk.rows), static_cast<unsigned long long>(walk.bytes));
  return 0;
}
