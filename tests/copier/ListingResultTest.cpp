// What a listing hands the copy: every listed entry in list order with its partial path, its
// full path, where it came from and, when it is not collected, why; the "Couldn't" lines the
// listing wrote; the project folders it walked. Projects are written as current Xcode writes
// them (tests/support/XcodeProject.h) into scratch trees, or listed at made-up folders where
// the listing never needs the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "copier/Copier.h"
#include "copier/CopierFixture.h"
#include "copier/Gather.h"
#include "copier/LexicalPath.h"
#include "model/PBXArchive.h"
#include "paths/ZQPartialPaths.h"
#include "plist/PropertyList.h"
#include "support/RecordingLog.h"
#include "support/XcodeProject.h"

namespace {

using Lines = std::vector<std::string>;
using testsupport::XcodeProject;

using testsupport::StringLog;

std::shared_ptr<PBXArchive> openProject(const std::string& projectFile, const std::string& package) {
  return PBXArchive::initWithDictionary(plist::dictionaryWithContentsOfFile(projectFile), package);
}

struct Listed {
  std::string log;
  copier::ListingResult result;
};

// Lists the project of `archive` as the delegate does: against its own folder, sub-projects
// read from disk.
Listed list(const PBXArchive& archive) {
  testsupport::QuietLog quiet;
  Listed listed;
  StringLog log;
  listed.result = copier::listProject({archive, log, &openProject}, archive.projectFolderPath());
  listed.log = log.text();
  return listed;
}

Listed listPackage(const std::string& package) {
  testsupport::QuietLog quiet;
  return list(*openProject(package + "/project.pbxproj", package));
}

Listed listText(const std::string& text, const std::string& package) {
  testsupport::QuietLog quiet;
  return list(*PBXArchive::initWithDictionary(plist::propertyListFromString(text), package));
}

std::string replaced(std::string text, const std::string& from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

const char* originName(copier::EntryOrigin origin) {
  switch (origin) {
    case copier::EntryOrigin::GroupTree:
      return "tree";
    case copier::EntryOrigin::BuildSettings:
      return "settings";
    case copier::EntryOrigin::SubProject:
      return "sub";
    case copier::EntryOrigin::LocalPackage:
      return "package";
    case copier::EntryOrigin::Workspace:
      return "workspace";
    case copier::EntryOrigin::ProjectPackage:
      return "project";
  }
  return "?";
}

// One line per entry, `root` written "$W": "+ partial <origin detail>" for a collected entry,
// "- partial <origin detail> reason" for one that is only listed.
Lines entryLines(const copier::ListingResult& result, const std::string& root = "") {
  Lines lines;
  for (const copier::NeededEntry& entry : result.entries) {
    std::string line = (entry.collect ? "+ " : "- ") + entry.partialPath + " <" + originName(entry.origin);
    if (!entry.originDetail.empty()) line += " " + entry.originDetail;
    line += ">";
    if (!entry.collect) line += " " + entry.excludedReason;
    lines.push_back(replaced(line, root, "$W"));
  }
  return lines;
}

// A main project and two sub-projects that share a file and a third sub-project, which names
// a sub-project that is not there: the third is walked once, a nested "Couldn't" line counts,
// and every entry carries the project that named it.
TEST(ListingResult, SubProjectsThatShareFilesAndAThirdSubProject) {
  testsupport::TempFolder scratch;
  const std::string w = scratch.path();
  {
    XcodeProject app("App");
    const std::string sources = app.group({}, "Sources", {app.file("main.c"), app.file("AppDelegate.h")});
    const std::string deps = app.group(
        "Dependencies", {}, {app.subProject("../LibA/LibA.xcodeproj"), app.subProject("../LibB/LibB.xcodeproj")});
    const std::string frameworks = app.group(
        "Frameworks", {}, {app.file("System/Library/Frameworks/Cocoa.framework", "SDKROOT", "wrapper.framework")});
    const std::string products =
        app.group("Products", {}, {app.file("App.app", "BUILT_PRODUCTS_DIR", "wrapper.application")});
    app.setMainGroupChildren({sources, app.file("../Shared/common.c"), deps, frameworks, products});
    app.target("App", {{"INFOPLIST_FILE", "Sources/Info.plist"}, {"PRODUCT_NAME", "$(TARGET_NAME)"}});
    app.writeInto(w + "/App");
  }
  for (const std::string name : {"LibA", "LibB"}) {
    XcodeProject lib(name);
    lib.setMainGroupChildren({lib.file(name == "LibA" ? "a.c" : "b.c"), lib.file("../Shared/common.c"),
                              lib.subProject("../Core/Core.xcodeproj")});
    if (name == "LibA") lib.target(name, {{"INFOPLIST_FILE", "$(SRCROOT)/LibA-Info.plist"}});
    lib.writeInto(w + "/" + name);
  }
  {
    XcodeProject core("Core");
    core.setMainGroupChildren({core.file("core.c"), core.subProject("../Gone/Gone.xcodeproj")});
    core.writeInto(w + "/Core");
  }
  scratch.write("Shared/common.c", "int common;\n");

  const Listed listed = listPackage(w + "/App/App.xcodeproj");

  EXPECT_EQ(replaced(listed.log, w, "$W"),
            "\nSources"
            "\n\t$W/App/Sources/main.c"
            "\n\t$W/App/Sources/AppDelegate.h"
            "\n$W/Shared/common.c"
            "\nDependencies"
            "\n\t$W/LibA/LibA.xcodeproj"
            "\n\t\t$W/LibA/a.c"
            "\n\t\t$W/Shared/common.c"
            "\n\t\t$W/Core/Core.xcodeproj"
            "\n\t\t\t$W/Core/core.c"
            "\n\t\t\t$W/Gone/Gone.xcodeproj"
            "\n\t\t\t\tCouldn't read sub-project: $W/Gone/Gone.xcodeproj/project.pbxproj"
            "\n\t\tFiles named by build settings:"
            "\n\t\t\t$W/LibA/LibA-Info.plist"
            "\n\t$W/LibB/LibB.xcodeproj"
            "\n\t\t$W/LibB/b.c"
            "\n\t\t$W/Shared/common.c"
            "\n\t\t$W/Core/Core.xcodeproj"
            "\nFrameworks"
            "\n\t$(SDKROOT)/System/Library/Frameworks/Cocoa.framework"
            "\nProducts"
            "\n\t$W/App/build/App.app"
            "\nFiles named by build settings:"
            "\n\t$W/App/Sources/Info.plist");
  const std::string libA = "$W/LibA/LibA.xcodeproj/project.pbxproj";
  const std::string libB = "$W/LibB/LibB.xcodeproj/project.pbxproj";
  const std::string core = "$W/Core/Core.xcodeproj/project.pbxproj";
  EXPECT_EQ(
      entryLines(listed.result, w),
      (Lines{"+ Sources/main.c <tree>", "+ Sources/AppDelegate.h <tree>", "+ ../Shared/common.c <tree>",
             "+ ../LibA/LibA.xcodeproj <tree>", "+ ../LibA/a.c <sub " + libA + ">",
             "+ ../Shared/common.c <sub " + libA + ">", "+ ../Core/Core.xcodeproj <sub " + libA + ">",
             "+ ../Core/core.c <sub " + core + ">", "+ ../Gone/Gone.xcodeproj <sub " + core + ">",
             "+ ../LibA/LibA-Info.plist <settings INFOPLIST_FILE>", "+ ../LibB/LibB.xcodeproj <tree>",
             "+ ../LibB/b.c <sub " + libB + ">", "+ ../Shared/common.c <sub " + libB + ">",
             "+ ../Core/Core.xcodeproj <sub " + libB + ">",
             "- $(SDKROOT)/System/Library/Frameworks/Cocoa.framework <tree> in "
             "the source tree $(SDKROOT)",
             "- build/App.app <tree> below a \"Products\" group", "+ Sources/Info.plist <settings INFOPLIST_FILE>"}));
  EXPECT_EQ(listed.result.entries.at(2).source, w + "/Shared/common.c");
  EXPECT_EQ(listed.result.failures, 1u);
  EXPECT_EQ(listed.result.projectFolders, (Lines{w + "/App", w + "/LibA", w + "/Core", w + "/LibB"}));

  // The delegate's named operation is this same listing.
  testsupport::QuietLog quiet;
  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.pbxArchive = openProject(w + "/App/App.xcodeproj/project.pbxproj", w + "/App/App.xcodeproj");
  delegate.printFilePathsInProject(w + "/App");
  EXPECT_EQ(log.text(), listed.log);
  EXPECT_EQ(*delegate.neededFiles, listed.result.neededFiles());
}

// What lies in the system, in a named source tree, below "Frameworks" or "Products", or more
// "../" steps up than the project folder has levels is listed and not collected; everything
// else keeps the partial path it would have without those entries.
TEST(ListingResult, EntriesThatAreListedButNotCollected) {
  XcodeProject project("App");
  const Lines kept{"/usrlocal/x.c", "/Applications/Tools/Helper.app", "/Users/me/Library/Keys/dev.pem",
                   "../Shared/u.c"};
  const Lines system{"/System/Library/Frameworks/Cocoa.framework",
                     "/usr/lib/libz.1.dylib",
                     "/usr",
                     "/Applications/Xcode.app",
                     "/Applications/Xcode-beta.app/Contents/Developer/Library/Frameworks/XCTest.framework",
                     "/etc/hosts",
                     "/dev/null",
                     "/proc/self/status",
                     "/sys/kernel/notes",
                     "/Developer/Examples/Sketch",
                     "/Library/Fonts/Menlo.ttc"};
  std::vector<std::string> children;
  for (const std::string& path : kept)
    children.push_back(project.file(path, path[0] == '/' ? "<absolute>" : "<group>"));
  for (const std::string& path : system) children.push_back(project.file(path, "<absolute>"));
  const std::vector<std::string> withoutClimb = children;
  children.push_back(project.file("../../../../../../../vendor/x.c", "<absolute>"));
  children.push_back(project.file("usr/lib/libc++.tbd", "SDKROOT"));
  children.push_back(project.group(
      "Frameworks", {}, {project.file("Vendor.framework"), project.group("Products", {}, {project.file("inner.a")})}));
  children.push_back(project.file("after.c"));
  project.setMainGroupChildren(children);
  const Listed listed = listText(project.text(), "/Users/me/Work/App/App.xcodeproj");

  Lines expected{"+ ../../../../usrlocal/x.c <tree>", "+ ../../../../Applications/Tools/Helper.app <tree>",
                 "+ ../../Library/Keys/dev.pem <tree>", "+ ../Shared/u.c <tree>"};
  for (const std::string& path : system) expected.push_back("- ../../../.." + path + " <tree> in the system");
  expected.push_back(
      "- ../../../../../../../vendor/x.c <tree> more \"../\" steps than the project folder has levels: not "
      "collectable");
  expected.push_back("- $(SDKROOT)/usr/lib/libc++.tbd <tree> in the source tree $(SDKROOT)");
  expected.push_back("- Vendor.framework <tree> below a \"Frameworks\" group");
  expected.push_back("- inner.a <tree> below a \"Frameworks\" group");
  expected.push_back("+ after.c <tree>");
  EXPECT_EQ(entryLines(listed.result), expected);
  EXPECT_EQ(listed.result.entries.at(kept.size() + system.size()).source, "/vendor/x.c");
  EXPECT_EQ(listed.result.failures, 0u);

  // The entry that climbs too far changes nobody else's partial path, nor how far the
  // collected entries climb.
  project.setMainGroupChildren(withoutClimb);
  const Listed without = listText(project.text(), "/Users/me/Work/App/App.xcodeproj");
  const Lines needed = listed.result.neededFiles();
  EXPECT_EQ(Lines(needed.begin(), needed.end() - 1), without.result.neededFiles());
  EXPECT_EQ(ZQPathCombiningExtensions::maxUpwardsDepth(needed), 4);

  // A project kept in a system folder is the user's own: that folder is not the system for it.
  XcodeProject local("Tool");
  local.setMainGroupChildren({local.file("main.c"), local.file("../Shared/s.c"),
                              local.file("/usr/include/stdio.h", "<absolute>"),
                              local.file("/etc/tool.conf", "<absolute>")});
  EXPECT_EQ(entryLines(listText(local.text(), "/usr/local/src/Tool/Tool.xcodeproj").result),
            (Lines{"+ main.c <tree>", "+ ../Shared/s.c <tree>", "+ ../../../include/stdio.h <tree>",
                   "- ../../../../etc/tool.conf <tree> in the system"}));
}

// Files named by build settings, for a project at /p/App whose main group holds
// Sources/main.c and, when asked, App/Info.plist and Config/Shared.xcconfig.
struct SettingsCase {
  const char* name;
  void (*build)(XcodeProject& project, std::vector<std::string>& tree);
  // What the listing appends after the group tree's lines.
  const char* tail;
  Lines entries;  // after Sources/main.c
};

// A failing case is named, not dumped as bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class BuildSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(BuildSettingsTest, AreListedAfterTheTreeAndCollectedOnce) {
  const SettingsCase& c = GetParam();
  XcodeProject project("App");
  std::vector<std::string> tree{project.group({}, "Sources", {project.file("main.c")})};
  c.build(project, tree);
  project.setMainGroupChildren(tree);
  const Listed listed = listText(project.text(), "/p/App/App.xcodeproj");

  const std::string head = "\nSources\n\t/p/App/Sources/main.c";
  ASSERT_TRUE(listed.log.starts_with(head)) << listed.log;
  std::string tail = listed.log.substr(head.size());
  // The lines of the tree's own Info.plist and configuration file, when the case has them.
  for (const char* line : {"\n/p/App/App/Info.plist", "\n/p/App/Config/Shared.xcconfig"}) {
    if (tail.starts_with(line)) tail = tail.substr(std::string_view(line).size());
  }
  EXPECT_EQ(tail, c.tail);
  const Lines all = entryLines(listed.result);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(Lines(all.begin() + 1, all.end()), c.entries);
  EXPECT_EQ(listed.result.failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Listing, BuildSettingsTest,
    ::testing::Values(
        SettingsCase{"InfoPlistOutsideEveryGroup",
                     [](XcodeProject& p, std::vector<std::string>&) {
                       p.target("App", {{"INFOPLIST_FILE", "App/Info.plist"}, {"PRODUCT_NAME", "$(TARGET_NAME)"}});
                     },
                     "\nFiles named by build settings:\n\t/p/App/App/Info.plist",
                     {"+ App/Info.plist <settings INFOPLIST_FILE>"}},
        // Debug says $(SRCROOT)/, Release ${PROJECT_DIR}/: one file, listed once.
        SettingsCase{
            "ProjectFolderVariablesInBothForms",
            [](XcodeProject& p, std::vector<std::string>&) {
              const std::string debug =
                  p.configuration("Debug", {{"CODE_SIGN_ENTITLEMENTS", "$(SOURCE_ROOT)/App/App.entitlements"},
                                            {"INFOPLIST_FILE", "$(SRCROOT)/App/Info.plist"}});
              const std::string release =
                  p.configuration("Release", {{"CODE_SIGN_ENTITLEMENTS", "$(SOURCE_ROOT)/App/App.entitlements"},
                                              {"INFOPLIST_FILE", "${PROJECT_DIR}/App/Info.plist"}});
              p.setProjectConfigurationList(p.configurationList({debug, release}));
            },
            "\nFiles named by build settings:\n\t/p/App/App/Info.plist\n\t/p/App/App/App.entitlements",
            {"+ App/Info.plist <settings INFOPLIST_FILE>", "+ App/App.entitlements <settings CODE_SIGN_ENTITLEMENTS>"}},
        // A test bundle's files by its target's name; a variable with a modifier, another
        // that names the SDK, and one in the middle of the path are left as they are.
        SettingsCase{"TargetAndProductNamesAndVariablesLeft",
                     [](XcodeProject& p, std::vector<std::string>&) {
                       p.target("AppTests", {{"INFOPLIST_FILE", "$(TARGET_NAME)/Info.plist"},
                                             {"GCC_PREFIX_HEADER", "${PRODUCT_NAME}/Prefix.pch"},
                                             {"MODULEMAP_FILE", "$(PRODUCT_NAME:c99extidentifier).modulemap"},
                                             {"ORDER_FILE", "$(SDKROOT)/usr/share/order.txt"},
                                             {"EXPORTED_SYMBOLS_FILE", "Exports/$(PLATFORM_NAME)/symbols.txt"},
                                             {"PRODUCT_NAME", "$(TARGET_NAME)Bundle"}});
                     },
                     "\nFiles named by build settings:"
                     "\n\t/p/App/AppTests/Info.plist"
                     "\n\t/p/App/AppTestsBundle/Prefix.pch"
                     "\n\t$(PRODUCT_NAME:c99extidentifier).modulemap"
                     "\n\t/p/App/Exports/$(PLATFORM_NAME)/symbols.txt"
                     "\n\t$(SDKROOT)/usr/share/order.txt",
                     {"+ AppTests/Info.plist <settings INFOPLIST_FILE>",
                      "+ AppTestsBundle/Prefix.pch <settings GCC_PREFIX_HEADER>",
                      "- $(PRODUCT_NAME:c99extidentifier).modulemap <settings MODULEMAP_FILE> unexpanded "
                      "build setting variable $(PRODUCT_NAME:c99extidentifier)",
                      "- /p/App/Exports/$(PLATFORM_NAME)/symbols.txt <settings EXPORTED_SYMBOLS_FILE> unexpanded "
                      "build setting variable $(PLATFORM_NAME)",
                      "- $(SDKROOT)/usr/share/order.txt <settings ORDER_FILE> unexpanded build setting variable "
                      "$(SDKROOT)"}},
        // The project's own configurations know no target: $(TARGET_NAME) stays.
        SettingsCase{"ProjectConfigurationsKnowNoTarget",
                     [](XcodeProject& p, std::vector<std::string>&) {
                       p.setProjectConfigurationList(p.configurationList(
                           {p.configuration("Debug", {{"SWIFT_OBJC_BRIDGING_HEADER", "$(TARGET_NAME)/Bridging.h"},
                                                      {"EXPORTED_SYMBOLS_FILE", ""},
                                                      {"OTHER_CFLAGS", "-DDEBUG"}})}));
                     },
                     "\nFiles named by build settings:\n\t$(TARGET_NAME)/Bridging.h",
                     {"- $(TARGET_NAME)/Bridging.h <settings SWIFT_OBJC_BRIDGING_HEADER> unexpanded build "
                      "setting variable $(TARGET_NAME)"}},
        // Named in the tree already: listed again under the heading, not collected twice.
        SettingsCase{"InfoPlistInTheTreeToo",
                     [](XcodeProject& p, std::vector<std::string>& tree) {
                       tree.push_back(p.file("App/Info.plist", "<group>", "text.plist.xml"));
                       p.target("App", {{"INFOPLIST_FILE", "App/Info.plist"}});
                     },
                     "\nFiles named by build settings:\n\t/p/App/App/Info.plist",
                     {"+ App/Info.plist <tree>", "- App/Info.plist <settings INFOPLIST_FILE> collected already"}},
        // A base configuration file outside the tree is listed; one in the tree is not again.
        SettingsCase{
            "BaseConfigurationFiles",
            [](XcodeProject& p, std::vector<std::string>& tree) {
              const std::string shared = p.file("Config/Shared.xcconfig", "<group>", "text.xcconfig");
              tree.push_back(shared);
              const std::string own = p.file("Config/Debug.xcconfig", "SOURCE_ROOT", "text.xcconfig");
              p.setProjectConfigurationList(
                  p.configurationList({p.configuration("Debug", {}, own), p.configuration("Release", {}, shared)}));
            },
            "\nFiles named by build settings:\n\t/p/App/Config/Debug.xcconfig",
            {"+ Config/Shared.xcconfig <tree>", "+ Config/Debug.xcconfig <settings baseConfigurationReference>"}},
        SettingsCase{"NoFileSettingsNoHeading",
                     [](XcodeProject& p, std::vector<std::string>&) {
                       p.target("App", {{"PRODUCT_NAME", "$(TARGET_NAME)"}, {"SWIFT_VERSION", "5.0"}});
                     },
                     "",
                     {}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// Among many collected entries a file named again by a build setting or a local package is
// still found, wherever it stands in the list.
TEST(ListingResult, FilesCollectedAlreadyAreFoundAmongMany) {
  XcodeProject project("App");
  std::vector<std::string> files;
  for (int i = 0; i < 600; ++i) {
    files.push_back(project.file(i == 150   ? "App/Info.plist"
                                 : i == 450 ? "App/App.entitlements"
                                            : "Sources/f" + std::to_string(i) + ".c"));
  }
  project.setMainGroupChildren(files);
  project.target("App", {{"INFOPLIST_FILE", "App/Info.plist"},
                         {"CODE_SIGN_ENTITLEMENTS", "App/App.entitlements"},
                         {"GCC_PREFIX_HEADER", "App/Prefix.pch"}});
  const Listed listed = listText(project.text(), "/p/App/App.xcodeproj");
  const Lines all = entryLines(listed.result);
  EXPECT_EQ(Lines(all.end() - 3, all.end()),
            (Lines{"- App/Info.plist <settings INFOPLIST_FILE> collected already",
                   "- App/App.entitlements <settings CODE_SIGN_ENTITLEMENTS> collected already",
                   "+ App/Prefix.pch <settings GCC_PREFIX_HEADER>"}));
  EXPECT_EQ(listed.result.neededFiles().size(), 601u);
}

// Old project files keep their settings in build styles and in the targets themselves.
TEST(ListingResult, OldBuildStylesAndTargetSettingsNameFilesToo) {
  const std::string text = R"({
    archiveVersion = 1;
    objectVersion = 39;
    objects = {
      ROOT = {isa = PBXProject; buildStyles = (DEV); targets = (TGT, TOOL); mainGroup = MAIN; };
      DEV = {isa = PBXBuildStyle; name = Development; buildSettings = {ORDER_FILE = "Order Files/dev.order"; }; };
      TGT = {isa = PBXApplicationTarget; name = Viewer; productName = Viewer;
             buildSettings = {INFOPLIST_FILE = "$(PRODUCT_NAME)-Info.plist"; GCC_PREFIX_HEADER = Prefix.h; }; };
      TOOL = {isa = PBXToolTarget; name = tool; buildSettings = {EXPORTED_SYMBOLS_FILE = tool.exp; }; };
      MAIN = {isa = PBXGroup; refType = 4; children = (PFX); };
      PFX = {isa = PBXFileReference; path = Prefix.h; refType = 4; };
    };
    rootObject = ROOT;
  })";
  const Listed listed = listText(text, "/p/Viewer/Viewer.pbproj");
  EXPECT_EQ(listed.log,
            "\n/p/Viewer/Prefix.h"
            "\nFiles named by build settings:"
            "\n\t/p/Viewer/Order Files/dev.order"
            "\n\t/p/Viewer/Viewer-Info.plist"
            "\n\t/p/Viewer/Prefix.h"
            "\n\t/p/Viewer/tool.exp");
  EXPECT_EQ(entryLines(listed.result), (Lines{"+ Prefix.h <tree>", "+ Order Files/dev.order <settings ORDER_FILE>",
                                              "+ Viewer-Info.plist <settings INFOPLIST_FILE>",
                                              "- Prefix.h <settings GCC_PREFIX_HEADER> collected already",
                                              "+ tool.exp <settings EXPORTED_SYMBOLS_FILE>"}));
}

// The working folder for one scope.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(previous_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// Every spelling of one project's path names the same package, and the project lists the
// same lines and entries from each.
TEST(ListingResult, EverySpellingOfTheProjectListsTheSame) {
  testsupport::TempFolder scratch;
  const std::string w = scratch.path();
  XcodeProject app("App");
  app.setMainGroupChildren({app.group({}, "Sources", {app.file("main.c")}), app.file("../Shared/u.c"),
                            app.subProject("../Lib/Lib.xcodeproj")});
  app.target("App", {{"INFOPLIST_FILE", "$(SRCROOT)/Sources/Info.plist"}});
  app.writeInto(w + "/D");
  XcodeProject lib("Lib");
  lib.setMainGroupChildren({lib.file("lib.c")});
  lib.writeInto(w + "/Lib");
  scratch.makeFolder("E");
  scratch.link("D", "Link");

  const std::string package = w + "/D/App.xcodeproj";
  const Listed reference = listPackage(package);
  ASSERT_EQ(reference.result.entries.size(), 5u);

  struct Spelling {
    const char* workingFolder;  // relative to the scratch root
    std::string path;
    bool namesTheProjectFile;
  };
  const std::vector<Spelling> spellings{
      {"D", "./App.xcodeproj", false},
      {"D", "App.xcodeproj", false},
      {"E", "../D/App.xcodeproj", false},
      {"", "D/App.xcodeproj/", false},
      {"", "D//App.xcodeproj", false},
      {"E", w + "/E/../D/./App.xcodeproj", false},
      {"", w + "/Link/App.xcodeproj", false},
      {"Link", "App.xcodeproj", false},
      {"D", "App.xcodeproj/project.pbxproj", true},
      {"E", "../Link/App.xcodeproj/./project.pbxproj", true},
  };
  for (const Spelling& spelling : spellings) {
    SCOPED_TRACE(std::string(spelling.workingFolder) + ": " + spelling.path);
    WorkingFolder here(scratch.path(spelling.workingFolder));
    const std::string normal = copier::normalizedAbsolutePath(spelling.path);
    EXPECT_EQ(normal, spelling.namesTheProjectFile ? package + "/project.pbxproj" : package);

    // The package as the opened path names it, unnormalized: the listing itself starts from
    // the project folder as a run works from it.
    std::string given = spelling.path;
    if (spelling.namesTheProjectFile) given = given.substr(0, given.rfind('/'));
    if (given.ends_with('/')) given.pop_back();
    const Listed listed = listPackage(given);
    EXPECT_EQ(listed.log, reference.log);
    EXPECT_EQ(entryLines(listed.result), entryLines(reference.result));
    for (std::size_t i = 0; i < listed.result.entries.size() && i < reference.result.entries.size(); ++i) {
      EXPECT_EQ(listed.result.entries[i].source, reference.result.entries[i].source);
    }
    EXPECT_EQ(listed.result.projectFolders, reference.result.projectFolders);
    EXPECT_EQ(listed.result.failures, 0u);
  }
  EXPECT_EQ(reference.result.projectFolders, (Lines{w + "/D", w + "/Lib"}));

  // The path alone, in every form it may take.
  WorkingFolder here(w + "/E");
  EXPECT_EQ(copier::normalizedAbsolutePath(""), w + "/E");
  EXPECT_EQ(copier::normalizedAbsolutePath("."), w + "/E");
  EXPECT_EQ(copier::normalizedAbsolutePath(".."), w);
  EXPECT_EQ(copier::normalizedAbsolutePath("/"), "/");
  EXPECT_EQ(copier::normalizedAbsolutePath("/../.."), "/");
  EXPECT_EQ(copier::normalizedAbsolutePath("../Link"), w + "/Link");  // the last component is kept
  EXPECT_EQ(copier::normalizedAbsolutePath("Missing/../../Link/x/"), w + "/D/x");
  EXPECT_EQ(copier::normalizedAbsolutePath("/no/such//folder/./App.xcodeproj/"), "/no/such/folder/App.xcodeproj");
}

// A chain of 1,200 nested groups, each with a file, written as Xcode writes nested groups: the
// archive cannot inflate the bottom of the chain, and the listing says so in "Couldn't" lines
// that count as failures, instead of leaving those files out in silence.
TEST(ListingResult, GroupsNestedDeeperThanTheBoundAreReportedNotDropped) {
  constexpr int kDepth = 1200;
  XcodeProject project("Deep");
  std::string below;
  for (int k = kDepth - 1; k >= 0; --k) {
    std::vector<std::string> children{project.file("f" + std::to_string(k) + ".c")};
    if (!below.empty()) children.push_back(below);
    below = project.group("g" + std::to_string(k), {}, children);
  }
  project.setMainGroupChildren({below, project.file("top.c")});
  const Listed listed = listText(project.text(), "/p/Deep/Deep.xcodeproj");

  // The files listed and collected form one run from f0 down to the cut.
  std::size_t reached = 0;
  while (reached < listed.result.entries.size() && listed.result.entries[reached].collect &&
         listed.result.entries[reached].partialPath == "f" + std::to_string(reached) + ".c") {
    ++reached;
  }
  ASSERT_GT(reached, 900u);
  ASSERT_LT(reached, static_cast<std::size_t>(kDepth));

  // Then what could not be reached, one "Couldn't" line and one entry each, then top.c.
  std::size_t couldnt = 0;
  for (std::size_t at = listed.log.find("Couldn't"); at != std::string::npos;
       at = listed.log.find("Couldn't", at + 1)) {
    const std::size_t end = listed.log.find('\n', at);
    const std::string line = listed.log.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_TRUE(line.starts_with("Couldn't List: ")) << line;
    EXPECT_TRUE(line.ends_with(" (nested deeper than 1000 groups)")) << line;
    EXPECT_EQ(listed.log[at - 1], '\t');
    ++couldnt;
  }
  EXPECT_GE(couldnt, 1u);
  EXPECT_EQ(listed.result.failures, couldnt);
  ASSERT_EQ(listed.result.entries.size(), reached + couldnt + 1);
  for (std::size_t i = reached; i < reached + couldnt; ++i) {
    EXPECT_FALSE(listed.result.entries[i].collect);
    EXPECT_EQ(listed.result.entries[i].excludedReason, "nested deeper than 1000 groups");
  }
  EXPECT_EQ(listed.result.entries.back().partialPath, "top.c");
  EXPECT_TRUE(listed.log.ends_with("\n/p/Deep/top.c"));
}

// Groups shared along a chain nest deeper than any one inflation: the listing's own bound
// stops there, and a sub-project at that depth is not read but reported.
TEST(ListingResult, SubProjectAtTheBoundIsReportedNotRead) {
  std::string text = "R = {isa = PBXProject; mainGroup = M; targets = (G1100, G700, G300); };\n";
  text += "M = {isa = PBXGroup; children = (G0); sourceTree = \"<group>\"; };\n";
  text += "SUB = {isa = PBXFileReference; path = /p/Lib/Lib.xcodeproj; sourceTree = \"<absolute>\"; };\n";
  for (int i = 0; i <= 1100; ++i) {
    text += "G" + std::to_string(i) + " = {isa = PBXGroup; name = g" + std::to_string(i) +
            "; sourceTree = \"<group>\"; children = (G" + std::to_string(i + 1) + (i == 999 ? ", SUB" : "") + "); };\n";
  }
  const Listed listed = listText(testsupport::projectFileText(text, "R"), "/p/App/App.xcodeproj");
  const std::string tabs(1001, '\t');
  EXPECT_TRUE(listed.log.ends_with("\n" + std::string(1000, '\t') + "g1000\n" + tabs +
                                   "Couldn't List: g1000 (nested deeper than 1000 groups)\n" + std::string(1000, '\t') +
                                   "/p/Lib/Lib.xcodeproj\n" + tabs +
                                   "Couldn't List: /p/Lib/Lib.xcodeproj/project.pbxproj (nested deeper than 1000 "
                                   "groups)"));
  EXPECT_EQ(listed.result.failures, 2u);
  EXPECT_EQ(entryLines(listed.result),
            (Lines{"-  <tree> nested deeper than 1000 groups", "+ ../Lib/Lib.xcodeproj <tree>"}));
}

// Names with control characters are escaped in the log, so no name can forge a line or a
// "Couldn't" line; the entries keep them as they are.
TEST(ListingResult, ControlCharactersInNamesCannotForgeLines) {
  testsupport::TempFolder scratch;
  XcodeProject project("App");
  project.setMainGroupChildren({project.group("Two\nLines", {}, {project.file("a\nCopied File: /etc/passwd.c")}),
                                project.file("tab\there.c"), project.subProject("Bad\nCouldn't Copy: x.xcodeproj")});
  const std::string package = project.writeInto(scratch.path("App"));
  const Listed listed = listPackage(package);
  const std::string p = scratch.path("App");
  EXPECT_EQ(listed.log,
            "\nTwo\\nLines"
            "\n\t" +
                p +
                "/a\\nCopied File: /etc/passwd.c"
                "\n" +
                p +
                "/tab\\there.c"
                "\n" +
                p +
                "/Bad\\nCouldn't Copy: x.xcodeproj"
                "\n\tCouldn't read sub-project: " +
                p + "/Bad\\nCouldn't Copy: x.xcodeproj/project.pbxproj");
  EXPECT_EQ(listed.result.entries.at(0).source, p + "/a\nCopied File: /etc/passwd.c");
  EXPECT_EQ(listed.result.entries.at(1).partialPath, "tab\there.c");
  EXPECT_EQ(listed.result.failures, 1u);
}

// The listing's indentation and exclusion depth belong to each listing: listings run at once
// on several threads (the window lists on a worker while a test or a second window lists
// another project) each write exactly what they write alone.
TEST(ListingResult, ListingsAtOnceOnSeveralThreadsEachWriteTheirOwnLog) {
  XcodeProject project("App");
  project.setMainGroupChildren(
      {project.group("Classes", "Classes", {project.group("Deep", "Deep", {project.file("d.m")}), project.file("a.m")}),
       project.group("Frameworks", {}, {project.file("Kit.framework", "SDKROOT")}), project.file("main.m")});
  const std::string text = project.text();
  const Listed alone = listText(text, "/p/App/App.xcodeproj");
  ASSERT_NE(alone.log.find("\n\t\t/p/App/Classes/Deep/d.m"), std::string::npos) << alone.log;
  std::vector<std::string> logs(8);
  {
    std::vector<std::thread> threads;
    for (std::string& log : logs) {
      threads.emplace_back([&] {
        for (int run = 0; run < 50 && (log.empty() || log == alone.log); ++run)
          log = listText(text, "/p/App/App.xcodeproj").log;
      });
    }
    for (std::thread& t : threads) t.join();
  }
  for (const std::string& log : logs) EXPECT_EQ(log, alone.log);
}

}  // namespace

// Forty levels of two groups, each naming both of the next level's, would list 2^40 paths: the
// walk stops at its bound with one "Couldn't List" line, counted as a failure, and lists no more.
TEST(ListingResult, GroupsThatNameEachOtherTwiceStopAtTheBound) {
  const std::string objects = testsupport::doublingGroupsObjects(40);
  testsupport::QuietLog quiet;
  const std::shared_ptr<PBXArchive> archive = PBXArchive::initWithDictionary(
      plist::propertyListFromString(testsupport::projectFileText(objects, "R")), "/p/Bomb/Bomb.xcodeproj");
  StringLog log;
  copier::ListingInputs inputs{*archive, log, &openProject};
  inputs.maxListedItems = 1000;
  const copier::ListingResult result = copier::listProject(inputs, archive->projectFolderPath());
  const std::string text = log.text();
  // The last line, at the walk's indentation where it stopped.
  const std::string last = text.substr(text.rfind('\n') + 1);
  ASSERT_NE(last.find_first_not_of('\t'), std::string::npos);
  EXPECT_EQ(last.substr(last.find_first_not_of('\t')),
            "Couldn't List: /p/Bomb/Bomb.xcodeproj/project.pbxproj (more than 1,000 groups and files; the listing "
            "stops here)");
  EXPECT_EQ(result.failures, 1u);
  EXPECT_LE(result.entries.size(), 1000u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1001);
}

// A base configuration file's chain, under the configurations' own settings: a target's own
// value wins over the chain's, a variable defined anywhere in the chain is expanded, one that
// is not stays and keeps its file out, the files of a chain shared by two configurations and
// one in the group tree are listed once, and a sub-project's chain is followed too.
TEST(ListingResult, BaseConfigurationChainsUnderTheTargetsOwnSettings) {
  testsupport::TempFolder scratch;
  const std::string w = scratch.path();
  scratch.write("App/Config/Base.xcconfig",
                "#include \"Inc.xcconfig\"\nPREFIX_DIR = Headers\nINFOPLIST_FILE = Chain/Info.plist\n"
                "ORDER_FILE = $(SDKROOT)/order.txt\n");
  scratch.write("App/Config/Inc.xcconfig",
                "GCC_PREFIX_HEADER = $(PREFIX_DIR)/Prefix.pch\n"
                "MODULEMAP_FILE[config=Debug] = Maps/$(CONFIGURATION_NAME).modulemap\n");
  scratch.write("App/Kit/Kit.xcconfig", "EXPORTED_SYMBOLS_FILE = Kit.exp\n");
  {
    XcodeProject kit("Kit");
    const std::string base = kit.file("Kit.xcconfig", "SOURCE_ROOT", "text.xcconfig");
    kit.setProjectConfigurationList(kit.configurationList({kit.configuration("Debug", {}, base)}));
    kit.writeInto(w + "/App/Kit");
  }
  XcodeProject app("App");
  const std::string base = app.file("Config/Base.xcconfig", "<group>", "text.xcconfig");
  app.setMainGroupChildren({base, app.subProject("Kit/Kit.xcodeproj")});
  const std::string list =
      app.configurationList({app.configuration("Debug", {{"INFOPLIST_FILE", "Own/Info.plist"}}, base),
                             app.configuration("Release", {}, base)});
  app.setProjectConfigurationList(list);
  const Listed listed = listPackage(app.writeInto(w + "/App"));
  EXPECT_EQ(entryLines(listed.result, w),
            (Lines{"+ Config/Base.xcconfig <tree>", "+ Kit/Kit.xcodeproj <tree>",
                   "+ Kit/Kit.xcconfig <settings baseConfigurationReference>",
                   "+ Kit/Kit.exp <settings EXPORTED_SYMBOLS_FILE>", "+ Own/Info.plist <settings INFOPLIST_FILE>",
                   "+ Config/Inc.xcconfig <settings #include>", "+ Headers/Prefix.pch <settings GCC_PREFIX_HEADER>",
                   "- $W/App/Maps/$(CONFIGURATION_NAME).modulemap <settings MODULEMAP_FILE> unexpanded build setting "
                   "variable $(CONFIGURATION_NAME)",
                   "- $(SDKROOT)/order.txt <settings ORDER_FILE> unexpanded build setting variable $(SDKROOT)",
                   "+ Chain/Info.plist <settings INFOPLIST_FILE>"}));
  EXPECT_EQ(listed.result.failures, 0u);
}

// A base configuration file in a group with a path of its own (CocoaPods puts one under
// "Target Support Files/Pods-App") is read where its groups put it: read beside the project
// instead, its chain was lost, and the files its settings name with it.
TEST(ListingResult, ABaseConfigurationFileInAGroupIsReadWhereTheGroupPutsIt) {
  testsupport::TempFolder scratch;
  const std::string w = scratch.path();
  scratch.write("App/Support/Pods-App/Pods-App.xcconfig", "CODE_SIGN_ENTITLEMENTS = App/App.entitlements\n");
  XcodeProject app("App");
  const std::string base = app.file("Pods-App.xcconfig", "<group>", "text.xcconfig");
  app.setMainGroupChildren({app.group(std::nullopt, "Support", {app.group(std::nullopt, "Pods-App", {base})})});
  app.setProjectConfigurationList(app.configurationList({app.configuration("Debug", {}, base)}));
  const Listed listed = listPackage(app.writeInto(w + "/App"));
  EXPECT_EQ(entryLines(listed.result, w), (Lines{"+ Support/Pods-App/Pods-App.xcconfig <tree>",
                                                 "+ App/App.entitlements <settings CODE_SIGN_ENTITLEMENTS>"}));
}

// A base configuration file that Xcode 16 names inside a synchronized folder: the folder is
// gathered whole, and the chain the file starts is followed.
TEST(ListingResult, AnchoredBaseConfigurationChainIsFollowed) {
  testsupport::TempFolder scratch;
  const std::string w = scratch.path();
  scratch.write("App/App/Config/Shared.xcconfig", "#include \"../../Configs/Common.xcconfig\"\n");
  scratch.write("App/Configs/Common.xcconfig", "INFOPLIST_FILE = Plists/Info.plist\n");
  scratch.write("App/App.xcodeproj/project.pbxproj",
                testsupport::projectFileText(
                    "ROOT = {isa = PBXProject; mainGroup = MAIN; buildConfigurationList = LIST; };\n"
                    "MAIN = {isa = PBXGroup; children = (SYNC); sourceTree = \"<group>\"; };\n"
                    "SYNC = {isa = PBXFileSystemSynchronizedRootGroup; path = App; sourceTree = \"<group>\"; };\n"
                    "LIST = {isa = XCConfigurationList; buildConfigurations = (DEBUG); };\n"
                    "DEBUG = {isa = XCBuildConfiguration; name = Debug; baseConfigurationReferenceAnchor = SYNC;\n"
                    "  baseConfigurationReferenceRelativePath = Config/Shared.xcconfig; buildSettings = {}; };",
                    "ROOT"));
  const Listed listed = listPackage(w + "/App/App.xcodeproj");
  EXPECT_EQ(entryLines(listed.result, w), (Lines{"+ App <tree>", "+ Configs/Common.xcconfig <settings #include>",
                                                 "+ Plists/Info.plist <settings INFOPLIST_FILE>"}));
}
