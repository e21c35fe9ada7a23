// The copy engine on project trees laid out like real ones: what lands in the gathered
// folder, the "Couldn't" lines, the outcomes, and that nothing outside the gathered folder is
// touched. Each case runs through gather() with the listing's entries as the listing hands
// them over.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "copier/CopierFixture.h"
#include "copier/FolderDestination.h"
#include "copier/Gather.h"
#include "platform/ConfinedFolder.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TreeItem;
using Lines = std::vector<std::string>;
using Snapshot = std::map<std::string, std::string>;

using testsupport::StringLog;

// The lines of a copy report that begin with `prefix` ("Couldn't Copy: "), root replaced by "$R".
Lines linesOf(const std::string& text, const std::string& prefix, const std::string& root) {
  Lines lines;
  std::size_t at = 0;
  while ((at = text.find("\n" + prefix, at)) != std::string::npos) {
    at += 1 + prefix.size();
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    for (std::size_t r = line.find(root); r != std::string::npos; r = line.find(root))
      line.replace(r, root.size(), "$R");
    lines.push_back(line);
  }
  return lines;
}

// The main project W/Tools/App with its package, plus what the case adds.
struct Project {
  testsupport::TempFolder scratch;
  std::string folder;   // the project folder
  std::string package;  // its package
  copier::ListingResult listing;

  explicit Project(const std::vector<TreeItem>& items, const Lines& needed) {
    folder = scratch.path("W/Tools/App");
    package = folder + "/App.xcodeproj";
    testsupport::layOut(scratch.path(), {{"f W/Tools/App/App.xcodeproj/project.pbxproj", "// project\n"}});
    testsupport::layOut(scratch.path(), items);
    for (const std::string& partial : needed) {
      copier::NeededEntry entry;
      entry.partialPath = partial;
      listing.entries.push_back(entry);
    }
    listing.projectFolders.push_back(folder);
  }

  copier::GatherResult run(StringLog& log, const copier::GatherOptions& options = {}) {
    return copier::gather(copier::GatherInputs{folder, package, listing}, log, options);
  }

  // Everything outside the gathered folder App/App.
  Snapshot outside() const {
    Snapshot all = testsupport::snapshot(scratch.path());
    std::erase_if(all, [](const auto& item) {
      return item.first == "W/Tools/App/App" || item.first.starts_with("W/Tools/App/App/");
    });
    return all;
  }
  Snapshot gathered() const { return testsupport::snapshot(folder + "/App"); }
};

std::vector<copier::Outcome> outcomes(const copier::GatherResult& result) {
  std::vector<copier::Outcome> all;
  for (const copier::EntryResult& r : result.results) all.push_back(r.outcome);
  return all;
}

using copier::Outcome;

// A main project and two libraries beside it that share a folder of sources; a framework
// bundle with its Versions/Current links inside a folder reference; a working copy's clutter.
const std::vector<TreeItem> kSharedProjects = {
    {"f W/Tools/App/main.c", "int main(void);\n"},
    {"f W/Tools/LibA/LibA.xcodeproj/project.pbxproj", "// LibA\n"},
    {"f W/Tools/LibA/a.c", "int a;\n"},
    {"f W/Tools/LibB/b.c", "int b;\n"},
    {"f W/Tools/Shared/util.c", "int util;\n"},
    {"f W/Tools/Shared/util.h", "extern int util;\n"},
};

const std::vector<TreeItem> kFramework = {
    {"f W/Tools/App/Frameworks/Foo.framework/Versions/A/Foo",
     "\x7f"
     "ELF binary"},
    {"f W/Tools/App/Frameworks/Foo.framework/Versions/A/Headers/Foo.h", "void foo(void);\n"},
    {"f W/Tools/App/Frameworks/Foo.framework/Versions/A/Resources/Info.plist", "<plist/>\n"},
    {"l W/Tools/App/Frameworks/Foo.framework/Versions/Current", "A"},
    {"l W/Tools/App/Frameworks/Foo.framework/Foo", "Versions/Current/Foo"},
    {"l W/Tools/App/Frameworks/Foo.framework/Headers", "Versions/Current/Headers"},
    {"l W/Tools/App/Frameworks/Foo.framework/Resources", "Versions/Current/Resources"},
    // Into the project: copied as what it points to. Outside: kept as a link. Dangling: as is.
    {"f W/Tools/App/Docs/guide.txt", "guide\n"},
    {"l W/Tools/App/Frameworks/Foo.framework/Versions/A/Resources/guide.txt", "../../../../../Docs/guide.txt"},
    {"f W/Private/secret", "not for the gathered folder\n"},
    {"l W/Tools/App/Frameworks/Foo.framework/Versions/A/Resources/leak", "../../../../../../../Private/secret"},
    {"l W/Tools/App/Frameworks/Foo.framework/Versions/A/Resources/gone", "nowhere"},
    // Into the project by its text, out of it through a link on the way: kept as a link.
    {"l W/Tools/App/Docs/private", "../../../Private"},
    {"l W/Tools/App/Frameworks/Foo.framework/Versions/A/Resources/chain", "../../../../../Docs/private/secret"},
};

const std::vector<TreeItem> kWorkingCopy = {
    {"f W/Tools/App/Sources/app.swift", "print(1)\n"},
    {"f W/Tools/App/Sources/.git/HEAD", "ref\n"},
    {"f W/Tools/App/Sources/deep/.hg/store", "x"},
    {"f W/Tools/App/Sources/deep/CVS/Root", "x"},
    {"f W/Tools/App/Sources/deep/.bzr/x", "x"},
    {"f W/Tools/App/Sources/.build/debug/app", "x"},
    {"f W/Tools/App/Sources/DerivedData/x", "x"},
    {"f W/Tools/App/Sources/deep/kept.swift", "kept\n"},
    {"f W/Tools/App/Sources/deep/old.mode1v3", "x"},
    {"f W/Tools/App/Sources/deep/old.mode2v3", "x"},
    {"f W/Tools/App/Sources/deep/old.perspectivev3", "x"},
    {"f W/Tools/App/App.xcodeproj/xcuserdata/me.xcuserdatad/UserInterfaceState.xcuserstate", "x"},
    {"f W/Tools/App/App.xcodeproj/project.xcworkspace/xcuserdata/me/x.xcuserstate", "x"},
    {"f W/Tools/App/App.xcodeproj/project.xcworkspace/contents.xcworkspacedata", "<Workspace/>\n"},
    {"f W/Tools/App/App.xcodeproj/me.mode1v3", "x"},
    {"f W/Tools/App/.git/config", "x"},
};

struct Case {
  std::string name;
  std::vector<TreeItem> items;
  Lines needed;
  // Run before the checked run (a first run, an edit): gets the project.
  std::function<void(Project&)> before;
  copier::GatherOptions options;
  Lines couldnt;                  // "Couldn't Copy: " lines, root as "$R"
  std::vector<Outcome> outcomes;  // the package last
  Snapshot expectedGathered;      // empty: not checked
  // Entries that must stand in the gathered folder as given (path below it -> snapshot text).
  std::map<std::string, std::string> mustHold;
  Lines mustLack;  // paths that must not be in the gathered folder
};

void firstRun(Project& p) {
  StringLog log;
  p.run(log);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  {
    Case c;
    c.name = "SharedSourcesReachedTwice";
    c.items = kSharedProjects;
    // The main project, LibA and LibB all name ../Shared/util.c; LibB names the folder too.
    c.needed = {"main.c",           "../Shared/util.c", "../LibA/a.c", "../LibA/LibA.xcodeproj",
                "../Shared/util.c", "../LibB/b.c",      "../Shared",   "../Shared/util.h"};
    c.outcomes = {Outcome::Copied, Outcome::Copied, Outcome::Copied, Outcome::Copied, Outcome::Copied,
                  Outcome::Copied, Outcome::Copied, Outcome::Copied, Outcome::Copied};
    c.expectedGathered = {{"App", "d"},
                          {"App/App.xcodeproj", "d"},
                          {"App/App.xcodeproj/project.pbxproj", "f 0644 // project\n (11)"},
                          {"App/main.c", "f 0644 int main(void);\n (16)"},
                          {"LibA", "d"},
                          {"LibA/LibA.xcodeproj", "d"},
                          {"LibA/LibA.xcodeproj/project.pbxproj", "f 0644 // LibA\n (8)"},
                          {"LibA/a.c", "f 0644 int a;\n (7)"},
                          {"LibB", "d"},
                          {"LibB/b.c", "f 0644 int b;\n (7)"},
                          {"Shared", "d"},
                          {"Shared/util.c", "f 0644 int util;\n (10)"},
                          {"Shared/util.h", "f 0644 extern int util;\n (17)"}};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "FrameworkLinksKept";
    c.items = kFramework;
    c.needed = {"Frameworks/Foo.framework"};
    c.outcomes = {Outcome::Copied, Outcome::Copied};
    c.mustHold = {{"Frameworks/Foo.framework/Versions/Current", "l A"},
                  {"Frameworks/Foo.framework/Foo", "l Versions/Current/Foo"},
                  {"Frameworks/Foo.framework/Headers", "l Versions/Current/Headers"},
                  {"Frameworks/Foo.framework/Resources", "l Versions/Current/Resources"},
                  {"Frameworks/Foo.framework/Versions/A/Headers/Foo.h", "f 0644 void foo(void);\n (16)"},
                  {"Frameworks/Foo.framework/Versions/A/Resources/guide.txt", "f 0644 guide\n (6)"},
                  {"Frameworks/Foo.framework/Versions/A/Resources/leak", "l ../../../../../../../Private/secret"},
                  {"Frameworks/Foo.framework/Versions/A/Resources/gone", "l nowhere"},
                  {"Frameworks/Foo.framework/Versions/A/Resources/chain", "l ../../../../../Docs/private/secret"}};
    all.push_back(c);
  }
  {
    // A link inside a needed folder into another needed entry outside the project folder:
    // the gathered copy holds that entry, so the link is copied as what it points to.
    Case c;
    c.name = "LinkIntoANeededEntryOutsideTheProject";
    c.items = {{"f W/Tools/Shared/util.c", "int util;\n"}, {"l W/Tools/App/Res/util.c", "../../Shared/util.c"}};
    c.needed = {"Res", "../Shared"};
    c.outcomes = {Outcome::Copied, Outcome::Copied, Outcome::Copied};
    c.mustHold = {{"App/Res/util.c", "f 0644 int util;\n (10)"}, {"Shared/util.c", "f 0644 int util;\n (10)"}};
    all.push_back(c);
  }
  {
    // A link inside a needed folder to the gathered folder itself is left out: following it
    // would copy the gathered folder into itself.
    Case c;
    c.name = "LinkToTheGatheredFolder";
    c.items = {{"f W/Tools/App/Res/a.txt", "a\n"}, {"l W/Tools/App/Res/gathered", "../App"}};
    c.needed = {"Res"};
    c.outcomes = {Outcome::Copied, Outcome::Copied};
    c.mustHold = {{"Res/a.txt", "f 0644 a\n (2)"}};
    c.mustLack = {"Res/gathered"};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "WorkingCopyClutterLeftOut";
    c.items = kWorkingCopy;
    c.needed = {"Sources", ".git", "Sources/deep/old.mode1v3"};
    c.outcomes = {Outcome::Copied, Outcome::Filtered, Outcome::Filtered, Outcome::Copied};
    c.expectedGathered = {
        {"App.xcodeproj", "d"},
        {"App.xcodeproj/project.pbxproj", "f 0644 // project\n (11)"},
        {"App.xcodeproj/project.xcworkspace", "d"},
        {"App.xcodeproj/project.xcworkspace/contents.xcworkspacedata", "f 0644 <Workspace/>\n (13)"},
        {"Sources", "d"},
        {"Sources/app.swift", "f 0644 print(1)\n (9)"},
        {"Sources/deep", "d"},
        {"Sources/deep/kept.swift", "f 0644 kept\n (5)"},
    };
    all.push_back(c);
  }
  {
    Case c;
    c.name = "SecondRunOfAnUnchangedProject";
    c.items = kSharedProjects;
    c.items.insert(c.items.end(), kFramework.begin(), kFramework.end());
    c.needed = {"main.c", "../Shared", "Frameworks/Foo.framework", "../Shared/util.c"};
    c.before = firstRun;
    c.outcomes = {Outcome::Unchanged, Outcome::Unchanged, Outcome::Unchanged, Outcome::Unchanged, Outcome::Unchanged};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "SecondRunAfterASourceChanged";
    c.items = kSharedProjects;
    c.needed = {"main.c", "../Shared"};
    c.before = [](Project& p) {
      firstRun(p);
      p.scratch.write("W/Tools/Shared/util.c", "int util = 2;\n");
    };
    c.couldnt = {"$R/W/Tools/App/App/Shared/util.c"};
    c.outcomes = {Outcome::Unchanged, Outcome::Failed, Outcome::Unchanged};
    c.mustHold = {{"Shared/util.c", "f 0644 int util;\n (10)"}};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "SecondRunAfterASourceChangedWithRefresh";
    c.items = kSharedProjects;
    c.needed = {"main.c", "../Shared"};
    c.before = [](Project& p) {
      firstRun(p);
      p.scratch.write("W/Tools/Shared/util.c", "int util = 2;\n");
    };
    c.options.refresh = true;
    c.outcomes = {Outcome::Unchanged, Outcome::Copied, Outcome::Unchanged};
    c.mustHold = {{"Shared/util.c", "f 0644 int util = 2;\n (14)"}};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "MissingSourceInASubFolderMakesNoFolder";
    c.items = kSharedProjects;
    c.needed = {"main.c", "Classes/Deep/gone.m", "../Gone/x.c"};
    c.couldnt = {"$R/W/Tools/App/Classes/Deep/gone.m", "$R/W/Tools/Gone/x.c"};
    c.outcomes = {Outcome::Copied, Outcome::Missing, Outcome::Missing, Outcome::Copied};
    c.mustLack = {"App/Classes", "Gone"};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "LinkPlantedAtTheGatheredFolder";
    c.items = kSharedProjects;
    c.items.push_back({"d W/Elsewhere", ""});
    c.items.push_back({"l W/Tools/App/App", "../../Elsewhere"});
    c.needed = {"main.c"};
    c.couldnt = {"$R/W/Tools/App/App"};
    c.outcomes = {Outcome::Failed, Outcome::Failed};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "LinkPlantedAtASubFolder";
    c.items = kSharedProjects;
    c.items.push_back({"f W/Tools/App/Classes/c.m", "c\n"});
    c.items.push_back({"d W/Elsewhere", ""});
    c.items.push_back({"d W/Tools/App/App", ""});
    c.items.push_back({"l W/Tools/App/App/Classes", "../../../Elsewhere"});
    c.needed = {"Classes/c.m", "Classes", "main.c"};
    c.couldnt = {"$R/W/Tools/App/App/Classes/c.m", "$R/W/Tools/App/App/Classes"};
    c.outcomes = {Outcome::Failed, Outcome::Failed, Outcome::Copied, Outcome::Copied};
    all.push_back(c);
  }
  {
    Case c;
    c.name = "LinkPlantedAtAnUpperLevel";
    c.items = kSharedProjects;
    c.items.push_back({"d W/Elsewhere", ""});
    c.items.push_back({"d W/Tools/App/App", ""});
    c.items.push_back({"l W/Tools/App/App/Shared", "../../../Elsewhere"});
    c.needed = {"main.c", "../Shared/util.c"};
    c.couldnt = {"$R/W/Tools/App/App/Shared/util.c"};
    c.outcomes = {Outcome::Copied, Outcome::Failed, Outcome::Copied};
    all.push_back(c);
  }
  return all;
}

class Gather : public ::testing::TestWithParam<Case> {};

TEST_P(Gather, CopiesReportsAndTouchesNothingOutside) {
  const Case& c = GetParam();
  testsupport::LogCapture systemLog;
  Project p(c.items, c.needed);
  if (c.before) c.before(p);
  const Snapshot outsideBefore = p.outside();

  StringLog log;
  const copier::GatherResult result = p.run(log, c.options);

  EXPECT_EQ(linesOf(log.text(), "Couldn't Copy: ", p.scratch.path()), c.couldnt) << log.text();
  EXPECT_EQ(outcomes(result), c.outcomes);
  EXPECT_EQ(result.summary.couldntLines, c.couldnt.size());
  // Every "Couldn't" line has its reason in the system log.
  std::size_t reasons = 0;
  for (const std::string& entry : systemLog.entries()) reasons += entry.starts_with("Couldn't Copy ") ? 1 : 0;
  EXPECT_EQ(reasons, c.couldnt.size());
  EXPECT_EQ(p.outside(), outsideBefore);

  const Snapshot gathered = p.gathered();
  if (!c.expectedGathered.empty()) EXPECT_EQ(gathered, c.expectedGathered);
  for (const auto& [path, what] : c.mustHold) {
    auto it = gathered.find(path);
    ASSERT_NE(it, gathered.end()) << path;
    EXPECT_EQ(it->second, what) << path;
  }
  for (const std::string& path : c.mustLack) EXPECT_FALSE(gathered.contains(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Projects, Gather, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The same project gathered with one worker and with many writes the same log, byte for byte,
// and the same tree; one worker copies in list order.
TEST(GatherWorkers, OneWorkerAndManyWriteTheSameLogAndTree) {
  std::vector<TreeItem> items = kFramework;
  Lines needed;
  for (int f = 0; f < 24; ++f) {
    for (int i = 0; i < 12; ++i) {
      const std::string path = "Sources/Group" + std::to_string(f) + "/file" + std::to_string(i) + ".m";
      items.push_back({"f W/Tools/App/" + path, std::string(static_cast<std::size_t>(100 * i + f), 'x')});
      needed.push_back(path);
    }
    if (f % 5 == 0) needed.push_back("Sources/Group" + std::to_string(f) + "/missing.m");
  }
  needed.push_back("Frameworks/Foo.framework");
  needed.push_back("Sources/Group3");
  // Progress comes on the calling thread only, and ends with everything done.
  struct Observer final : copier::ProgressObserver {
    std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    std::vector<copier::GatherProgress> seen;
    void gatherProgress(const copier::GatherProgress& progress) override {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      seen.push_back(progress);
    }
  };
  testsupport::QuietLog quiet;
  std::string logs[2];
  Snapshot trees[2];
  for (int k = 0; k < 2; ++k) {
    Project p(items, needed);
    StringLog log;
    Observer observer;
    copier::GatherOptions options;
    options.jobs = k == 0 ? 1 : 8;
    options.progress = &observer;
    const copier::GatherResult result = p.run(log, options);
    EXPECT_EQ(result.summary.missing, 5u);
    EXPECT_FALSE(observer.elsewhere);
    ASSERT_GE(observer.seen.size(), 3u);
    EXPECT_EQ(observer.seen.front().phase, copier::GatherProgress::Phase::Planning);
    EXPECT_EQ(observer.seen.back().phase, copier::GatherProgress::Phase::Done);
    EXPECT_EQ(observer.seen.back().entriesDone, needed.size() + 1);
    EXPECT_EQ(observer.seen.back().entriesTotal, needed.size() + 1);
    // The folder Sources/Group3 finds its files in place: done counts them, copied does not.
    EXPECT_EQ(observer.seen.back().bytesDone, observer.seen.back().bytesTotal);
    EXPECT_GT(observer.seen.back().bytesDone, result.summary.bytesCopied);
    logs[k] = log.text();
    for (std::size_t r = logs[k].find(p.scratch.path()); r != std::string::npos; r = logs[k].find(p.scratch.path())) {
      logs[k].replace(r, p.scratch.path().size(), "$R");
    }
    trees[k] = p.gathered();
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(trees[0], trees[1]);
  // Sources, its 24 folders and their files, the package and its file, the framework's 17.
  EXPECT_EQ(trees[0].size(), 1u + 24 + 24 * 12 + 2 + 17);
}

// Progress in bytes: the total is known while the copy runs, equals what a fresh run copies,
// and entries and bytes done never go back; a second run finds everything in place and still
// counts it done, of the same total.
TEST(GatherProgress, BytesTotalIsWhatIsCopiedAndNothingGoesBack) {
  std::vector<TreeItem> items = kWorkingCopy;
  Lines needed{"Sources", "gone.m"};
  for (int f = 0; f < 6; ++f) {
    for (int i = 0; i < 20; ++i) {
      const std::string path = "Classes/Module" + std::to_string(f) + "/File" + std::to_string(i) + ".m";
      items.push_back({"f W/Tools/App/" + path, std::string(static_cast<std::size_t>(997 * i + 31 * f), 'm')});
      needed.push_back(path);
    }
  }
  items.push_back({"f W/Tools/App/Resources/Base.lproj/Main.storyboard", std::string(40000, 's')});
  items.push_back({"f W/Tools/App/Resources/Assets.xcassets/Contents.json", "{}\n"});
  items.push_back({"f W/Tools/App/Resources/.DS_Store", std::string(6148, '\0')});
  needed.push_back("Resources");
  struct Observer final : copier::ProgressObserver {
    std::vector<copier::GatherProgress> seen;
    void gatherProgress(const copier::GatherProgress& progress) override { seen.push_back(progress); }
  };
  testsupport::QuietLog quiet;
  for (const unsigned jobs : {1u, 8u}) {
    Project p(items, needed);
    std::uint64_t firstTotal = 0;
    for (int run = 0; run < 2; ++run) {
      Observer observer;
      StringLog log;
      copier::GatherOptions options;
      options.jobs = jobs;
      options.progress = &observer;
      const copier::GatherResult result = p.run(log, options);
      ASSERT_FALSE(observer.seen.empty());
      for (std::size_t k = 1; k < observer.seen.size(); ++k) {
        const copier::GatherProgress &a = observer.seen[k - 1], &b = observer.seen[k];
        EXPECT_LE(a.phase, b.phase) << k;
        EXPECT_LE(a.entriesDone, b.entriesDone) << k;
        EXPECT_LE(a.bytesDone, b.bytesDone) << k;
        if (a.bytesTotal) EXPECT_EQ(a.bytesTotal, b.bytesTotal) << k;
        if (b.bytesTotal) EXPECT_LE(b.bytesDone, b.bytesTotal) << k;
      }
      const copier::GatherProgress& last = observer.seen.back();
      EXPECT_EQ(last.phase, copier::GatherProgress::Phase::Done);
      EXPECT_EQ(last.entriesDone, last.entriesTotal);
      EXPECT_EQ(last.bytesDone, last.bytesTotal);
      if (run == 0) {
        // Every regular file in the gathered folder, the filters applied.
        std::uint64_t onDisk = 0;
        for (const auto& item : fs::recursive_directory_iterator(p.folder + "/App")) {
          if (item.is_regular_file()) onDisk += item.file_size();
        }
        EXPECT_EQ(last.bytesTotal, onDisk) << jobs;
        EXPECT_EQ(result.summary.bytesCopied, onDisk) << jobs;
        firstTotal = last.bytesTotal;
      } else {
        EXPECT_EQ(result.summary.bytesCopied, 0u) << jobs;
        EXPECT_EQ(last.bytesTotal, firstTotal) << jobs;
      }
    }
  }
}

// The first failure inside a copied folder stops that entry, and the line names the inner
// path at which it happened; the rest of the folder is not copied.
TEST(GatherFailures, AFailureInsideAFolderStopsThatEntryAndNamesTheInnerPath) {
  std::vector<TreeItem> items;
  for (int i = 0; i < 8; ++i) items.push_back({"f W/Tools/App/Res/r" + std::to_string(i) + ".txt", "r"});
  Project p(items, {"Res", "after.c"});
  p.scratch.write("W/Tools/App/after.c", "after\n");
  // The folder's first entry in listing order already stands in the gathered folder, differing.
  const std::vector<std::string> order = *platform::namesInFolder(*std::make_unique<platform::FolderHandle>([&] {
    int err = 0;
    return platform::openFolderAtPath(p.folder + "/Res", err);
  }()));
  p.scratch.write("W/Tools/App/App/Res/" + order.front(), "edited in the copy");

  testsupport::QuietLog quiet;
  StringLog log;
  const copier::GatherResult result = p.run(log);

  EXPECT_EQ(linesOf(log.text(), "Couldn't Copy: ", p.folder), Lines{"$R/App/Res/" + order.front()});
  EXPECT_EQ(outcomes(result), (std::vector<Outcome>{Outcome::Failed, Outcome::Copied, Outcome::Copied}));
  EXPECT_EQ(result.results[0].reason, "exists and differs");
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_FALSE(fs::exists(p.folder + "/App/Res/" + order[i]));
  EXPECT_TRUE(fs::exists(p.folder + "/App/after.c"));
}

// What a copy never carries, and what it keeps.
TEST(GatherFiles, NoPrivilegeBitsOrOwnerHolesKeptSpecialFilesLeftOut) {
  Project p({{"f W/Tools/App/tool", "#!/bin/sh\n"}}, {"tool", "disk.img"});
  const std::string tool = p.folder + "/tool";
  ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
  const bool root = ::geteuid() == 0;
  if (root) ASSERT_EQ(::chown(tool.c_str(), 4321, 4321), 0);
  // 64 MiB with 4 KiB of data in the middle.
  {
    const int fd = ::open((p.folder + "/disk.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, std::string(4096, 'd').data(), 4096, 32 << 20), 4096);
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    ::close(fd);
  }
  ASSERT_EQ(::mkfifo((p.package + "/pipe").c_str(), 0644), 0);

  testsupport::LogCapture systemLog;
  StringLog log;
  const copier::GatherResult result = p.run(log);

  EXPECT_EQ(outcomes(result), (std::vector<Outcome>{Outcome::Copied, Outcome::Copied, Outcome::Copied}));
  struct stat st;
  ASSERT_EQ(::stat((p.folder + "/App/tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  if (root) EXPECT_EQ(st.st_uid, 0u);
  ASSERT_EQ(::stat((p.folder + "/App/disk.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 64 << 20);
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were filled";
  std::string middle(4096, '\0');
  const int fd = ::open((p.folder + "/App/disk.img").c_str(), O_RDONLY);
  ASSERT_EQ(::pread(fd, middle.data(), 4096, 32 << 20), 4096);
  ::close(fd);
  EXPECT_EQ(middle, std::string(4096, 'd'));
  // The pipe is left out with a system-log line; the rest of the package is there.
  EXPECT_TRUE(fs::exists(p.folder + "/App/App.xcodeproj/project.pbxproj"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(p.folder + "/App/App.xcodeproj/pipe")));
  EXPECT_EQ(std::count_if(systemLog.entries().begin(), systemLog.entries().end(),
                          [](const std::string& e) { return e.find("pipe: a named pipe") != std::string::npos; }),
            1);
}

// Each permission bit pattern comes out as it was, whether the copy is made with its mode at
// once or changed after (a bit the umask takes, the sticky bit), on either way of placing it.
TEST(GatherFiles, PermissionBitsKeptWhateverTheUmask) {
  const std::vector<std::pair<std::string, mode_t>> modes = {
      {"readme.txt", 0444}, {"private.key", 0600}, {"build.sh", 0751}, {"shared.txt", 0666}, {"tool", 01755}};
  for (const bool unnamed : {true, false}) {
    std::vector<TreeItem> items;
    Lines needed;
    for (const auto& [name, mode] : modes) {
      items.push_back({"f W/Tools/App/Scripts/" + name, name + "\n"});
      needed.push_back("Scripts/" + name);
    }
    Project p(items, needed);
    for (const auto& [name, mode] : modes) ASSERT_EQ(::chmod((p.folder + "/Scripts/" + name).c_str(), mode), 0);
    StringLog log;
    platform::setUnnamedFilesAllowed(unnamed);
    const copier::GatherResult result = p.run(log);
    platform::setUnnamedFilesAllowed(true);
    EXPECT_EQ(result.summary.couldntLines, 0u);
    for (const auto& [name, mode] : modes) {
      struct stat st;
      ASSERT_EQ(::stat((p.folder + "/App/Scripts/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, mode) << name << " unnamed " << unnamed;
    }
  }
}

// Into a gathered folder that exists already (a second run), new files and files replaced
// by refresh take the other ways of placing a copy: setuid and setgid never come along there
// either, on either way.
TEST(GatherFiles, NoPrivilegeBitsIntoAnExistingFolderOrOnRefresh) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
    Project p({{"f W/Tools/App/tool", "#!/bin/sh\n"}, {"f W/Tools/App/App/other.txt", "there before"}}, {"tool"});
    const std::string tool = p.folder + "/tool";
    ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
    platform::setUnnamedFilesAllowed(unnamed);
    StringLog first;
    const copier::GatherResult written = p.run(first);
    const std::string firstCopy = p.gathered()["tool"];
    p.scratch.write("W/Tools/App/tool", "#!/bin/sh\nexit 1\n");
    ASSERT_EQ(::chmod(tool.c_str(), 06755), 0);
    StringLog second;
    copier::GatherOptions options;
    options.refresh = true;
    const copier::GatherResult refreshed = p.run(second, options);
    platform::setUnnamedFilesAllowed(true);

    EXPECT_EQ(outcomes(written), (std::vector<Outcome>{Outcome::Copied, Outcome::Copied}));
    EXPECT_EQ(outcomes(refreshed), (std::vector<Outcome>{Outcome::Copied, Outcome::Unchanged}));
    EXPECT_EQ(firstCopy, "f 0755 #!/bin/sh\n (10)");
    const Snapshot gathered = p.gathered();
    EXPECT_EQ(gathered.at("tool"), "f 0755 #!/bin/sh\nexit 1\n (17)");
  }
}

// The gathered folder on disk, with another writer that puts a file at one name just before
// the engine's write of it: after the engine has looked and found nothing there.
class IntrudingFolder final : public copier::Destination {
 public:
  IntrudingFolder(copier::FolderDestination& folder, std::string path, std::string onDisk)
      : folder_(folder), path_(std::move(path)), onDisk_(std::move(onDisk)) {}
  std::string displayRoot() const override { return folder_.displayRoot(); }
  bool concurrent() const override { return false; }
  copier::WriteStatus ensureFolderExists(const std::string& path) override { return folder_.ensureFolderExists(path); }
  copier::WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override {
    return folder_.makeFolder(path, mode, made);
  }
  copier::WriteStatus writeFile(const std::string& path, const copier::SourceFile& source, bool replace) override {
    if (path == path_) testsupport::writeFile(onDisk_, "the other writer's");
    return folder_.writeFile(path, source, replace);
  }
  copier::WriteStatus makeLink(const std::string& path, const std::string& target) override {
    return folder_.makeLink(path, target);
  }
  copier::DestinationEntry inspect(const std::string& path) override { return folder_.inspect(path); }
  int openForReading(const std::string& path) override { return folder_.openForReading(path); }
  std::optional<std::string> readLink(const std::string& path) override { return folder_.readLink(path); }
  std::optional<std::vector<std::string>> listFolder(const std::string& path) override {
    return folder_.listFolder(path);
  }
  bool isFresh(const std::string& path) override { return folder_.isFresh(path); }
  bool finish(bool cancelled, std::string& error) override { return folder_.finish(cancelled, error); }

 private:
  copier::FolderDestination& folder_;
  std::string path_;
  std::string onDisk_;
};

// A file that appears under a name in an existing gathered folder between the engine's look
// and its write is never replaced, on either way of placing a copy: the copy is renamed or
// linked in only where nothing stands, and the engine reports what it then finds.
TEST(GatherExisting, AFileThatAppearsBeforeTheWriteIsNeverReplaced) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
    Project p({{"f W/Tools/App/Sources/a.c", "ours"}, {"f W/Tools/App/App/Sources/b.c", "there before"}},
              {"Sources/a.c"});
    std::string error;
    std::unique_ptr<copier::FolderDestination> folder = copier::FolderDestination::open(p.folder, "App", false, error);
    ASSERT_TRUE(folder) << error;
    IntrudingFolder intruding(*folder, "Sources/a.c", p.folder + "/App/Sources/a.c");
    testsupport::QuietLog quiet;
    StringLog log;
    copier::GatherOptions options;
    options.findLeftBehind = false;
    platform::setUnnamedFilesAllowed(unnamed);
    const copier::GatherResult result =
        copier::gather(copier::GatherInputs{p.folder, p.package, p.listing, &intruding}, log, options);
    platform::setUnnamedFilesAllowed(true);

    EXPECT_EQ(outcomes(result), (std::vector<Outcome>{Outcome::Failed, Outcome::Copied}));
    EXPECT_EQ(result.results[0].reason, "exists and differs");
    const Snapshot gathered = p.gathered();
    EXPECT_EQ(gathered.at("Sources/a.c"), "f 0644 the other writer's (18)");
    for (const auto& [path, what] : gathered) EXPECT_EQ(path.find(".bindle-tmp-"), std::string::npos) << path;
  }
}

// A run killed in the middle of writing a file (here by the file-size limit, whose signal
// ends the process) leaves no part of that file under its name, on either road: a new
// gathered folder is staged, and into an existing one each file is complete before it is
// named. The next run then copies it whole.
TEST(GatherFiles, AKilledRunLeavesNoPartFileUnderItsName) {
  for (const bool existing : {false, true}) {
    for (const bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(existing ? "existing folder, " : "new folder, ") + (unnamed ? "unnamed" : "named"));
      std::vector<TreeItem> items = {{"f W/Tools/App/big.bin", std::string(4 << 20, 'b')}};
      if (existing) items.push_back({"f W/Tools/App/App/other.txt", "there before"});
      Project p(items, {"big.bin"});
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        struct rlimit none = {0, 0};
        struct rlimit limit = {1 << 20, 1 << 20};
        ::signal(SIGXFSZ, SIG_DFL);
        if (::setrlimit(RLIMIT_CORE, &none) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        platform::setUnnamedFilesAllowed(unnamed);
        testsupport::QuietLog quiet;
        StringLog log;
        copier::GatherOptions options;
        options.jobs = 1;
        options.findLeftBehind = false;
        p.run(log, options);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "could not lower the file-size limit";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
      EXPECT_FALSE(fs::exists(fs::symlink_status(p.folder + "/App/big.bin")));

      StringLog again;
      const copier::GatherResult result = p.run(again);
      EXPECT_EQ(outcomes(result), (std::vector<Outcome>{Outcome::Copied, Outcome::Copied}));
      EXPECT_EQ(fs::file_size(p.folder + "/App/big.bin"), std::uintmax_t{4 << 20});
    }
  }
}

// A source that grows while it is read is no copy: nothing is left at the name or beside it.
TEST(GatherFiles, ASourceThatChangedWhileCopyingLeavesNothing) {
  for (const bool unnamed : {true, false}) {
    testsupport::TempFolder scratch;
    scratch.write("src", "0123456789");
    scratch.write("dest/.keep", "");
    int err = 0;
    platform::FolderHandle dest = platform::openFolderAtPath(scratch.path("dest"), err);
    const int in = ::open(scratch.path("src").c_str(), O_RDONLY);
    struct stat st;
    ASSERT_EQ(::fstat(in, &st), 0);
    st.st_size = 4;  // what it was when it was opened
    platform::setUnnamedFilesAllowed(unnamed);
    const platform::FileWrite w = platform::writeChildFile(dest, "copy", in, st, dest, false);
    platform::setUnnamedFilesAllowed(true);
    ::close(in);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(w.changed);
    EXPECT_EQ(scratch.tree("dest"), Lines{"f .keep = "}) << unnamed;
  }
}

// Cancel stops after the file being copied, on either way of placing a copy; what is left
// is complete files only, and the rest is reported as cancelled.
TEST(GatherCancel, StopsAfterTheCurrentFileAndLeavesNoTemporary) {
  for (const bool unnamed : {true, false}) {
    std::vector<TreeItem> items;
    Lines needed;
    for (int i = 0; i < 10; ++i) {
      items.push_back({"f W/Tools/App/Sources/f" + std::to_string(i) + ".c", std::string(70000, 'a' + i)});
      needed.push_back("Sources/f" + std::to_string(i) + ".c");
    }
    Project p(items, needed);
    // A stale temporary of an interrupted run is cleared by the next one.
    p.scratch.write("W/Tools/App/App/.bindle-tmp-99999-7", "partial");
    std::atomic<bool> cancel{false};
    int copied = 0;
    StringLog log;
    log.onAppend = [&](std::string_view text) {
      if (text == "\nCopied File: " && ++copied == 3) cancel = true;
    };
    copier::GatherOptions options;
    options.jobs = 1;
    options.cancel = &cancel;
    platform::setUnnamedFilesAllowed(unnamed);
    const copier::GatherResult result = p.run(log, options);
    platform::setUnnamedFilesAllowed(true);

    EXPECT_TRUE(result.summary.cancelled);
    EXPECT_NE(log.text().find("\nCancelled: 3 of 11 entries copied"), std::string::npos) << log.text();
    std::vector<Outcome> expected(11, Outcome::Cancelled);
    expected[0] = expected[1] = expected[2] = Outcome::Copied;
    EXPECT_EQ(outcomes(result), expected);
    const Snapshot gathered = p.gathered();
    Snapshot want;
    want["Sources"] = "d";
    for (int i = 0; i < 3; ++i) {
      want["Sources/f" + std::to_string(i) + ".c"] =
          "f 0644 " + std::string(200, static_cast<char>('a' + i)) + " (70000)";
    }
    EXPECT_EQ(gathered, want) << unnamed;
  }
}

// With many workers, which entries finish before the cancel is a race; what holds is that
// every entry is either complete and reported, or cancelled and absent, with no temporary.
TEST(GatherCancel, ManyWorkersLeaveOnlyCompleteReportedFiles) {
  for (const bool unnamed : {true, false}) {
    std::vector<TreeItem> items;
    Lines needed;
    for (int i = 0; i < 40; ++i) {
      const std::string path = "Sources/G" + std::to_string(i) + "/f.c";
      items.push_back({"f W/Tools/App/" + path, std::string(300000, static_cast<char>('a' + i % 26))});
      needed.push_back(path);
    }
    Project p(items, needed);
    std::atomic<bool> cancel{false};
    StringLog log;
    log.onAppend = [&](std::string_view text) {
      if (text == "\nCopied File: ") cancel = true;
    };
    copier::GatherOptions options;
    options.jobs = 8;
    options.cancel = &cancel;
    platform::setUnnamedFilesAllowed(unnamed);
    const copier::GatherResult result = p.run(log, options);
    platform::setUnnamedFilesAllowed(true);

    const Snapshot gathered = p.gathered();
    std::size_t done = 0;
    for (std::size_t i = 0; i < needed.size(); ++i) {
      const Outcome outcome = result.results[i].outcome;
      ASSERT_TRUE(outcome == Outcome::Copied || outcome == Outcome::Cancelled) << i;
      auto it = gathered.find(needed[i]);
      if (outcome == Outcome::Copied) {
        ++done;
        ASSERT_NE(it, gathered.end()) << needed[i];
        EXPECT_TRUE(it->second.ends_with(" (300000)")) << needed[i];
      } else {
        EXPECT_EQ(it, gathered.end()) << needed[i];
      }
    }
    for (const auto& [path, what] : gathered) EXPECT_EQ(path.find(".bindle-tmp-"), std::string::npos) << path;
    // The package is an entry of the count too: workers that ran ahead may have copied it
    // before the cancel reached them.
    if (result.results.back().outcome == Outcome::Copied) ++done;
    if (result.summary.cancelled) {
      EXPECT_NE(log.text().find("\nCancelled: " + std::to_string(done) + " of 41 entries copied"), std::string::npos)
          << log.text();
    }
  }
}

// A run into a new gathered folder writes below a staging folder in it and moves everything
// into place at the end, failures and all; a staging folder that a killed run left is removed
// by the next run with everything in it, links as links, never what they point to.
TEST(GatherStaging, MovesIntoPlaceAtTheEndAndClearsWhatAKilledRunLeft) {
  struct Case {
    const char* name;
    bool staleStage;  // a killed run left its staging folder (and so made the folder)
    bool withPipe;    // one entry cannot be copied
  };
  for (const Case& c : {Case{"fresh", false, false}, Case{"fresh, one failure", false, true},
                        Case{"after a killed run", true, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<TreeItem> items = {{"f W/Tools/App/Sources/a.c", "alpha"},
                                   {"f W/Tools/App/Sources/b.c", "beta"},
                                   {"f W/Outside/keep.txt", "keep"},
                                   {"d W/Outside/Folder"},
                                   {"f W/Outside/Folder/inner.txt", "inner"}};
    Lines needed = {"Sources/a.c", "Sources/b.c"};
    if (c.staleStage) {
      const std::string stage = "W/Tools/App/App/.bindle-tmp-4242-0/";
      items.push_back({"f " + stage + "Sources/a.c", "alp"});
      items.push_back({"l " + stage + "Sources/out", "../../../../../Outside/keep.txt"});
      items.push_back({"l " + stage + "folder", "../../../../Outside/Folder"});
    }
    Project p(items, needed);
    if (c.withPipe) {
      ASSERT_EQ(::mkfifo((p.folder + "/Sources/pipe").c_str(), 0644), 0);
      p.listing.entries.insert(p.listing.entries.begin() + 1, copier::NeededEntry{"Sources/pipe"});
    }
    const Snapshot outsideBefore = p.outside();
    // While the copy runs, the final names are not there yet: the files are staged.
    bool stagedWhileCopying = false;
    bool finalWhileCopying = false;
    StringLog log;
    log.onAppend = [&](std::string_view text) {
      if (text != "\nCopied File: ") return;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(p.folder + "/App", ec)) {
        stagedWhileCopying = stagedWhileCopying || entry.path().filename().string().starts_with(".bindle-tmp-");
      }
      finalWhileCopying = finalWhileCopying || fs::exists(p.folder + "/App/Sources/a.c");
    };
    copier::GatherOptions options;
    options.jobs = 1;
    const copier::GatherResult result = p.run(log, options);

    EXPECT_EQ(result.summary.copied, 3u);
    EXPECT_EQ(result.summary.failed, c.withPipe ? 1u : 0u);
    EXPECT_EQ(p.gathered(), (Snapshot{{"Sources", "d"},
                                      {"Sources/a.c", "f 0644 alpha (5)"},
                                      {"Sources/b.c", "f 0644 beta (4)"},
                                      {"App.xcodeproj", "d"},
                                      {"App.xcodeproj/project.pbxproj", "f 0644 // project\n (11)"}}));
    EXPECT_EQ(p.outside(), outsideBefore);
    // A new folder is staged; one left by another run is written in place.
    EXPECT_EQ(stagedWhileCopying, !c.staleStage);
    EXPECT_EQ(finalWhileCopying, c.staleStage);
  }
}

// A project folder moved aside and made anew between two runs in one process (the window's
// case): the second run copies what is there now, not what the first run saw.
TEST(GatherSources, ASecondRunReadsTheFolderAsItIsNow) {
  Project p({{"f W/Tools/App/a.c", "first"}}, {"a.c"});
  copier::GatherOptions options;
  options.jobs = 1;
  StringLog first;
  p.run(first, options);
  ASSERT_EQ(p.gathered()["a.c"], "f 0644 first (5)");

  fs::rename(p.folder, p.folder + ".old");
  testsupport::layOut(p.scratch.path(),
                      {{"f W/Tools/App/a.c", "second"}, {"f W/Tools/App/App.xcodeproj/project.pbxproj", "// new\n"}});
  StringLog second;
  const copier::GatherResult result = p.run(second, options);
  EXPECT_EQ(result.summary.copied, 2u);
  EXPECT_EQ(p.gathered()["a.c"], "f 0644 second (6)");
  EXPECT_EQ(p.gathered()["App.xcodeproj/project.pbxproj"], "f 0644 // new\n (7)");
}

// Two runs into one gathered folder never interleave: the second waits for the first (and
// then finds everything in place), or stops with one clear line when it waited too long.
TEST(GatherLock, TwoRunsAtOnceNeverInterleave) {
  std::vector<TreeItem> items;
  Lines needed;
  for (int i = 0; i < 200; ++i) {
    items.push_back({"f W/Tools/App/Sources/f" + std::to_string(i) + ".c", std::string(5000, 'q')});
    needed.push_back("Sources/f" + std::to_string(i) + ".c");
  }
  Project p(items, needed);
  testsupport::QuietLog quiet;
  StringLog logs[2];
  copier::GatherResult results[2];
  std::thread other([&] { results[1] = p.run(logs[1]); });
  results[0] = p.run(logs[0]);
  other.join();
  for (const copier::GatherResult& r : results) EXPECT_EQ(r.summary.couldntLines, 0u);
  EXPECT_EQ(results[0].summary.copied + results[1].summary.copied, 201u);
  EXPECT_EQ(results[0].summary.unchanged + results[1].summary.unchanged, 201u);

  // Someone else holds the lock: after the wait, one line names the folder, nothing is written.
  const int held = ::open((p.folder + "/App").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  p.scratch.write("W/Tools/App/Sources/new.c", "new");
  p.listing.entries.push_back(copier::NeededEntry{"Sources/new.c", "", copier::EntryOrigin::GroupTree, "", true, ""});
  StringLog log;
  copier::GatherOptions options;
  options.lockTimeoutSeconds = 0.2;
  const copier::GatherResult blocked = p.run(log, options);
  ::close(held);
  EXPECT_EQ(linesOf(log.text(), "Couldn't Copy: ", p.folder), Lines{"$R/App"});
  EXPECT_EQ(blocked.summary.couldntLines, 1u);
  EXPECT_EQ(blocked.results.back().reason, "another run is gathering into this folder");
  EXPECT_FALSE(fs::exists(p.folder + "/App/Sources/new.c"));
}

// The gathered folder swapped for a link while the run goes on: every later write still goes
// into the folder the run opened (wherever it was moved), never through the link.
TEST(GatherConfined, AGatheredFolderSwappedForALinkMidRunSendsNoWriteThroughIt) {
  std::vector<TreeItem> items{{"d W/Elsewhere", ""}};
  Lines needed;
  for (int i = 0; i < 60; ++i) {
    const std::string path = "Sources/G" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".c";
    items.push_back({"f W/Tools/App/" + path, "int f" + std::to_string(i) + ";\n"});
    needed.push_back(path);
  }
  Project p(items, needed);
  StringLog log;
  bool swapped = false;
  log.onAppend = [&](std::string_view text) {
    if (swapped || text != "\nCopied File: ") return;
    swapped = true;
    fs::rename(p.folder + "/App", p.folder + "/Moved");
    fs::create_directory_symlink("../../Elsewhere", p.folder + "/App");
  };
  copier::GatherOptions options;
  options.jobs = 1;
  const copier::GatherResult result = p.run(log, options);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(result.summary.couldntLines, 0u);
  EXPECT_TRUE(fs::is_empty(p.scratch.path("W/Elsewhere")));
  EXPECT_EQ(testsupport::snapshot(p.folder + "/Moved").count("Sources/G5/f59.c"), 1u);
  EXPECT_EQ(testsupport::snapshot(p.folder + "/Moved").count("App.xcodeproj/project.pbxproj"), 1u);
}

// A dry run writes nothing at all and says what it would do.
TEST(GatherDryRun, WritesNothingAndSaysWhatItWouldCopy) {
  Project p(kSharedProjects, {"main.c", "../Shared", "gone.c"});
  const Snapshot before = testsupport::snapshot(p.scratch.path());
  StringLog log;
  copier::GatherOptions options;
  options.dryRun = true;
  const copier::GatherResult result = p.run(log, options);
  EXPECT_EQ(testsupport::snapshot(p.scratch.path()), before);
  EXPECT_EQ(linesOf(log.text(), "Would Copy: ", p.folder),
            (Lines{"$R/App/App/main.c", "$R/App/Shared", "$R/App/App/App.xcodeproj"}));
  EXPECT_EQ(linesOf(log.text(), "Missing: ", p.folder), Lines{"$R/gone.c"});
  EXPECT_EQ(outcomes(result),
            (std::vector<Outcome>{Outcome::WouldCopy, Outcome::WouldCopy, Outcome::Missing, Outcome::WouldCopy}));
  EXPECT_EQ(result.summary.bytesCopied, 16u + 10 + 17 + 11);
}

// An entry the run brings in twice (named again, or inside a folder it copies) is "Copied" in
// the run's log; the dry run says "Would Copy" for it, not "Unchanged".
TEST(GatherDryRun, SaysWouldCopyForWhatTheRunBringsInTwice) {
  Project p({{"f W/Tools/App/a.c", "a"}, {"f W/Tools/App/Lib/b.c", "b"}}, {"a.c", "a.c", "Lib", "Lib/b.c"});
  StringLog dryLog;
  copier::GatherOptions options;
  options.dryRun = true;
  const copier::GatherResult dry = p.run(dryLog, options);
  StringLog log;
  const copier::GatherResult real = p.run(log);
  const Lines copied = linesOf(log.text(), "Copied File: ", p.folder);
  EXPECT_EQ(copied.size(), 5u);
  EXPECT_EQ(linesOf(dryLog.text(), "Would Copy: ", p.folder), copied);
  EXPECT_EQ(linesOf(dryLog.text(), "Unchanged: ", p.folder), Lines{});
  EXPECT_EQ(dry.summary.wouldCopy, real.summary.copied);
}

// Entries that are only listed get an outcome and no line; an archive that cannot be made
// (one exists already) is one line with its reason and nothing written; a name with a line
// feed cannot forge one, and DEL is escaped like the other control characters.
TEST(GatherReport, ExcludedArchiveAndEscapedNames) {
  Project p({{"f W/Tools/App/two\nCouldn't Copy: lines.c", "x"}, {"f W/Tools/App/del\x7f.c", "y"}},
            {"two\nCouldn't Copy: lines.c", "del\x7f.c"});
  p.listing.entries.push_back(copier::NeededEntry{"/System/Library/Frameworks/Cocoa.framework", "",
                                                  copier::EntryOrigin::GroupTree, "", false, "in the system"});
  StringLog log;
  const copier::GatherResult result = p.run(log);
  EXPECT_EQ(outcomes(result),
            (std::vector<Outcome>{Outcome::Copied, Outcome::Copied, Outcome::Excluded, Outcome::Copied}));
  EXPECT_EQ(linesOf(log.text(), "Couldn't Copy: ", p.folder), Lines{});
  EXPECT_NE(log.text().find("\nCopied File: " + p.folder + "/App/two\\nCouldn't Copy: lines.c"), std::string::npos);
  EXPECT_NE(log.text().find("\nCopied File: " + p.folder + "/App/del\\x7f.c\n"), std::string::npos) << log.text();

  testsupport::LogCapture systemLog;
  testsupport::TempFolder other;
  copier::GatherOptions options;
  other.write("App.tar.gz", "before");
  options.archivePath = other.path("App.tar.gz");
  StringLog archiveLog;
  const copier::GatherResult archived = p.run(archiveLog, options);
  EXPECT_EQ(linesOf(archiveLog.text(), "Couldn't Copy: ", other.path()), Lines{"$R/App.tar.gz"});
  EXPECT_EQ(archived.summary.couldntLines, 1u);
  EXPECT_EQ(other.tree(), Lines{"f App.tar.gz = before"});
}

// What the gathered copy lacks: everything below the project folder that no collected entry
// covers, except the gathered folder, clutter and build output.
TEST(LeftBehind, ListsWhatNoEntryCovers) {
  Project p({{"f W/Tools/App/main.c", "m"},
             {"f W/Tools/App/notes.txt", "n"},
             {"f W/Tools/App/Classes/used.m", "u"},
             {"f W/Tools/App/Classes/unused.m", "uu"},
             {"f W/Tools/App/Old/a.m", "aaa"},
             {"f W/Tools/App/Old/b/c.m", "cc"},
             {"f W/Tools/App/build/Release/App", "x"},
             {"f W/Tools/App/DerivedData/x", "x"},
             {"f W/Tools/App/.git/HEAD", "x"},
             {"f W/Tools/App/.DS_Store", "x"},
             {"f W/Tools/App/App/App/main.c", "m"}},
            {"main.c", "Classes/used.m"});
  const std::vector<copier::LeftBehind> left = copier::findLeftBehind(p.listing, p.folder, p.folder + "/App");
  Lines found;
  for (const copier::LeftBehind& l : left) {
    found.push_back(l.path.substr(p.folder.size() + 1) + (l.folder ? "/ " : " ") + std::to_string(l.bytes));
  }
  EXPECT_EQ(found, (Lines{"Classes/unused.m 2", "Old/ 5", "notes.txt 1"}));
}

// An entry of 65,536 components (all of them "a", so the path is 128 KiB) costs the scan work
// in proportion to its length: the folders above it are recorded only as deep as the walk
// goes. Recording them all took memory in the square of the depth (8.6 GB here).
TEST(LeftBehind, ADeepEntryCostsItsLengthNotItsSquare) {
  Project p({{"f W/Tools/App/main.c", "m"}, {"f W/Tools/App/a/a/other.c", "o"}}, {"main.c"});
  std::string deep;
  for (int i = 0; i < 65536; ++i) deep += i == 0 ? "a" : "/a";
  copier::NeededEntry entry;
  entry.partialPath = deep;
  entry.source = p.folder + "/" + deep;
  p.listing.entries.push_back(entry);
  const std::vector<copier::LeftBehind> left = copier::findLeftBehind(p.listing, p.folder, p.folder + "/App");
  Lines found;
  for (const copier::LeftBehind& l : left) found.push_back(l.path.substr(p.folder.size() + 1));
  // The deep entry's folders are walked, so what lies beside them is found.
  EXPECT_EQ(found, (Lines{"a/a/other.c"}));
}

}  // namespace
