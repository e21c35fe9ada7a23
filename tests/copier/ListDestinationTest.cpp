// What --list's destination makes of a gather: the full source paths of what the gather would
// write (the package's own files too), each once, nothing written; links kept as links, links
// into the project as what they point to, folders only when empty in the source as well.
#include "copier/ListDestination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

using Lines = std::vector<std::string>;

// Runs a whole gather through the delegate with a listing as its destination, then checks the
// summary counts, the listed paths and that the scratch tree is unchanged.
TEST(ListDestination, NamesTheSourcesOfWhatTheGatherWouldWriteEachOnce) {
  testsupport::TempFolder scratch;
  const std::string p = scratch.path("W/App");
  testsupport::XcodeProject w("App");
  // Gone.c is never laid out below, so it is the one missing file the summary must count.
  w.setMainGroupChildren({
      w.file("main.c"), w.file("Assets", "<group>", "folder"),
      w.file("Docs/readme.md", "<group>", "net.daringfireball.markdown"), w.file("Gone.c"),
      w.file("main.c"),  // named twice
  });
  // The first letter of each key gives the kind: f a file with its text, d a folder, l a link with
  // its target. Assets/out resolves to W/Elsewhere/secret, outside the project folder, while
  // Assets/in resolves to Docs/readme.md, which the main group names as well.
  testsupport::layOut(scratch.path(), {
                                          {"f W/App/App.xcodeproj/project.pbxproj", w.text()},
                                          {"f W/App/App.xcodeproj/.DS_Store", "clutter"},
                                          {"f W/App/main.c", "int main(void) { return 0; }\n"},
                                          {"f W/App/Assets/a.txt", "a"},
                                          {"f W/App/Assets/.DS_Store", "clutter"},
                                          {"d W/App/Assets/empty", ""},
                                          {"f W/App/Assets/onlyClutter/.DS_Store", "clutter"},
                                          {"f W/App/Assets/movies/clip.mov", "mov"},
                                          {"l W/App/Assets/out", "../../Elsewhere/secret"},
                                          {"l W/App/Assets/in", "../Docs/readme.md"},
                                          {"f W/App/Docs/readme.md", "# App\n"},
                                          {"f W/Elsewhere/secret", "not the project's"},
                                      });
  // Must come after the layout and before the run, or the comparison at the end would prove
  // nothing about the run.
  const auto before = testsupport::snapshot(scratch.path(), testsupport::SnapshotTimes::Included);

  testsupport::RecordingLog log;
  testsupport::QuietLog quiet;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  // The options keep only a pointer to this object, and it is asked for its sources after the run,
  // so it has to outlive both.
  copier::ListDestination listed(p + "/App");
  RunOptions options;
  options.destination = &listed;
  options.gather.excludePatterns = {"movies/"};
  const RunResult result = delegate.openFileRun(p + "/App.xcodeproj", options);
  // Fatal on failure, because the lines below dereference the gather.
  ASSERT_TRUE(result.gather);
  EXPECT_EQ(result.gather->summary.missing, 1u);
  EXPECT_EQ(result.gather->summary.excludedByPattern, 1u);

  Lines sources = listed.sources(*result.gather, result.listing, p, p + "/App.xcodeproj");
  // The package comes last; inside a folder the order is the walk's.
  ASSERT_FALSE(sources.empty());
  EXPECT_EQ(sources.front(), p + "/main.c");
  EXPECT_EQ(sources.back(), p + "/App.xcodeproj/project.pbxproj");
  // Sorting makes the comparison independent of the walk's order but keeps duplicates, so a path
  // listed twice still fails.
  std::sort(sources.begin(), sources.end());
  // Assets/in shows up as Docs/readme.md, once although the group names that file too.
  // Assets/onlyClutter is absent because it holds a file in the source, and Assets/movies because
  // its clip is excluded.
  EXPECT_EQ(sources, (Lines{
                         p + "/App.xcodeproj/project.pbxproj",
                         p + "/Assets/a.txt",
                         p + "/Assets/empty",
                         p + "/Assets/out",
                         p + "/Docs/readme.md",
                         p + "/main.c",
                     }));
  EXPECT_TRUE(testsupport::changes(before, testsupport::snapshot(scratch.path(), testsupport::SnapshotTimes::Included))
                  .empty());
}

}  // namespace
