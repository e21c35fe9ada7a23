// The engine's outcomes against an in-memory destination (tests/support/MemoryDestination.h):
// what each thing standing in the destination, and each failure it can give, makes of an
// entry, its reason and its report line; a failing finish; the cancel line; and that workers
// write the same log and tree as one worker while the destination's writes finish out of
// order. The sources are real files; only the destination is in memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "copier/Destination.h"
#include "copier/Gather.h"
#include "support/LogCapture.h"
#include "support/MemoryDestination.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"

namespace {

using testsupport::MemoryDestination;
using testsupport::StringLog;
using testsupport::TreeItem;
using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;
constexpr const char* kRoot = "/memory/App";

// The project W/App with its package and the sources the case lays out, gathered into a
// MemoryDestination whose root is kRoot.
struct MemoryProject {
  testsupport::TempFolder scratch;
  std::string folder = scratch.path("W/App");
  std::string package = folder + "/App.xcodeproj";
  copier::ListingResult listing;

  MemoryProject(const std::vector<TreeItem>& items, const Lines& needed) {
    testsupport::layOut(scratch.path(), {{"f W/App/App.xcodeproj/project.pbxproj", "// project\n"}});
    testsupport::layOut(scratch.path("W/App"), items);
    for (const std::string& partial : needed) {
      copier::NeededEntry entry;
      entry.partialPath = partial;
      listing.entries.push_back(entry);
    }
  }

  copier::GatherResult run(MemoryDestination& destination, StringLog& log, copier::GatherOptions options = {}) {
    options.findLeftBehind = false;
    return copier::gather(copier::GatherInputs{folder, package, listing, &destination}, log, options);
  }
};

// Each result as "Outcome" or "Outcome: reason".
Lines resultsOf(const copier::GatherResult& result) {
  static const char* const kNames[] = {"Copied",   "Unchanged", "Missing",   "Failed",
                                       "Excluded", "Filtered",  "WouldCopy", "Cancelled"};
  Lines lines;
  for (const copier::EntryResult& r : result.results) {
    std::string line = kNames[static_cast<int>(r.outcome)];
    if (!r.reason.empty()) line += ": " + r.reason;
    lines.push_back(line);
  }
  return lines;
}

// The paths of the "Couldn't Copy: " lines, kRoot as "$R" and the project folder as "$P".
Lines couldntLines(const std::string& log, const std::string& projectFolder) {
  Lines lines;
  const std::string mark = "\nCouldn't Copy: ";
  for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    std::string line = log.substr(at + mark.size(), log.find('\n', at + 1) - at - mark.size());
    if (line.starts_with(kRoot)) line = "$R" + line.substr(std::string(kRoot).size());
    if (line.starts_with(projectFolder)) line = "$P" + line.substr(projectFolder.size());
    lines.push_back(line);
  }
  return lines;
}

const std::vector<TreeItem> kSources = {
    {"f a.c", "new a"},
    {"f Sources/b.c", "b"},
};
const Lines kNeeded = {"a.c", "Sources", "gone.c"};
const Tree kCopied = {{"App.xcodeproj", "d"},
                      {"App.xcodeproj/project.pbxproj", "f // project\n"},
                      {"Sources", "d"},
                      {"Sources/b.c", "f b"},
                      {"a.c", "f new a"}};

struct Case {
  std::string name;
  bool fresh = false;  // the destination's root was made by this run
  std::function<void(MemoryDestination&)> before;
  bool refresh = false;
  Lines results;  // the entries a.c, Sources, gone.c and the package
  Lines couldnt;
  Tree tree;        // the destination afterwards
  Lines writesOfA;  // the writeFile calls for a.c
};

std::vector<Case> cases() {
  const Lines missing = {"$P/gone.c"};
  Tree intruded = kCopied;
  intruded["a.c"] = "f intruder";
  Tree old = kCopied;
  old["a.c"] = "f old a";
  Tree longer = kCopied;
  longer["a.c"] = "f new a and more";
  return {
      {"IntoANewFolder",
       true,
       nullptr,
       false,
       {"Copied", "Copied", "Missing: missing", "Copied"},
       missing,
       kCopied,
       {"a.c"}},
      {"IntoAnExistingFolder",
       false,
       nullptr,
       false,
       {"Copied", "Copied", "Missing: missing", "Copied"},
       missing,
       kCopied,
       {"a.c"}},
      {"TheSameBytesThere",
       false,
       [](MemoryDestination& d) { d.putFile("a.c", "new a"); },
       false,
       {"Unchanged", "Copied", "Missing: missing", "Copied"},
       missing,
       kCopied,
       {}},
      {"OtherBytesThere",
       false,
       [](MemoryDestination& d) { d.putFile("a.c", "old a"); },
       false,
       {"Failed: exists and differs", "Copied", "Missing: missing", "Copied"},
       {"$R/a.c", "$P/gone.c"},
       old,
       {}},
      // The source's bytes and more: not the same file.
      {"TheSourcesBytesAndMoreThere",
       false,
       [](MemoryDestination& d) { d.putFile("a.c", "new a and more"); },
       false,
       {"Failed: exists and differs", "Copied", "Missing: missing", "Copied"},
       {"$R/a.c", "$P/gone.c"},
       longer,
       {}},
      {"OtherBytesThereWithRefresh",
       false,
       [](MemoryDestination& d) { d.putFile("a.c", "old a"); },
       true,
       {"Copied", "Copied", "Missing: missing", "Copied"},
       missing,
       kCopied,
       {"a.c (replace)"}},
      // Another writer puts a file at the name between the look and the write: the write
      // never replaces it, and the engine compares what is there.
      {"AppearsBeforeTheWriteInAnExistingFolder",
       false,
       [](MemoryDestination& d) { d.appearBeforeWrite("a.c", "intruder"); },
       false,
       {"Failed: exists and differs", "Copied", "Missing: missing", "Copied"},
       {"$R/a.c", "$P/gone.c"},
       intruded,
       {"a.c"}},
      {"AppearsBeforeTheWriteInANewFolder",
       true,
       [](MemoryDestination& d) { d.appearBeforeWrite("a.c", "intruder"); },
       false,
       {"Failed: exists and differs", "Copied", "Missing: missing", "Copied"},
       {"$R/a.c", "$P/gone.c"},
       intruded,
       {"a.c"}},
      {"AppearsWithTheSameBytes",
       false,
       [](MemoryDestination& d) { d.appearBeforeWrite("a.c", "new a"); },
       false,
       {"Unchanged", "Copied", "Missing: missing", "Copied"},
       missing,
       kCopied,
       {"a.c"}},
      {"NoSpaceLeft",
       false,
       [](MemoryDestination& d) { d.failWrite("Sources/b.c", "no space left on device"); },
       false,
       {"Copied", "Failed: no space left on device", "Missing: missing", "Copied"},
       {"$R/Sources/b.c", "$P/gone.c"},
       Tree{{"App.xcodeproj", "d"},
            {"App.xcodeproj/project.pbxproj", "f // project\n"},
            {"Sources", "d"},
            {"a.c", "f new a"}},
       {"a.c"}},
      {"ALinkWhereAFolderIsNeeded",
       false,
       [](MemoryDestination& d) { d.putLink("Sources", "/elsewhere"); },
       false,
       {"Copied", "Failed: a symbolic link stands where a folder is needed", "Missing: missing", "Copied"},
       {"$R/Sources", "$P/gone.c"},
       Tree{{"App.xcodeproj", "d"},
            {"App.xcodeproj/project.pbxproj", "f // project\n"},
            {"Sources", "l /elsewhere"},
            {"a.c", "f new a"}},
       {"a.c"}},
      {"AFolderWhereAFileIsNeeded",
       false,
       [](MemoryDestination& d) { d.putFolder("a.c"); },
       false,
       {"Failed: a folder stands where a file is needed", "Copied", "Missing: missing", "Copied"},
       {"$R/a.c", "$P/gone.c"},
       Tree{{"App.xcodeproj", "d"},
            {"App.xcodeproj/project.pbxproj", "f // project\n"},
            {"Sources", "d"},
            {"Sources/b.c", "f b"},
            {"a.c", "d"}},
       {}},
  };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GatherOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(GatherOutcome, EachThingThereAndEachFailureGivesItsOutcome) {
  const Case& c = GetParam();
  for (const unsigned jobs : {1u, 8u}) {
    SCOPED_TRACE(jobs);
    testsupport::QuietLog quiet;
    MemoryProject p(kSources, kNeeded);
    MemoryDestination destination(kRoot, c.fresh);
    if (c.before) c.before(destination);
    StringLog log;
    copier::GatherOptions options;
    options.jobs = jobs;
    options.refresh = c.refresh;
    const copier::GatherResult result = p.run(destination, log, options);

    EXPECT_EQ(resultsOf(result), c.results);
    EXPECT_EQ(couldntLines(log.text(), p.folder), c.couldnt) << log.text();
    EXPECT_EQ(result.summary.couldntLines, c.couldnt.size());
    EXPECT_EQ(destination.tree(), c.tree);
    Lines writesOfA;
    for (const std::string& w : destination.writes()) {
      if (w.starts_with("a.c")) writesOfA.push_back(w);
    }
    EXPECT_EQ(writesOfA, c.writesOfA);
    EXPECT_EQ(destination.breaches(), Lines{});
    EXPECT_EQ(destination.finishedCancelled(), std::optional<bool>(false));
  }
}

INSTANTIATE_TEST_SUITE_P(Destination, GatherOutcome, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A destination whose finish fails makes the whole output unusable: one "Couldn't" line for
// the gathered folder, counted, after every entry's own line.
TEST(GatherFinish, AFailingFinishIsOneCouldntLineForTheWholeOutput) {
  testsupport::LogCapture systemLog;
  MemoryProject p(kSources, {"a.c"});
  MemoryDestination destination(kRoot, true);
  destination.failFinish("the copied files could not be moved out of .bindle-tmp-1: no space left on device");
  StringLog log;
  const copier::GatherResult result = p.run(destination, log);

  EXPECT_TRUE(log.text().ends_with("\nCopied File: /memory/App/App.xcodeproj\nCouldn't Copy: /memory/App"))
      << log.text();
  // Nothing is in place: what was copied into the output failed with it.
  const std::string why = "the copied files could not be moved out of .bindle-tmp-1: no space left on device";
  EXPECT_EQ(resultsOf(result), (Lines{"Failed: " + why, "Failed: " + why}));
  EXPECT_EQ(result.notWritten, why);
  EXPECT_EQ(result.summary.copied, 0u);
  EXPECT_EQ(result.summary.failed, 2u);
  EXPECT_EQ(result.summary.couldntLines, 1u);
  EXPECT_EQ(systemLog.entries(),
            Lines{"Couldn't Copy /memory/App: the copied files could not be moved out of .bindle-tmp-1: no space "
                  "left on device"});
}

// A cancelled run tells the destination so when it finishes, and its cancel line counts as
// the summary does, thousands separated.
TEST(GatherCancel, TheCancelLineCountsWithThousandsSeparated) {
  std::vector<TreeItem> items;
  Lines needed;
  for (int i = 0; i < 2500; ++i) {
    const std::string path = "S" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".c";
    items.push_back({"f " + path, std::to_string(i)});
    needed.push_back(path);
  }
  MemoryProject p(items, needed);
  MemoryDestination destination(kRoot, true);
  std::atomic<bool> cancel{false};
  int copied = 0;
  StringLog log;
  log.onAppend = [&](std::string_view text) {
    if (text == "\nCopied File: " && ++copied == 1200) cancel = true;
  };
  copier::GatherOptions options;
  options.jobs = 1;
  options.cancel = &cancel;
  const copier::GatherResult result = p.run(destination, log, options);

  EXPECT_TRUE(log.text().ends_with("\nCancelled: 1,200 of 2,501 entries copied")) << log.text().substr(0, 200);
  EXPECT_TRUE(result.summary.cancelled);
  EXPECT_EQ(destination.finishedCancelled(), std::optional<bool>(true));
  EXPECT_EQ(destination.writes().size(), 1200u);
}

// Writes that take their time and finish out of order: many workers still write the log of
// one worker, byte for byte, and the same tree, never two writes on one path at once. Entries
// on one another's way (a folder and a file in it, a file named twice) are among them. A
// destination that is not concurrent gets its writes from one thread, in list order.
TEST(GatherWorkers, SlowWritesOutOfOrderStillReportInListOrder) {
  std::vector<TreeItem> items;
  Lines needed;
  for (int f = 0; f < 12; ++f) {
    for (int i = 0; i < 15; ++i) {
      const std::string path = "Group" + std::to_string(f) + "/file" + std::to_string(i) + ".m";
      items.push_back({"f " + path, std::string(static_cast<std::size_t>(i + f), 'x')});
      needed.push_back(path);
    }
  }
  needed.push_back("Group3");
  needed.push_back("Group3/file2.m");
  needed.push_back("Group7/file1.m");
  const auto delay = [](const std::string& path) {
    return std::chrono::microseconds(static_cast<int>(std::hash<std::string>()(path) % 2000));
  };
  struct Run {
    std::string log;
    Tree tree;
    Lines writes;
  };
  auto gatherWith = [&](unsigned jobs, bool concurrent) {
    testsupport::QuietLog quiet;
    MemoryProject p(items, needed);
    MemoryDestination destination(kRoot, false, concurrent);
    destination.slowWrites(delay);
    StringLog log;
    copier::GatherOptions options;
    options.jobs = jobs;
    p.run(destination, log, options);
    EXPECT_EQ(destination.breaches(), Lines{});
    return Run{log.text(), destination.tree(), destination.writes()};
  };
  const Run one = gatherWith(1, true);
  const Run many = gatherWith(8, true);
  const Run serial = gatherWith(8, false);
  EXPECT_EQ(many.log, one.log);
  EXPECT_EQ(many.tree, one.tree);
  EXPECT_EQ(serial.log, one.log);
  EXPECT_EQ(serial.writes, one.writes);
  // Every file and the package's project file, and Group3's files once more: in a folder this
  // run made the engine writes at once, and finds its own copy there.
  EXPECT_EQ(one.writes.size(), 12u * 15 + 1 + 15);
  EXPECT_NE(one.log.find("\nCopied File: /memory/App/Group3\nCopied File: /memory/App/Group3/file2.m"),
            std::string::npos);
}

}  // namespace
