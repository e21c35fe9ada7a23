// Runs over the documents around a project, laid out as real ones are: workspaces (CocoaPods,
// modular apps, every location kind), .xcconfig chains and local packages that name others by
// path. Each case checks the gathered tree (every file with the bytes of its source), the
// "Couldn't" lines and the outcome, and that nothing outside the gathered folder changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "app/ZQBindleAppDelegate.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

using Lines = std::vector<std::string>;
using testsupport::TempFolder;
using testsupport::XcodeProject;

std::string workspaceText(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workspace\n   version = \"1.0\">\n" + body + "</Workspace>\n";
}

std::string fileRef(const std::string& location) {
  return "   <FileRef\n      location = \"" + location + "\">\n   </FileRef>\n";
}

// The body is the text of further fileRef or group results, so nesting the calls nests the
// elements, as everyLocation does with Docs inside Tools. An inner element keeps the same indent,
// which has no meaning in XML.
std::string group(const std::string& location, const std::string& name, const std::string& body) {
  return "   <Group\n      location = \"" + location + "\"\n      name = \"" + name + "\">\n" + body + "   </Group>\n";
}

// Files written with their own path (relative to the temporary folder) as their bytes, so
// that the gathered tree shows where each copy came from.
void writeFiles(const TempFolder& t, const Lines& files) {
  // "Shop/App/main.m" then holds the text Shop/App/main.m, and its copy is listed as "f App/main.m
  // = Shop/App/main.m". A copy taken from the wrong source shows up as a wrong right-hand side.
  for (const std::string& file : files) t.write(file, file);
}

// The project `name` in `folder`, with one group per entry of `groups` ("Sources": its files).
std::string writeProject(const TempFolder& t, const std::string& folder, const std::string& name,
                         const std::vector<std::pair<std::string, Lines>>& groups,
                         const std::function<void(XcodeProject&)>& more = {}) {
  // The project is built from the leaves up: files give the ids their group needs, and groups give
  // the ids the main group needs. The paths in `groups` are relative to the project's folder, so
  // "." means the folder itself and "../../../Shared" climbs out of it.
  XcodeProject project(name);
  std::vector<std::string> children;
  for (const auto& [path, files] : groups) {
    std::vector<std::string> ids;
    for (const std::string& file : files) ids.push_back(project.file(file));
    children.push_back(project.group(std::nullopt, path, ids));
  }
  project.setMainGroupChildren(children);
  // This has to come before writeInto, or the targets, configurations and packages it adds would
  // miss the written document. An empty std::function tests false here, and calling one would
  // throw.
  if (more) more(project);
  return project.writeInto(t.path(folder));
}

// One row of the table, read by both GatherRun tests. The rows are written as positional
// initialisers, so the order of the fields is part of the table's format.
struct RunCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits.
  const char* name;
  // Lays the tree out and returns the path to open, relative to the temporary folder.
  std::function<std::string(const TempFolder&)> layOut;
  // The gathered folder, relative to the temporary folder, and what it holds afterwards as
  // TempFolder::tree lists it, the package files' bytes left out.
  std::string gathered;
  // May be in any order, since the test sorts a copy. Folders are "d path/", files are "f path =
  // bytes", and project and workspace documents stop after the path.
  Lines tree;
  // The "Couldn't" lines of the log, the temporary folder's path written as ROOT.
  Lines couldnt;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages in
// place of the object's raw bytes.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// Works line by line, so it finds failures at whatever depth of indentation they were logged and
// keeps them in log order. That order matters, because the tests compare the result with the table
// without sorting it.
Lines couldntLines(const std::string& log, const std::string& root) {
  Lines lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    // Each search starts again from the front of the line, which ends only because the replacement
    // doesn't contain the root. The root must not be empty: an empty string is found at 0 each
    // time and the line would grow without end.
    for (std::size_t at = line.find(root); at != std::string::npos; at = line.find(root))
      line.replace(at, root.size(), "ROOT");
    // Tabs are the log's indentation. An empty line, or one of tabs alone, gives npos, and this
    // has to be tested first because compare throws when its start is past the end. The 8 is the
    // length of "Couldn't".
    const std::size_t start = line.find_first_not_of('\t');
    if (start != std::string::npos && line.compare(start, 8, "Couldn't") == 0) lines.push_back(line.substr(start));
  }
  return lines;
}

// The tree without the bytes of the project and workspace documents, which are checked by
// their own tests.
Lines withoutDocumentBytes(Lines tree) {
  // The tree is taken by value, so the lines can be cut in place. An entry is one string even when
  // the file's bytes hold line breaks, so the cut drops the whole document and not just its first
  // line.
  for (std::string& line : tree) {
    for (const char* document : {"project.pbxproj = ", "contents.xcworkspacedata = "}) {
      const std::size_t at = line.find(document);
      // The 3 is the length of " = ", which goes along with the bytes. For "f
      // App.xcodeproj/project.pbxproj = {...", `at` is 16 and the marker is 18 long, so the line
      // is cut to 31 characters and ends in "project.pbxproj".
      if (at != std::string::npos) line.resize(at + std::string(document).size() - 3);
    }
  }
  return tree;
}

// Has no state of its own: each test makes its own folder, log and delegate. A single
// instantiation serves every TEST_P of this fixture, including the one defined further down after
// it, as GoogleTest combines tests and parameters when it starts.
class GatherRun : public testing::TestWithParam<RunCase> {};

TEST_P(GatherRun, GathersEverythingNamedAndOnlyIntoTheGatheredFolder) {
  const RunCase& c = GetParam();
  TempFolder t;
  const std::string opened = c.layOut(t);
  // Taken after the layout and before the run, so the sources count as the starting state and the
  // differences found at the end are the run's own.
  const auto before = testsupport::snapshot(t.path());

  testsupport::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  testsupport::QuietLog quiet;
  const RunResult result = delegate.openFileRun(t.path(opened), RunOptions{});

  // The streamed message is evaluated only when the assertion fails, which is when openFailure is
  // set, so it is never dereferenced while empty. Both assertions stop the test here, since the
  // lines below read result.gather.
  ASSERT_FALSE(result.openFailure) << result.openFailure->message;
  ASSERT_TRUE(result.gather);
  EXPECT_EQ(result.gather->gatheredFolder, t.path(c.gathered));
  Lines expected = c.tree;
  // The comparison is by position, and the table lists entries in reading order. Sorting by bytes
  // puts all the "d " entries before the "f " ones, which is the order t.tree has to give as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(withoutDocumentBytes(t.tree(c.gathered)), expected) << log.text();
  const Lines couldnt = couldntLines(log.text(), t.path());
  EXPECT_EQ(couldnt, c.couldnt) << log.text();
  // The run's own count has to agree with the lines found in the log, so a failure that is logged
  // but not counted, or counted but not logged, is noticed.
  EXPECT_EQ(result.couldntLines, c.couldnt.size());

  for (const std::string& change : testsupport::changes(before, testsupport::snapshot(t.path()))) {
    // "+ " marks something added, so any other kind of change fails even inside the gathered
    // folder. The slash keeps a neighbour such as Shop/Shop2 from passing for Shop/Shop, and the
    // second comparison allows for the gathered folder itself.
    EXPECT_TRUE(change.starts_with("+ " + c.gathered + "/") || change == "+ " + c.gathered)
        << "written outside the gathered folder: " << change;
  }
}

// App.xcworkspace beside App.xcodeproj and Pods/Pods.xcodeproj: the folder opens the workspace.
std::string cocoaPods(const TempFolder& t) {
  // Podfile.lock is named by neither a project nor the workspace, so it must stay out of the
  // gathered tree, while Podfile is in it through the workspace's own reference.
  writeFiles(t, {"Shop/App/main.m", "Shop/App/Info.plist", "Shop/Pods/AFNetworking/AF.m", "Shop/Pods/AFNetworking/AF.h",
                 "Shop/Podfile", "Shop/Podfile.lock"});
  // Info.plist is in no group. The target's build setting is the one thing that names it, so its
  // presence in the gathered tree shows that build settings are followed.
  writeProject(t, "Shop", "App", {{"App", {"main.m"}}}, [](XcodeProject& p) {
    p.target("App", {{"INFOPLIST_FILE", "App/Info.plist"}});
  });
  writeProject(t, "Shop/Pods", "Pods", {{"AFNetworking", {"AF.m", "AF.h"}}});
  t.write(
      "Shop/App.xcworkspace/contents.xcworkspacedata",
      workspaceText(fileRef("group:App.xcodeproj") + fileRef("group:Pods/Pods.xcodeproj") + fileRef("group:Podfile")));
  return "Shop";
}

// Three projects in sub-folders, two of them naming one file in a folder above the workspace.
std::string modular(const TempFolder& t) {
  // Theme.swift lies beside Mod, not in it, so the gathered tree has to start one level higher to
  // keep the relative paths. That is why its expected entries begin with Mod/ and Shared/ inside
  // Mod/Mod.
  writeFiles(
      t, {"Shared/Theme.swift", "Mod/Features/Cart/Cart.swift", "Mod/Features/Home/Home.swift", "Mod/Core/Core.swift"});
  for (const char* name : {"Cart", "Home"}) {
    // From Mod/Features/Cart, three steps up lead through Features and Mod to the temporary
    // folder, and so to Shared. Cart and Home both name the same Theme.swift, and the expected
    // tree holds it once.
    writeProject(t, std::string("Mod/Features/") + name, name,
                 {{".", {std::string(name) + ".swift"}}, {"../../../Shared", {"Theme.swift"}}});
  }
  writeProject(t, "Mod/Core", "Core", {{".", {"Core.swift"}}});
  t.write("Mod/Mod.xcworkspace/contents.xcworkspacedata",
          workspaceText(fileRef("group:Features/Cart/Cart.xcodeproj") + fileRef("group:Features/Home/Home.xcodeproj") +
                        fileRef("group:Core/Core.xcodeproj")));
  return "Mod/Mod.xcworkspace";
}

// Nested groups and every location kind: a project in a group, a file in a nested group, a
// missing project, a file inside the package itself, one outside the workspace's folder, a
// developer: location, a system file and an unknown kind.
std::string everyLocation(const TempFolder& t) {
  // Extra.txt lies outside Big, so here too the expected tree has an extra level, with Big/ and
  // Elsewhere/ side by side in the gathered folder.
  writeFiles(
      t, {"Big/Tools/Gen/gen.c", "Big/Tools/Docs/Guide.md", "Elsewhere/Extra.txt", "Big/Big.xcworkspace/Notes.txt"});
  writeProject(t, "Big/Tools/Gen", "Gen", {{".", {"gen.c"}}});
  // A group's location is the base for the "group:" locations in it: container:Tools gives
  // Big/Tools, then group:Docs and group:Guide.md give Big/Tools/Docs/Guide.md. "self:" starts
  // from the package, giving Big/Big.xcworkspace/Notes.txt. The missing project causes two lines,
  // one for reading and one for copying. The developer: location, the system header and the
  // unknown kind are expected neither in the tree nor among the failures.
  t.write("Big/Big.xcworkspace/contents.xcworkspacedata",
          workspaceText(
              group("container:Tools", "Tools",
                    fileRef("group:Gen/Gen.xcodeproj") + group("group:Docs", "Docs", fileRef("group:Guide.md"))) +
              fileRef("container:Missing/Missing.xcodeproj") + fileRef("self:Notes.txt") +
              fileRef("absolute:" + t.path("Elsewhere/Extra.txt")) + fileRef("developer:Library/Xcode/Templates") +
              fileRef("absolute:/usr/include/stdio.h") + fileRef("weird:x")));
  // Opens the document inside the package. The other layouts open a folder or a package, so
  // between them the table covers these ways in.
  return "Big/Big.xcworkspace/contents.xcworkspacedata";
}

// A base configuration file that includes a file that includes another (which includes the
// first again: a cycle), an optional include that is not there and a required one that is not
// either; a conditional setting and a variable defined in the chain.
std::string xcconfigChain(const TempFolder& t) {
  // None of the two plists and the entitlements is in a group of the project. They are reached
  // through settings in the .xcconfig files below.
  writeFiles(
      t, {"Cfg/Plists/App/Info.plist", "Cfg/Plists/App/Info-macOS.plist", "Cfg/App.entitlements", "Cfg/App/main.c"});
  // PLIST_DIR comes from the included Base.xcconfig, so $(PLIST_DIR)/Info.plist becomes
  // Plists/App/Info.plist, taken from Cfg. The conditional setting doesn't replace the plain one:
  // both plists are expected in the tree.
  t.write("Cfg/xcconfigs/App.xcconfig",
          "#include \"Shared/Base.xcconfig\"\n"
          "INFOPLIST_FILE = $(PLIST_DIR)/Info.plist\n"
          "INFOPLIST_FILE[sdk=macosx*] = $(PLIST_DIR)/Info-macOS.plist\n");
  t.write("Cfg/xcconfigs/Shared/Base.xcconfig",
          "#include \"Warnings.xcconfig\"\n#include? \"Local.xcconfig\"\n#include \"Gone.xcconfig\"\n"
          "PLIST_DIR = Plists/App\n");
  // Leads back to App.xcconfig, which is still being read. The cycle is reported and that one
  // include skipped, but the rest of this file still counts: the setting on the next line is what
  // brings App.entitlements into the tree.
  t.write("Cfg/xcconfigs/Shared/Warnings.xcconfig",
          "#include \"../App.xcconfig\"\nCODE_SIGN_ENTITLEMENTS = $(SRCROOT)/App.entitlements\n");
  writeProject(t, "Cfg", "App", {{"App", {"main.c"}}}, [](XcodeProject& p) {
    // This file reference is put in no group, so the file is reached as a base configuration.
    // SOURCE_ROOT makes its path start at the project's folder, Cfg.
    const std::string base = p.file("xcconfigs/App.xcconfig", "SOURCE_ROOT", "text.xcconfig");
    // Debug and Release share one base file, so its chain belongs to two configurations, yet the
    // table expects each failing include once.
    p.setProjectConfigurationList(
        p.configurationList({p.configuration("Debug", {}, base), p.configuration("Release", {}, base)}));
  });
  return "Cfg/App.xcodeproj";
}

// A local package that names two others by path, one of them missing; the one there names
// the first back.
std::string localPackages(const TempFolder& t) {
  // The manifests are not written here, because their text has to hold real dependencies. They
  // therefore appear in the expected tree with that text and not with a path as their bytes.
  writeFiles(t, {"Pk/App/main.swift", "Pk/Packages/Feature/Sources/Feature/Feature.swift",
                 "Pk/Packages/Core/Sources/Core/Core.swift"});
  // The paths start at the package's own folder: from Pk/Packages/Feature, "../Core" is
  // Pk/Packages/Core. The project names Feature alone, so Core is gathered only if this manifest
  // is read.
  t.write("Pk/Packages/Feature/Package.swift",
          "let package = Package(name: \"Feature\", dependencies: [\n"
          "  .package(path: \"../Core\"),\n  .package(name: \"Gone\", path: \"../Gone\"),\n])\n");
  // Closes a loop from Feature to Core and back. The run has to finish, with each package once in
  // the tree and no failure reported for the loop.
  t.write("Pk/Packages/Core/Package.swift",
          "let package = Package(name: \"Core\", dependencies: [.package(path: \"../Feature\")])\n");
  writeProject(t, "Pk", "App", {{"App", {"main.swift"}}}, [](XcodeProject& p) { p.localPackage("Packages/Feature"); });
  return "Pk/App.xcodeproj";
}

// The name generator turns a row into a test such as
// Documents/GatherRun.ASecondRunFindsEverythingUnchanged/CocoaPods, so one case can be picked with
// a filter. A new row runs through both GatherRun tests and so has to hold for a repeated run as
// well.
INSTANTIATE_TEST_SUITE_P(
    Documents, GatherRun,
    testing::Values(
        RunCase{"CocoaPods",
                cocoaPods,
                "Shop/Shop",
                {"d App.xcodeproj/", "f App.xcodeproj/project.pbxproj", "d App.xcworkspace/",
                 "f App.xcworkspace/contents.xcworkspacedata", "d App/", "f App/Info.plist = Shop/App/Info.plist",
                 "f App/main.m = Shop/App/main.m", "d Pods/", "d Pods/AFNetworking/",
                 "f Pods/AFNetworking/AF.h = Shop/Pods/AFNetworking/AF.h",
                 "f Pods/AFNetworking/AF.m = Shop/Pods/AFNetworking/AF.m", "d Pods/Pods.xcodeproj/",
                 "f Pods/Pods.xcodeproj/project.pbxproj", "f Podfile = Shop/Podfile"},
                {}},
        RunCase{"ModularWithAFolderAbove",
                modular,
                "Mod/Mod",
                {"d Mod/", "d Mod/Core/", "f Mod/Core/Core.swift = Mod/Core/Core.swift", "d Mod/Core/Core.xcodeproj/",
                 "f Mod/Core/Core.xcodeproj/project.pbxproj", "d Mod/Features/", "d Mod/Features/Cart/",
                 "f Mod/Features/Cart/Cart.swift = Mod/Features/Cart/Cart.swift", "d Mod/Features/Cart/Cart.xcodeproj/",
                 "f Mod/Features/Cart/Cart.xcodeproj/project.pbxproj", "d Mod/Features/Home/",
                 "f Mod/Features/Home/Home.swift = Mod/Features/Home/Home.swift", "d Mod/Features/Home/Home.xcodeproj/",
                 "f Mod/Features/Home/Home.xcodeproj/project.pbxproj", "d Mod/Mod.xcworkspace/",
                 "f Mod/Mod.xcworkspace/contents.xcworkspacedata", "d Shared/",
                 "f Shared/Theme.swift = Shared/Theme.swift"},
                {}},
        RunCase{"EveryLocationKind",
                everyLocation,
                "Big/Big",
                {"d Big/", "d Big/Big.xcworkspace/", "f Big/Big.xcworkspace/Notes.txt = Big/Big.xcworkspace/Notes.txt",
                 "f Big/Big.xcworkspace/contents.xcworkspacedata", "d Big/Tools/", "d Big/Tools/Docs/",
                 "f Big/Tools/Docs/Guide.md = Big/Tools/Docs/Guide.md", "d Big/Tools/Gen/",
                 "d Big/Tools/Gen/Gen.xcodeproj/", "f Big/Tools/Gen/Gen.xcodeproj/project.pbxproj",
                 "f Big/Tools/Gen/gen.c = Big/Tools/Gen/gen.c", "d Elsewhere/",
                 "f Elsewhere/Extra.txt = Elsewhere/Extra.txt"},
                {"Couldn't read sub-project: ROOT/Big/Missing/Missing.xcodeproj/project.pbxproj",
                 "Couldn't Copy: ROOT/Big/Missing/Missing.xcodeproj"}},
        RunCase{
            "XcconfigChain",
            xcconfigChain,
            "Cfg/Cfg",
            {"f App.entitlements = Cfg/App.entitlements", "d App.xcodeproj/", "f App.xcodeproj/project.pbxproj",
             "d App/", "f App/main.c = Cfg/App/main.c", "d Plists/", "d Plists/App/",
             "f Plists/App/Info-macOS.plist = Cfg/Plists/App/Info-macOS.plist",
             "f Plists/App/Info.plist = Cfg/Plists/App/Info.plist", "d xcconfigs/", "d xcconfigs/Shared/",
             "f xcconfigs/Shared/Base.xcconfig = #include \"Warnings.xcconfig\"\n#include? \"Local.xcconfig\"\n"
             "#include \"Gone.xcconfig\"\nPLIST_DIR = Plists/App\n",
             "f xcconfigs/Shared/Warnings.xcconfig = #include \"../App.xcconfig\"\n"
             "CODE_SIGN_ENTITLEMENTS = $(SRCROOT)/App.entitlements\n",
             "f xcconfigs/App.xcconfig = #include \"Shared/Base.xcconfig\"\n"
             "INFOPLIST_FILE = $(PLIST_DIR)/Info.plist\nINFOPLIST_FILE[sdk=macosx*] = $(PLIST_DIR)/Info-macOS.plist\n"},
            {"Couldn't follow #include: ROOT/Cfg/xcconfigs/App.xcconfig (includes a file that is already being "
             "read; included by ROOT/Cfg/xcconfigs/Shared/Warnings.xcconfig, line 1)",
             "Couldn't read #include: ROOT/Cfg/xcconfigs/Shared/Gone.xcconfig (No such file or directory; included "
             "by ROOT/Cfg/xcconfigs/Shared/Base.xcconfig, line 3)"}},
        RunCase{
            "LocalPackagesByPath",
            localPackages,
            "Pk/Pk",
            {"d App.xcodeproj/", "f App.xcodeproj/project.pbxproj", "d App/", "f App/main.swift = Pk/App/main.swift",
             "d Packages/", "d Packages/Core/",
             "f Packages/Core/Package.swift = let package = Package(name: \"Core\", dependencies: "
             "[.package(path: \"../Feature\")])\n",
             "d Packages/Core/Sources/", "d Packages/Core/Sources/Core/",
             "f Packages/Core/Sources/Core/Core.swift = Pk/Packages/Core/Sources/Core/Core.swift",
             "d Packages/Feature/",
             "f Packages/Feature/Package.swift = let package = Package(name: \"Feature\", dependencies: [\n"
             "  .package(path: \"../Core\"),\n  .package(name: \"Gone\", path: \"../Gone\"),\n])\n",
             "d Packages/Feature/Sources/", "d Packages/Feature/Sources/Feature/",
             "f Packages/Feature/Sources/Feature/Feature.swift = Pk/Packages/Feature/Sources/Feature/Feature.swift"},
            {"Couldn't find local package: ROOT/Pk/Packages/Gone (named by ROOT/Pk/Packages/Feature/Package.swift)"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The same runs again over the gathered folder they made: nothing changes, and the same
// entries fail.
TEST_P(GatherRun, ASecondRunFindsEverythingUnchanged) {
  const RunCase& c = GetParam();
  TempFolder t;
  const std::string opened = c.layOut(t);
  // Declared outside the block below, so it stays in place for both runs.
  testsupport::QuietLog quiet;
  {
    // The first delegate is destroyed before the second run, so whatever the second finds
    // unchanged it has to learn from the disk. The first run's result is not examined, since the
    // test above checks it for the same rows.
    ZQBindleAppDelegate first;
    first.openFileRun(t.path(opened), RunOptions{});
  }
  // With times included, a file written again with the same bytes would count as a change too,
  // which a comparison of contents alone would miss.
  const auto before = testsupport::snapshot(t.path(), testsupport::SnapshotTimes::Included);

  testsupport::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  // The same path is opened although the gathered folder now exists. In the CocoaPods case it even
  // lies inside the opened folder, Shop/Shop in Shop, and must not affect what is opened there.
  const RunResult result = delegate.openFileRun(t.path(opened), RunOptions{});
  ASSERT_TRUE(result.gather);
  EXPECT_EQ(result.gather->summary.copied, 0u) << log.text();
  EXPECT_EQ(couldntLines(log.text(), t.path()), c.couldnt);
  EXPECT_EQ(testsupport::changes(before, testsupport::snapshot(t.path(), testsupport::SnapshotTimes::Included)),
            Lines{});
}

// A row sets either openedPath or failure and leaves the other null. The test doesn't check a null
// openedPath, and a null failure means that the run has to open something.
struct OpenCase {
  const char* name;
  // Each item is a "f path" with its bytes or a "d path" with an empty string, handed to
  // testsupport::layOut. An empty list leaves the temporary folder empty, as MissingWorkspace
  // needs.
  std::vector<testsupport::TreeItem> tree;
  const char* opened;
  // What the run opened (relative), or, when it failed, its one-line message with the
  // temporary folder written as ROOT.
  const char* openedPath;
  const char* failure;
  // Has a default, so the rows that open successfully can leave it out.
  std::optional<OpenFailure::Kind> kind = std::nullopt;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class WorkspaceOpen : public testing::TestWithParam<OpenCase> {};

constexpr const char* kEmptyWorkspace = "<?xml version=\"1.0\"?>\n<Workspace version=\"1.0\"></Workspace>\n";
// A root object R whose main group M has no children. It is enough to open, and it keeps the
// folder cases about which package is chosen and not about what it holds.
constexpr const char* kEmptyProject =
    "{ archiveVersion = 1; objects = { R = {isa = PBXProject; mainGroup = M; }; M = {isa = PBXGroup; children = (); "
    "}; }; rootObject = R; }";

TEST_P(WorkspaceOpen, OpensTheRightPackageOrSaysWhyNot) {
  const OpenCase& c = GetParam();
  TempFolder t;
  testsupport::layOut(t.path(), c.tree);
  const auto before = testsupport::snapshot(t.path());
  testsupport::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  testsupport::QuietLog quiet;
  // Only lists, so the comparison at the end can demand that nothing at all changed, for the cases
  // that open as well as for those that fail.
  const RunResult result = delegate.openFileRun(t.path(c.opened), RunOptions{.listOnly = true});

  if (c.failure) {
    ASSERT_TRUE(result.openFailure);
    std::string message = result.openFailure->message;
    // The messages hold full paths, which differ with each temporary folder. Writing them as ROOT
    // lets the table give the whole text.
    for (std::size_t at = message.find(t.path()); at != std::string::npos; at = message.find(t.path())) {
      message.replace(at, t.path().size(), "ROOT");
    }
    EXPECT_EQ(message, c.failure);
    if (c.kind) EXPECT_EQ(result.openFailure->kind, *c.kind);
    // A document that can't be opened counts as one "Couldn't" line, the same count that a
    // gathering run keeps for its entries.
    EXPECT_EQ(result.couldntLines, 1u);
    EXPECT_TRUE(log.text().starts_with("\nCouldn't Open Project: ")) << log.text();
  } else {
    // As above, the message is evaluated only when this fails, and then openFailure is set.
    EXPECT_FALSE(result.openFailure) << result.openFailure->message;
  }
  if (c.openedPath) EXPECT_EQ(result.openedPath, t.path(c.openedPath));
  EXPECT_EQ(testsupport::changes(before, testsupport::snapshot(t.path())), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Workspaces, WorkspaceOpen,
    testing::Values(
        OpenCase{"MalformedXmlNamesLineAndColumn",
                 {{"f B.xcworkspace/contents.xcworkspacedata",
                   "<?xml version=\"1.0\"?>\n<Workspace version=\"1.0\">\n  <FileRef "
                   "location=\"group:x\">\n</Workspace>\n"}},
                 "B.xcworkspace",
                 nullptr,
                 "ROOT/B.xcworkspace/contents.xcworkspacedata: line 4, column 3: mismatched tag",
                 OpenFailure::Kind::NotAWorkspace},
        OpenCase{"EntitiesAreRefused",
                 {{"f E.xcworkspace/contents.xcworkspacedata",
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE w [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>\n"
                   "<Workspace version=\"1.0\"><FileRef location=\"group:&b;\"/></Workspace>\n"}},
                 "E.xcworkspace/contents.xcworkspacedata",
                 nullptr,
                 "ROOT/E.xcworkspace/contents.xcworkspacedata: line 2, column 13: a document type declaration is "
                 "refused",
                 OpenFailure::Kind::NotAWorkspace},
        OpenCase{"WorkspaceWithoutItsDocument",
                 {{"d E.xcworkspace", ""}},
                 "E.xcworkspace",
                 nullptr,
                 "ROOT/E.xcworkspace: a workspace without contents.xcworkspacedata",
                 OpenFailure::Kind::NoProjectFile},
        OpenCase{"MissingWorkspace",
                 {},
                 "Gone.xcworkspace",
                 nullptr,
                 "ROOT/Gone.xcworkspace: not found",
                 OpenFailure::Kind::NotFound},
        // The usual CocoaPods layout: the workspace wins over the project beside it.
        OpenCase{"FolderWithAProjectAndItsWorkspace",
                 {{"f App/App.xcworkspace/contents.xcworkspacedata", kEmptyWorkspace},
                  {"f App/App.xcodeproj/project.pbxproj", kEmptyProject}},
                 "App",
                 "App/App.xcworkspace",
                 nullptr},
        // Two workspaces choose nothing; the one project then opens.
        OpenCase{"TwoWorkspacesAndOneProject",
                 {{"f App/A.xcworkspace/contents.xcworkspacedata", kEmptyWorkspace},
                  {"f App/B.xcworkspace/contents.xcworkspacedata", kEmptyWorkspace},
                  {"f App/App.xcodeproj/project.pbxproj", kEmptyProject}},
                 "App",
                 "App/App.xcodeproj",
                 nullptr},
        OpenCase{"SeveralOfBothAreListed",
                 {{"f App/A.xcworkspace/contents.xcworkspacedata", kEmptyWorkspace},
                  {"f App/B.xcworkspace/contents.xcworkspacedata", kEmptyWorkspace},
                  {"f App/A.xcodeproj/project.pbxproj", kEmptyProject},
                  {"f App/B.xcodeproj/project.pbxproj", kEmptyProject}},
                 "App",
                 nullptr,
                 "ROOT/App: is a folder with 2 workspaces and 2 project packages; open one of them: A.xcworkspace, "
                 "B.xcworkspace, A.xcodeproj, B.xcodeproj",
                 OpenFailure::Kind::NoProjectFile}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// The log names each project in workspace order with its entries below it, groups indent
// what they hold, and the browser shows the workspace with each project's archive below it.
TEST(WorkspaceListing, NamesEachProjectAndShowsThemInTheBrowser) {
  TempFolder t;
  cocoaPods(t);
  // Replaces the workspace document that cocoaPods wrote and keeps its projects and files. The
  // group's location is Pods, so Pods.xcodeproj in it means Shop/Pods/Pods.xcodeproj.
  t.write(
      "Shop/App.xcworkspace/contents.xcworkspacedata",
      workspaceText(fileRef("group:App.xcodeproj") +
                    group("container:Pods", "Pods", fileRef("group:Pods.xcodeproj") + fileRef("group:Missing.txt")) +
                    fileRef("developer:Platforms/iPhoneOS.platform")));
  testsupport::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  testsupport::QuietLog quiet;
  const RunResult result = delegate.openFileRun(t.path("Shop/App.xcworkspace"), RunOptions{.listOnly = true});
  ASSERT_FALSE(result.openFailure);
  const std::string root = t.path("Shop");
  // Each entry starts with a line break, so the text has none at its end. A project inside the
  // group Pods is one tab deeper than App.xcodeproj, and its own groups and files move in with it.
  // Missing.txt is listed like any other file, because listing reports no failure for it.
  EXPECT_EQ(log.text(), "\n" + root + "/App.xcodeproj\n\tApp\n\t\t" + root + "/App/main.m" +
                            "\n\tFiles named by build settings:\n\t\t" + root + "/App/Info.plist" + "\nPods\n\t" +
                            root + "/Pods/Pods.xcodeproj\n\t\tAFNetworking\n\t\t\t" + root +
                            "/Pods/AFNetworking/AF.m\n\t\t\t" + root + "/Pods/AFNetworking/AF.h\n\t" + root +
                            "/Pods/Missing.txt\ndeveloper:Platforms/iPhoneOS.platform");
  // The last entry is the workspace's last reference. It stays in the listing with a reason
  // attached, where it could have been dropped.
  EXPECT_EQ(result.listing.entries.back().excludedReason, "a developer: location");
  EXPECT_EQ(result.listing.projectFolders.front(), root);

  // A null item stands for the root of the browser, which here has the workspace as its one child.
  ASSERT_EQ(delegate.outlineViewNumberOfChildrenOfItem(nullptr), 1);
  const std::shared_ptr<BrowserItem> top = delegate.outlineViewChildOfItem(0, nullptr);
  EXPECT_EQ(delegate.outlineViewObjectValueForItem(top.get()), "XCWorkspace { name = App.xcworkspace }");
  // Just the two projects count. Missing.txt and the developer: entry have no row, and the group
  // Pods adds no level, so its project is a direct child of the workspace.
  ASSERT_EQ(delegate.outlineViewNumberOfChildrenOfItem(top.get()), 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    const std::shared_ptr<BrowserItem> project = delegate.outlineViewChildOfItem(i, top.get());
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->className(), "PBXArchive");
    EXPECT_EQ(static_cast<const PBXArchive&>(*project).projectPath(),
              i == 0 ? root + "/App.xcodeproj" : root + "/Pods/Pods.xcodeproj");
  }
  // With a workspace open, pbxArchive is the first project's archive, the same object that the
  // browser returns and not a copy.
  EXPECT_EQ(delegate.pbxArchive, delegate.outlineViewChildOfItem(0, top.get()));

  // A project opened after it is shown as before: its archive at the root.
  const RunResult project = delegate.openFileRun(t.path("Shop/App.xcodeproj"), RunOptions{.listOnly = true});
  ASSERT_FALSE(project.openFailure);
  // The same delegate is used again, so opening a project has to clear the workspace. Otherwise
  // the root of the browser would still show the workspace and not the project's archive.
  EXPECT_EQ(delegate.workspace, nullptr);
  EXPECT_EQ(delegate.outlineViewChildOfItem(0, nullptr), delegate.pbxArchive);
}

}  // namespace

namespace {

// bindle-cli on a workspace: --tree shows the workspace with each project below it and
// writes nothing; a refused document is one line naming the file, line and column, and fails.
TEST(WorkspaceCli, TreeRowsAndARefusedDocument) {
  TempFolder t;
  cocoaPods(t);
  t.write("Bad/B.xcworkspace/contents.xcworkspacedata",
          "<?xml version=\"1.0\"?>\n<Workspace>\n<FileRef>\n</Workspace>\n");
  const auto before = testsupport::snapshot(t.path());

  const clitest::Result tree = clitest::runCli({"--tree", t.path("Shop")});
  EXPECT_EQ(tree.status, 0) << tree.err;
  // The note about which package was picked goes to standard error, which leaves nothing but the
  // tree's rows on standard output.
  EXPECT_EQ(tree.err, "bindle-cli: " + t.path("Shop") + ": opening App.xcworkspace, the workspace in this folder\n");
  Lines tops;
  std::istringstream rows(tree.out);
  for (std::string row; std::getline(rows, row);) {
    // Each level is indented by two spaces, so dropping rows that start with four keeps the
    // workspace and its direct children, whatever the projects hold.
    if (!row.starts_with("    ")) tops.push_back(row);
  }
  EXPECT_EQ(tops, (Lines{"XCWorkspace { name = App.xcworkspace }", "  PBXArchive { archiveVersion = 1 }",
                         "  PBXArchive { archiveVersion = 1 }"}));

  // The report's run names the folder of every project the workspace holds.
  const clitest::Result report = clitest::runCli({"-n", "--report", "-", t.path("Shop/App.xcworkspace")});
  // The searched text runs from the opening bracket to the closing one, so it matches only if the
  // list holds exactly these two folders, in workspace order. The "-" after --report sends the
  // report to standard output.
  EXPECT_NE(report.out.find("\"projectFolders\": [\n        \"" + t.path("Shop") + "\",\n        \"" +
                            t.path("Shop/Pods") + "\"\n      ]"),
            std::string::npos)
      << report.out.substr(report.out.find("projectFolders"), 300);

  // Run without -n or --tree, so a document that opened would be gathered. The failure is split
  // between the streams: the log's line with the path on standard output, and the position and
  // reason on standard error.
  const clitest::Result bad = clitest::runCli({t.path("Bad/B.xcworkspace")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "\nCouldn't Open Project: " + t.path("Bad/B.xcworkspace/contents.xcworkspacedata"));
  EXPECT_EQ(bad.err, "bindle-cli: " + t.path("Bad/B.xcworkspace/contents.xcworkspacedata") +
                         ": line 4, column 3: mismatched tag\n");
  // Covers all three runs at once: the tree, the report and the refused document must each leave
  // the disk as it was.
  EXPECT_EQ(testsupport::changes(before, testsupport::snapshot(t.path())), Lines{});
}

}  // namespace
