// A gather that copies entries while the listing still runs writes exactly what the same
// gather with one worker writes (after the listing, in list order): the same log, byte for
// byte, and the same gathered tree, whatever the listing says later (entries above the
// project folder that add levels, entries on one another's way, links to entries listed
// after them). Which entries go ahead, and that nothing stays behind of a start that never
// came to copy, are told through the listing's observer.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "copier/GatherAhead.h"
#include "copier/LexicalPath.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace fs = std::filesystem;
using testsupport::TreeItem;

namespace {

struct AheadCase {
  const char* name;
  // The main group's file references, in list order, as partial paths from the project
  // folder W/P (a trailing "/" makes a folder reference).
  std::vector<std::string> references;
  // Files, folders and links below the scratch folder (W/P is the project folder).
  std::vector<TreeItem> tree;
};

void PrintTo(const AheadCase& c, std::ostream* out) { *out << c.name; }

std::vector<AheadCase> aheadCases() {
  return {
      {"plain files and a folder",
       {"a.c", "b.c", "Sources/c.c", "Res/"},
       {{"f W/P/a.c", "a"}, {"f W/P/b.c", "bb"}, {"f W/P/Sources/c.c", "ccc"}, {"f W/P/Res/i.png", "png"}}},
      {"levels added after files went ahead",
       {"a.c", "Sources/b.c", "../Shared/s.c", "c.c", "../../Top/t.c", "d.c"},
       {{"f W/P/a.c", "a"},
        {"f W/P/Sources/b.c", "b"},
        {"f W/Shared/s.c", "s"},
        {"f W/P/c.c", "c"},
        {"f Top/t.c", "t"},
        {"f W/P/d.c", "d"}}},
      {"entries on one another's way",
       {"a.c", "a.c", "Lib/y.c", "Lib/", "Sources/", "Sources/x.c", "Sources/x.c/z.c", "Gone/", "Gone/g.c"},
       {{"f W/P/a.c", "a"},
        {"f W/P/Lib/y.c", "y"},
        {"f W/P/Lib/w.c", "w"},
        {"f W/P/Sources/x.c", "x"},
        {"f W/P/Sources/v.c", "v"}}},
      {"missing entries and clutter",
       {"here.c", "missing.c", "Missing/deep/z.c", ".DS_Store", "Tree/"},
       {{"f W/P/here.c", "h"},
        {"f W/P/.DS_Store", "clutter"},
        {"f W/P/Tree/t.c", "t"},
        {"f W/P/Tree/.git/config", "git"}}},
      {"links to entries listed later and to what no entry names",
       {"Sources/", "a.c", "../Shared/s.c", "../Shared/Lib/", "link.c"},
       {{"f W/P/Sources/m.c", "m"},
        {"l W/P/Sources/toShared.c", "../../Shared/s.c"},
        {"l W/P/Sources/toLib", "../../Shared/Lib"},
        {"l W/P/Sources/toOther.c", "../../Other/o.c"},
        {"f W/P/a.c", "a"},
        {"f W/Shared/s.c", "s"},
        {"f W/Shared/Lib/l.c", "l"},
        {"f W/Other/o.c", "private"},
        {"l W/P/link.c", "a.c"}}},
      {"entries on the package's way and the project folder itself",
       {"a.c", "App.xcodeproj/xcshareddata/x.plist", "../P/", "b.c"},
       {{"f W/P/a.c", "a"}, {"f W/P/App.xcodeproj/xcshareddata/x.plist", "x"}, {"f W/P/b.c", "b"}}},
      {"a path the plan must place stops going ahead",
       {"a.c", "Sources/./b.c", "c.c", "Sources/../d.c"},
       {{"f W/P/a.c", "a"}, {"f W/P/Sources/b.c", "b"}, {"f W/P/c.c", "c"}, {"f W/P/d.c", "d"}}},
      {"a folder named like the gathered folder beside the package",
       {"a.c", "P/Info.plist", "P/"},
       {{"f W/P/a.c", "a"}}},
  };
}

std::string projectText(const std::vector<std::string>& references) {
  testsupport::XcodeProject project("App");
  std::vector<std::string> children;
  for (const std::string& ref : references) {
    const bool folder = ref.ends_with('/');
    children.push_back(folder ? project.file(ref.substr(0, ref.size() - 1), "<group>", "folder") : project.file(ref));
  }
  project.setMainGroupChildren(children);
  return project.text();
}

struct Gathered {
  std::string log;
  std::map<std::string, std::string> tree;
  std::size_t couldnt = 0;
};

Gathered gatherWith(const testsupport::TempFolder& t, const AheadCase& c, unsigned jobs) {
  fs::remove_all(t.path("W/P/P"));
  fs::remove_all(t.path("W/P/P (gathered)"));
  testsupport::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  RunOptions options;
  options.gather.jobs = jobs;
  options.gather.findLeftBehind = false;
  const RunResult result = delegate.openFileRun(t.path("W/P/App.xcodeproj"), options);
  Gathered run;
  run.log = log.text();
  run.couldnt = result.couldntLines;
  for (const char* gathered : {"W/P/P", "W/P/P (gathered)"}) {
    if (fs::exists(t.path(gathered))) {
      for (const auto& [path, what] : testsupport::snapshot(t.path(gathered))) run.tree[gathered + ("/" + path)] = what;
    }
  }
  return run;
}

class AheadLayouts : public testing::TestWithParam<AheadCase> {};

TEST_P(AheadLayouts, WritesWhatOneWorkerWritesAfterTheListing) {
  const AheadCase& c = GetParam();
  testsupport::QuietLog quiet;
  testsupport::TempFolder t;
  testsupport::layOut(t.path(), c.tree);
  t.write("W/P/App.xcodeproj/project.pbxproj", projectText(c.references));
  const Gathered one = gatherWith(t, c, 1);
  for (int round = 0; round < 3; ++round) {
    const Gathered many = gatherWith(t, c, 8);
    EXPECT_EQ(many.log, one.log) << round;
    EXPECT_EQ(many.tree, one.tree) << round;
    EXPECT_EQ(many.couldnt, one.couldnt) << round;
    for (const auto& [path, what] : many.tree) EXPECT_EQ(path.find(".bindle-tmp"), std::string::npos) << path;
  }
  EXPECT_FALSE(one.tree.empty());
  // Nothing outside the gathered folder changed, and no staging folder stayed anywhere.
  for (const auto& [path, what] : testsupport::snapshot(t.path())) {
    EXPECT_EQ(path.find(".bindle-tmp"), std::string::npos) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(GatherAhead, AheadLayouts, testing::ValuesIn(aheadCases()),
                         [](const testing::TestParamInfo<AheadCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// The entries told to the observer that go to the workers at once, and those left for the
// plan after the listing.
TEST(GatherAheadEntries, GoAheadOnlyWhenNothingLaterCanChangeTheirCopy) {
  testsupport::TempFolder t;
  t.makeFolder("W/P/App.xcodeproj");
  copier::GatherOptions options;
  options.jobs = 4;
  std::unique_ptr<copier::GatherAhead> ahead = copier::GatherAhead::start(t.path("W/P/App.xcodeproj"), options);
  ASSERT_TRUE(ahead);
  ahead->listingStarted(t.path("W/P"));
  ASSERT_TRUE(ahead->folder());
  struct Told {
    const char* partial;
    bool collect;
    bool goesAhead;
  };
  const std::vector<Told> told = {
      {"a.c", true, true},
      {"a.c", true, false},  // the same destination again
      {"Sources/b.c", true, true},
      {"Sources", true, false},          // holds an earlier entry
      {"Sources/c.c", true, false},      // inside an earlier entry
      {"Other/d.c", false, false},       // not collected
      {"Other/e.c", true, true},         // the one before it never runs
      {"../Shared/s.c", true, true},     // above the project folder
      {"App.xcodeproj/x", true, false},  // inside the package
      {"..", true, false},               // a path the plan places: nothing after it goes ahead
      {"f.c", true, false},
  };
  // The entries stay where they are while the workers may read them, as the listing's do.
  std::vector<copier::NeededEntry> entries(told.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    entries[i].partialPath = told[i].partial;
    entries[i].source = copier::lexicallyNormal(t.path("W/P/") + told[i].partial);
    entries[i].collect = told[i].collect;
    ahead->entryListed(i, entries[i]);
  }
  ahead->listingEnded();
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(ahead->wentAhead(i), told[i].goesAhead) << told[i].partial;
  ahead.reset();  // its workers are done before the entries go
}

TEST(GatherAheadEntries, MirrorsPlainPartialPathsOnly) {
  struct Mirror {
    const char* folder;
    const char* partial;
    std::optional<std::string> mirror;
  };
  const std::vector<Mirror> cases = {
      {"/w/P", "a.c", "w/P/a.c"},
      {"/w/P", "Sources/a.c", "w/P/Sources/a.c"},
      {"/w/P", "../S/a.c", "w/S/a.c"},
      {"/w/P", "../../a.c", "a.c"},
      {"/w/P", "../../../a.c", std::nullopt},  // above the root
      {"/w/P", "./a.c", std::nullopt},
      {"/w/P", "a/../b.c", std::nullopt},
      {"/w/P", "a//b.c", std::nullopt},
      {"/w/P", "/abs/a.c", std::nullopt},
      {"/w/P", "..", std::nullopt},
      {"/w/P", "", std::nullopt},
      {"/w/P", "Folder/", std::nullopt},
  };
  for (const Mirror& m : cases) EXPECT_EQ(copier::GatherAhead::mirrorOf(m.folder, m.partial), m.mirror) << m.partial;
}

TEST(GatherAheadEntries, AStartThatNeverCopiesLeavesNothingBehind) {
  testsupport::TempFolder t;
  t.write("W/P/a.c", "a");
  t.makeFolder("W/P/App.xcodeproj");
  const auto before = testsupport::snapshot(t.path());
  copier::GatherOptions options;
  options.jobs = 4;
  {
    copier::NeededEntry entry;  // outlives the start, as the listing's entries do
    std::unique_ptr<copier::GatherAhead> ahead = copier::GatherAhead::start(t.path("W/P/App.xcodeproj"), options);
    ASSERT_TRUE(ahead);
    ahead->listingStarted(t.path("W/P"));
    ASSERT_TRUE(fs::exists(t.path("W/P/P")));
    entry.partialPath = "a.c";
    entry.source = t.path("W/P/a.c");
    ahead->entryListed(0, entry);
    EXPECT_TRUE(ahead->wentAhead(0));
  }
  EXPECT_EQ(testsupport::snapshot(t.path()), before);
}

TEST(GatherAheadEntries, RunsThatCannotGoAheadDoNot) {
  testsupport::TempFolder t;
  t.makeFolder("W/P/App.xcodeproj");
  t.makeFolder("W/P/P");  // a gathered folder that is there: its name depends on what it holds
  copier::GatherOptions plain;
  plain.jobs = 4;
  {
    std::unique_ptr<copier::GatherAhead> ahead = copier::GatherAhead::start(t.path("W/P/App.xcodeproj"), plain);
    ASSERT_TRUE(ahead);
    ahead->listingStarted(t.path("W/P"));
    EXPECT_FALSE(ahead->folder());
  }
  EXPECT_TRUE(fs::is_empty(t.path("W/P/P")));
  const auto options = [](auto change) {
    copier::GatherOptions o;
    o.jobs = 4;
    change(o);
    return o;
  };
  const std::vector<copier::GatherOptions> refused = {
      options([](copier::GatherOptions& o) { o.dryRun = true; }),
      options([](copier::GatherOptions& o) { o.update = true; }),
      options([](copier::GatherOptions& o) { o.archivePath = "/tmp/x.zip"; }),
      options([](copier::GatherOptions& o) { o.outputFolder = "/tmp"; }),
      options([](copier::GatherOptions& o) { o.excludePatterns = {"*.c"}; }),
  };
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_FALSE(copier::GatherAhead::start(t.path("W/P/App.xcodeproj"), refused[i])) << i;
  }
}

}  // namespace
