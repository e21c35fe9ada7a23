// The --exclude rule: which names and paths a pattern takes (a table), paths relative to the
// project folder, the needed entries it marks (the package and its project file never), and
// a whole gather of a project whose copied folder holds fixtures and recordings, with the dry
// run predicting the same.
#include "copier/Exclude.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "copier/Reasons.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// One row of the table. The rule is given the bare name and the path as separate arguments, so a
// row has to keep name equal to the last component of path; nothing checks that it does.
struct RuleCase {
  Lines patterns;
  std::string name;
  std::string path;  // relative to the project folder
  bool folder;
  bool leftOut;
};

// Names the failing row in an assertion message, for example {"*.mov" } on file clip.MOV. The name
// is left out because it is the tail of the path.
std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
  out << "{";
  for (const std::string& p : c.patterns) out << "\"" << p << "\" ";
  return out << "} on " << (c.folder ? "folder " : "file ") << c.path;
}

TEST(ExcludeRule, MatchesNamesAnywhereAndPathsWhole) {
  // Rows come in near pairs, so a change that widens or narrows a pattern fails one of them:
  // "Take?.wav" takes Take1.wav but not Take12.wav, since "?" stands for exactly one character.
  // "*" takes .env, so a leading dot gets no special treatment, and case counts. The C++ text
  // "\\*" is the pattern \*, which takes only a file really named "*".
  const std::vector<RuleCase> cases = {
      // A pattern without "/" is a name, at any depth.
      {{"*.mov"}, "clip.mov", "Resources/sub/clip.mov", false, true},
      {{"*.mov"}, "clip.MOV", "clip.MOV", false, false},
      {{"*.mov"}, "clip.mov.txt", "clip.mov.txt", false, false},
      {{"*.mov"}, "Movies.mov", "Movies.mov", true, true},
      {{"Fixtures"}, "Fixtures", "Tests/Fixtures", true, true},
      {{"Fixtures"}, "Fixtures", "Fixtures", false, true},
      {{"Fixtures"}, "MyFixtures", "Tests/MyFixtures", true, false},
      {{"*"}, ".env", ".env", false, true},
      {{"[Tt]mp"}, "Tmp", "a/Tmp", true, true},
      {{"[Tt]mp"}, "TMP", "a/TMP", true, false},
      {{"Take?.wav"}, "Take1.wav", "Audio/Take1.wav", false, true},
      {{"Take?.wav"}, "Take12.wav", "Audio/Take12.wav", false, false},
      {{"\\*"}, "*", "odd/*", false, true},
      {{"\\*"}, "a", "odd/a", false, false},
      // A pattern with "/" is the whole path; "*" stays within one component.
      {{"Tests/Fixtures"}, "Fixtures", "Tests/Fixtures", true, true},
      {{"Tests/Fixtures"}, "Fixtures", "App/Tests/Fixtures", true, false},
      {{"Tests/Fixtures"}, "Fixtures", "Fixtures", true, false},
      {{"Sources/*/Generated"}, "Generated", "Sources/Feed/Generated", true, true},
      {{"Sources/*/Generated"}, "Generated", "Sources/Feed/Deep/Generated", true, false},
      {{"Tests//Fixtures/./"}, "Fixtures", "Tests/Fixtures", true, true},
      // Above the project folder a path keeps its "../" steps.
      {{"../Shared/Big*"}, "BigData.bin", "../Shared/BigData.bin", false, true},
      {{"../Shared/Big*"}, "BigData.bin", "../Shared/sub/BigData.bin", false, false},
      {{"Shared/Big*"}, "BigData.bin", "../Shared/BigData.bin", false, false},
      // A leading "/" or "./" anchors at the project folder.
      {{"/Docs"}, "Docs", "Docs", true, true},
      {{"/Docs"}, "Docs", "Manual/Docs", true, false},
      {{"./Docs"}, "Docs", "Manual/Docs", true, false},
      // A trailing "/" is for folders only; a path pattern too.
      {{"Vendor/"}, "Vendor", "Libs/Vendor", true, true},
      {{"Vendor/"}, "Vendor", "Libs/Vendor", false, false},
      {{"Libs/Vendor/"}, "Vendor", "Libs/Vendor", true, true},
      {{"Libs/Vendor/"}, "Vendor", "Libs/Vendor", false, false},
      // Several patterns: any one is enough; patterns that name nothing are ignored.
      {{"*.mov", "Fixtures", "Vendor/"}, "Fixtures", "Tests/Fixtures", true, true},
      {{"*.mov", "Fixtures", "Vendor/"}, "main.c", "App/main.c", false, false},
      {{"/", "", "./"}, "main.c", "main.c", false, false},
  };
  // The rule is built anew for each row, so no pattern carries over from the row before.
  for (const RuleCase& c : cases) {
    const copier::ExcludeRule rule(c.patterns);
    EXPECT_EQ(rule.matches(c.name, c.path, c.folder), c.leftOut) << c;
  }
  // "/" and "" name nothing, so a rule made of them alone has to report itself empty, just like
  // one given no patterns.
  EXPECT_TRUE(copier::ExcludeRule({"/", ""}).empty());
  // A name pattern needs no path to be judged. "/Docs" on the next line has a single component,
  // yet its leading "/" ties it to the project folder, so it counts as a path pattern.
  EXPECT_FALSE(copier::ExcludeRule({"*.mov"}).hasPathPatterns());
  EXPECT_TRUE(copier::ExcludeRule({"*.mov", "/Docs"}).hasPathPatterns());
}

TEST(ExcludeRule, PathsRelativeToTheProjectFolder) {
  // Each triple is source, project folder, expected result. /w/PP/x against /w/P guards the
  // comparison by whole components: the strings share the prefix "/w/P", but the folders do not,
  // so the answer is ../PP/x. The folder "/" must not cost the result its first letter or leave a
  // slash in front.
  const std::vector<std::array<std::string, 3>> cases = {
      {"/w/P/a/b.c", "/w/P", "a/b.c"}, {"/w/P", "/w/P", "."}, {"/w/S/c", "/w/P", "../S/c"},
      {"/w/PP/x", "/w/P", "../PP/x"},  {"/w", "/w/P", ".."},  {"/", "/w/P", "../.."},
      {"/x/y", "/w/P", "../../x/y"},   {"/a/b", "/", "a/b"},  {"/w/P/Q", "/w/P/Q/R", ".."},
  };
  for (const auto& [source, folder, relative] : cases) {
    EXPECT_EQ(copier::projectRelativePath(source, folder), relative) << source << " in " << folder;
  }
}

// Builds an entry by hand. With collect false it already carries a reason of its own, which lets
// the test see that a pattern does not overwrite it.
copier::NeededEntry entry(const std::string& source, const std::string& partial, bool collect = true) {
  copier::NeededEntry e;
  e.source = source;
  e.partialPath = partial;
  e.collect = collect;
  if (!collect) e.excludedReason = "in the system";
  return e;
}

TEST(ExcludeRule, MarksEntriesAndEverythingBelowAFolderThatMatchesButNeverThePackage) {
  testsupport::TempFolder scratch;
  const std::string p = scratch.path("W/P");
  // These two are the only items created on disk. "Vendor/" takes folders only and the hand-made
  // entries state no kind, so one Vendor has to be a real folder and the other a real file.
  testsupport::layOut(scratch.path(), {{"d W/P/Vendor", ""}, {"f W/P/Libs/Vendor", "a file named Vendor"}});
  copier::ListingResult listing;
  listing.projectFolders = {p};
  // Sub/Sub.xcodeproj is a package too, but not the one passed to applyExcludePatterns, so it gets
  // no protection. Tests/Fixtures/a/b.json matches no pattern itself and is reached only through
  // the folder two levels above it.
  listing.entries = {
      entry(p + "/App.xcodeproj", "App.xcodeproj"),
      entry(p + "/App.xcodeproj/project.pbxproj", "App.xcodeproj/project.pbxproj"),
      entry(p + "/App.xcodeproj/xcshareddata/x.xcscheme", "App.xcodeproj/xcshareddata/x.xcscheme"),
      entry(p + "/Sub/Sub.xcodeproj", "Sub/Sub.xcodeproj"),
      entry(p + "/Tests/Fixtures/a/b.json", "Tests/Fixtures/a/b.json"),
      entry(p + "/Tests/Case.c", "Tests/Case.c"),
      entry(p + "/Vendor", "Vendor"),
      entry(p + "/Libs/Vendor", "Libs/Vendor"),
      entry(scratch.path("W/Shared/BigData.bin"), "../Shared/BigData.bin"),
      entry(scratch.path("W/Shared/util.c"), "../Shared/util.c"),
      entry("/usr/include/clip.mov", "../../../usr/include/clip.mov", false),
      entry("", "Media/clip.mov"),  // given by its partial path alone
  };
  // The first two patterns would take the package and its project file if those were not spared;
  // "xcshareddata" shows that the sparing does not extend to the rest of the package.
  const copier::ExcludeRule rule(
      {"*.xcodeproj", "*.pbxproj", "xcshareddata", "Tests/Fixtures", "Vendor/", "../Shared/Big*", "*.mov"});
  // The six are x.xcscheme, Sub.xcodeproj, b.json, the Vendor folder, BigData.bin and
  // Media/clip.mov. /usr/include/clip.mov matches "*.mov" as well, but it was already left out, so
  // it is not counted and keeps its first reason.
  EXPECT_EQ(copier::applyExcludePatterns(listing, rule, p, p + "/App.xcodeproj"), 6u);

  std::map<std::string, std::string> reasons;
  // A collected entry is stored as an empty string, so a single map comparison checks both who is
  // left out and why.
  for (const copier::NeededEntry& e : listing.entries) reasons[e.partialPath] = e.collect ? "" : e.excludedReason;
  const std::string pattern(copier::reason::kExcludedByPattern);
  EXPECT_EQ(reasons, (std::map<std::string, std::string>{
                         {"App.xcodeproj", ""},
                         {"App.xcodeproj/project.pbxproj", ""},
                         {"App.xcodeproj/xcshareddata/x.xcscheme", pattern},
                         {"Sub/Sub.xcodeproj", pattern},
                         {"Tests/Fixtures/a/b.json", pattern},
                         {"Tests/Case.c", ""},
                         {"Vendor", pattern},
                         {"Libs/Vendor", ""},
                         {"../Shared/BigData.bin", pattern},
                         {"../Shared/util.c", ""},
                         {"../../../usr/include/clip.mov", "in the system"},
                         {"Media/clip.mov", pattern},
                     }));
}

// Work/Media: a project whose Resources folder reference (copied whole) holds a recording,
// fixtures, a vendored SDK and a file named like it; file references beside it to a
// recording, a fixture and a big file above the project folder.
struct MediaProject {
  // Members are initialised in the order they are declared, and the three paths are built from
  // scratch and from one another, so this order must stay.
  testsupport::TempFolder scratch;
  std::string folder = scratch.path("Work/Media");
  std::string package = folder + "/Media.xcodeproj";
  // The output folder lies inside the project folder. Because the project refers to ../Shared, the
  // copy keeps the level above it: the project ends up in gathered/Media and the shared files in
  // gathered/Shared.
  std::string gathered = folder + "/Media";

  MediaProject() {
    testsupport::XcodeProject w("Media");
    // Resources is a single folder reference, so the listing has one entry for it and none for its
    // contents. Patterns reach clip.mov or Vendor in there only while the folder is being copied.
    w.setMainGroupChildren({
        w.group(std::nullopt, "App", {w.file("main.c"), w.file("intro.mov", "<group>", "video.quicktime")}),
        w.group(std::nullopt, "Tests", {w.file("Case.c"), w.file("Fixtures/big.json", "<group>", "text.json")}),
        w.file("Resources", "<group>", "folder"),
        w.file("../Shared/BigData.bin", "<group>", "file"),
        w.file("../Shared/util.c"),
    });
    // The disk layout has to agree with the groups above: main.c in the group App is looked for at
    // App/main.c. A mismatch would show up as a missing entry and break the summary checks.
    testsupport::layOut(scratch.path(),
                        {
                            {"f Work/Media/Media.xcodeproj/project.pbxproj", w.text()},
                            {"f Work/Media/Media.xcodeproj/xcshareddata/xcschemes/Media.xcscheme", "<Scheme/>\n"},
                            {"f Work/Media/App/main.c", "int main(void) { return 0; }\n"},
                            {"f Work/Media/App/intro.mov", std::string(4096, 'm')},
                            {"f Work/Media/Tests/Case.c", "void testCase(void) {}\n"},
                            {"f Work/Media/Tests/Fixtures/big.json", std::string(8192, '[')},
                            {"f Work/Media/Resources/icon.png", "png"},
                            {"f Work/Media/Resources/clip.mov", std::string(2048, 'c')},
                            {"f Work/Media/Resources/sub/trailer.mov", std::string(1024, 't')},
                            {"f Work/Media/Resources/Fixtures/seed.json", "{}\n"},
                            {"f Work/Media/Resources/Fixtures/more/huge.json", std::string(9000, '{')},
                            {"f Work/Media/Resources/Vendor/SDK.h", "// sdk\n"},
                            {"f Work/Media/Resources/notes/Vendor", "a file named Vendor\n"},
                            {"f Work/Shared/BigData.bin", std::string(10000, 'b')},
                            {"f Work/Shared/util.c", "void util(void) {}\n"},
                        });
  }

  struct Run {
    RunResult result;
    std::string log;
  };
  // Runs the whole application path on the same project, so one MediaProject can serve a dry run
  // and then a real one. The log is declared before the delegate that points to it, so it is
  // destroyed after it, and its text is copied out before both go.
  Run gather(const Lines& patterns, bool dryRun) const {
    testsupport::RecordingLog log;
    testsupport::QuietLog quiet;
    ZQBindleAppDelegate delegate;
    delegate.textView = &log;
    RunOptions options;
    options.gather.excludePatterns = patterns;
    options.gather.dryRun = dryRun;
    RunResult result = delegate.openFileRun(package, options);
    return {std::move(result), log.text()};
  }
};

// One pattern of each sort: a name, a whole path to an entry, a path inside the copied folder, a
// folders-only name, and a path above the project folder.
const Lines kMediaPatterns = {"*.mov", "Tests/Fixtures", "Resources/Fixtures/more", "Vendor/", "../Shared/Big*"};

// The log's lines after `mark` ("Copied File: ", "Would Copy: "), each relative to `base`.
std::set<std::string> linesAfter(const std::string& log, const std::string& mark, const std::string& base) {
  // A set drops order and repeats, so two runs can be compared by what they name alone.
  std::set<std::string> out;
  std::size_t at = 0;
  // The newline in front of the mark keeps the match at the start of a line, so a path that
  // happens to contain the words is not picked up.
  while ((at = log.find("\n" + mark, at)) != std::string::npos) {
    at += 1 + mark.size();
    // On a last line without a newline, find gives npos and the length becomes huge; substr cuts
    // it at the end of the log, so that line is still read whole.
    std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.starts_with(base + "/")) line = line.substr(base.size() + 1);
    out.insert(line);
  }
  return out;
}

TEST(ExcludeGather, LeavesOutMatchingEntriesAndWhatACopiedFolderHoldsAndTheDryRunSaysSo) {
  MediaProject media;
  // The dry run goes first, while nothing has been gathered yet. That lets the next check show it
  // created nothing, and it predicts from the same starting state the real run will meet.
  const MediaProject::Run dry = media.gather(kMediaPatterns, true);
  ASSERT_FALSE(fs::exists(media.gathered));
  const MediaProject::Run run = media.gather(kMediaPatterns, false);
  ASSERT_TRUE(run.result.gather);
  ASSERT_TRUE(dry.result.gather);

  // Exactly what is left: no recording, no fixture but the seed, no vendored folder; the
  // file named Vendor and the emptied sub folder stay.
  std::set<std::string> tree;
  // Only the paths are compared, not the contents.
  for (const auto& [path, what] : testsupport::snapshot(media.gathered)) tree.insert(path);
  EXPECT_EQ(tree, (std::set<std::string>{
                      "Media",
                      "Media/App",
                      "Media/App/main.c",
                      "Media/Tests",
                      "Media/Tests/Case.c",
                      "Media/Resources",
                      "Media/Resources/icon.png",
                      "Media/Resources/sub",
                      "Media/Resources/Fixtures",
                      "Media/Resources/Fixtures/seed.json",
                      "Media/Resources/notes",
                      "Media/Resources/notes/Vendor",
                      "Media/Media.xcodeproj",
                      "Media/Media.xcodeproj/project.pbxproj",
                      "Media/Media.xcodeproj/xcshareddata",
                      "Media/Media.xcodeproj/xcshareddata/xcschemes",
                      "Media/Media.xcodeproj/xcshareddata/xcschemes/Media.xcscheme",
                      "Shared",
                      "Shared/util.c",
                  }));

  // Three entries and four items inside Resources.
  const copier::GatherSummary& s = run.result.gather->summary;
  // excluded counts entries: intro.mov, big.json and BigData.bin. excludedByPattern adds clip.mov,
  // sub/trailer.mov, Fixtures/more and Vendor from inside Resources, giving 3 + 4 = 7. A folder
  // left out counts once, whatever it holds.
  EXPECT_EQ(s.excluded, 3u);
  EXPECT_EQ(s.excludedByPattern, 7u);
  EXPECT_EQ(s.failed + s.missing, 0u);
  EXPECT_EQ(dry.result.gather->summary.excludedByPattern, 7u);
  EXPECT_EQ(dry.result.gather->summary.excluded, 3u);

  // Every entry is still listed; those left out have no copy line, and carry the reason.
  for (const char* listed : {"/App/intro.mov", "/Tests/Fixtures/big.json"}) {
    // The listing names source paths under the project folder, while copy lines name paths under
    // gathered, so this search cannot be satisfied by a copy line.
    EXPECT_NE(run.log.find("\t" + media.folder + listed + "\n"), std::string::npos) << listed;
  }
  EXPECT_NE(run.log.find("\n" + media.scratch.path("Work/Shared/BigData.bin") + "\n"), std::string::npos);
  std::set<std::string> leftOut;
  for (const copier::EntryResult& r : run.result.gather->results) {
    if (r.outcome != copier::Outcome::Excluded) continue;
    EXPECT_EQ(r.reason, copier::reason::kExcludedByPattern);
    // A result refers to its entry by index into the listing of the same run, which is how the
    // partial path is found.
    leftOut.insert(run.result.listing.entries[r.entry].partialPath);
  }
  EXPECT_EQ(leftOut, (std::set<std::string>{"App/intro.mov", "Tests/Fixtures/big.json", "../Shared/BigData.bin"}));

  const std::set<std::string> copied = linesAfter(run.log, "Copied File: ", media.gathered);
  // A folder copied whole has one line of its own, in the dry run as in the real one: Resources
  // and the package appear once, and the items dropped inside Resources get no line here.
  EXPECT_EQ(linesAfter(dry.log, "Would Copy: ", media.gathered), copied);
  EXPECT_EQ(copied, (std::set<std::string>{"Media/App/main.c", "Media/Tests/Case.c", "Media/Resources", "Shared/util.c",
                                           "Media/Media.xcodeproj"}));
}

TEST(ExcludeGather, APatternOnThePackageOrItsProjectFileLeavesTheCopyOpenable) {
  MediaProject media;
  // The first three patterns each match the package or its project file, and "xcschemes/" matches
  // a folder inside the package.
  const MediaProject::Run run = media.gather({"*.xcodeproj", "project.pbxproj", "Media*", "xcschemes/"}, false);
  ASSERT_TRUE(run.result.gather);
  EXPECT_TRUE(fs::is_regular_file(media.gathered + "/Media/Media.xcodeproj/project.pbxproj"));
  // Inside the package the patterns still hold.
  EXPECT_TRUE(fs::is_directory(media.gathered + "/Media/Media.xcodeproj/xcshareddata"));
  EXPECT_FALSE(fs::exists(media.gathered + "/Media/Media.xcodeproj/xcshareddata/xcschemes"));
  // The one item is the xcschemes folder. Media.xcscheme also fits "Media*", but it goes with its
  // folder and is not counted separately.
  EXPECT_EQ(run.result.gather->summary.excludedByPattern, 1u);
}

TEST(ExcludeGather, NoPatternGathersEverything) {
  MediaProject media;
  const MediaProject::Run run = media.gather({}, false);
  ASSERT_TRUE(run.result.gather);
  EXPECT_EQ(run.result.gather->summary.excludedByPattern, 0u);
  EXPECT_EQ(run.result.gather->summary.excluded, 0u);
  // These three files are ones that kMediaPatterns removes, so their presence here shows that the
  // patterns, and not the layout, cause their absence in the earlier test.
  EXPECT_TRUE(fs::exists(media.gathered + "/Media/Resources/Fixtures/more/huge.json"));
  EXPECT_TRUE(fs::exists(media.gathered + "/Media/App/intro.mov"));
  EXPECT_TRUE(fs::exists(media.gathered + "/Shared/BigData.bin"));
}

}  // namespace
