// Whole project files of the old and the current format: the graph in browser order, shared
// nodes, and the system-log entries in the order the inflation writes them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ModelTestSupport.h"
#include "model/PBXFileReference.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

// What one fixture load yields. The dictionary is kept beside the archive so that a test can
// compare a node's object data with the entry of the same ID, and the archive keeps the nodes
// alive while a test walks them.
struct Loaded {
  plist::PlistRef dict;
  std::shared_ptr<PBXArchive> archive;
  // Holds the entries of the inflation alone, in the order they were written, since the capture
  // starts after the file is read.
  std::vector<std::string> log;
};

// Loads a package folder below the fixtures' model folder. The property list is read from
// project.pbxproj inside the package, but the archive is given the package's own path, and its
// folder paths are worked out from that one.
Loaded loadFixture(const std::string& package) {
  Loaded loaded;
  const std::string path = std::string(BINDLE_FIXTURES) + "/model/" + package;
  loaded.dict = plist::dictionaryWithContentsOfFile(path + "/project.pbxproj");
  // An ASSERT macro needs a function that returns void, so this is an EXPECT. After a failure the
  // load goes on with a null dictionary, and the path printed here is the hint to look for first.
  EXPECT_NE(loaded.dict, nullptr) << path;
  // Made after the file is read and before the archive, so that entries from reading the text
  // can't shift the positions the log tests compare.
  LogCapture log;
  loaded.archive = PBXArchive::initWithDictionary(loaded.dict, path);
  // The entries are copied out while the capture still exists, because it ends with this function
  // and the tests read them later.
  loaded.log = log.entries();
  return loaded;
}

std::string id(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "0100000000000000000000%02X", n);
  return text;
}

// Pins the whole printed graph, so that a change in the order of children, in a class name or in
// how one value prints shows up as a differing row. A shared node is printed in full at each place
// it is reached: the Kit target appears under Tool's dependency, four levels deep, and again as
// the project's second target, two levels deep.
TEST(LegacyProject, GraphInChildrenTableOrder) {
  Loaded p = loadFixture("Legacy.pbproj");
  // A row ends at its line feed and not at the end of a literal, so many rows span two or three
  // literals. The project lists its main group, then the build styles, then the targets; a target
  // lists its product, its phases, then its dependencies. An absent value prints as (null) and an
  // empty dictionary as {}, which is why the settings of main.c's build file differ from those of
  // util.c's.
  EXPECT_EQ(
      tree(*p.archive),
      "PBXArchive { archiveVersion = 1 }\n"
      "  PBXProject { projectDirPath =  }\n"
      "    PBXGroup { name = Tool, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) }\n"
      "      PBXGroup { name = Sources, path = Sources, refType = Relative to Enclosing Group, sourceTree = (null) }\n"
      "        PBXFileReference { path = main.c, explicitFileType = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "        PBXFileReference { path = Tool.h, explicitFileType = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "        PBXFileReference { path = ../Shared/util.c, explicitFileType = (null), refType = Relative to Project, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXGroup { name = Resources, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) }\n"
      "        PBXVariantGroup { name = InfoPlist.strings, path = , refType = Relative to Enclosing Group, sourceTree "
      "= (null) }\n"
      "          PBXFileReference { path = English.lproj/InfoPlist.strings, explicitFileType = (null), refType = "
      "Relative to Enclosing Group, sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXGroup { name = Frameworks, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) "
      "}\n"
      "        PBXFrameworkReference { path = /System/Library/Frameworks/Cocoa.framework, explicitFileType = (null), "
      "refType = Absolute Path, sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXGroup { name = Products, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) }\n"
      "        PBXApplicationReference { path = Tool.app, explicitFileType = (null), refType = Relative to Build "
      "Product, sourceTree = (null), includeInIndex = (null) }\n"
      "        PBXFrameworkReference { path = Kit.framework, explicitFileType = (null), refType = Relative to Build "
      "Product, sourceTree = (null), includeInIndex = (null) }\n"
      "    PBXBuildStyle { name = Development, buildSettings = {COPY_PHASE_STRIP = NO; } }\n"
      "    PBXBuildStyle { name = Deployment, buildSettings = {COPY_PHASE_STRIP = YES; } }\n"
      "    PBXApplicationTarget { name = Tool, productInstallPath = $(HOME)/Applications, productName = Tool, "
      "buildSettings = {PRODUCT_NAME = Tool; WRAPPER_EXTENSION = app; }, productSettingsXML = <plist version=\"1.0\"/> "
      "}\n"
      "      PBXApplicationReference { path = Tool.app, explicitFileType = (null), refType = Relative to Build "
      "Product, sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXHeadersBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
      "runOnlyForDeploymentPostprocessing = 0 }\n"
      "        PBXBuildFile { settings = {ATTRIBUTES = (Public); } }\n"
      "          PBXFileReference { path = Tool.h, explicitFileType = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXResourcesBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
      "runOnlyForDeploymentPostprocessing = 0 }\n"
      "        PBXBuildFile { settings = (null) }\n"
      "          PBXVariantGroup { name = InfoPlist.strings, path = , refType = Relative to Enclosing Group, "
      "sourceTree = (null) }\n"
      "            PBXFileReference { path = English.lproj/InfoPlist.strings, explicitFileType = (null), refType = "
      "Relative to Enclosing Group, sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXSourcesBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
      "runOnlyForDeploymentPostprocessing = 0 }\n"
      "        PBXBuildFile { settings = {} }\n"
      "          PBXFileReference { path = main.c, explicitFileType = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "        PBXBuildFile { settings = (null) }\n"
      "          PBXFileReference { path = ../Shared/util.c, explicitFileType = (null), refType = Relative to Project, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXFrameworksBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
      "runOnlyForDeploymentPostprocessing = 0 }\n"
      "        PBXBuildFile { settings = (null) }\n"
      "          PBXFrameworkReference { path = /System/Library/Frameworks/Cocoa.framework, explicitFileType = (null), "
      "refType = Absolute Path, sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXRezBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
      "runOnlyForDeploymentPostprocessing = 0 }\n"
      "      PBXTargetDependency { name = (null) }\n"
      "        PBXFrameworkTarget { name = Kit, productInstallPath = @executable_path/../Frameworks, productName = "
      "Kit, "
      "buildSettings = {PRODUCT_NAME = Kit; }, productSettingsXML = (null) }\n"
      "          PBXFrameworkReference { path = Kit.framework, explicitFileType = (null), refType = Relative to Build "
      "Product, sourceTree = (null), includeInIndex = (null) }\n"
      "          PBXBuildPhase { productInstallPath = Headers, buildActionMask = 8, runOnlyForDeploymentPostprocessing "
      "= "
      "1 }\n"
      "            PBXBuildFile { settings = (null) }\n"
      "              PBXFileReference { path = ../Shared/util.c, explicitFileType = (null), refType = Relative to "
      "Project, sourceTree = (null), includeInIndex = (null) }\n"
      "    PBXFrameworkTarget { name = Kit, productInstallPath = @executable_path/../Frameworks, productName = Kit, "
      "buildSettings = {PRODUCT_NAME = Kit; }, productSettingsXML = (null) }\n"
      "      PBXFrameworkReference { path = Kit.framework, explicitFileType = (null), refType = Relative to Build "
      "Product, sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXBuildPhase { productInstallPath = Headers, buildActionMask = 8, runOnlyForDeploymentPostprocessing = 1 "
      "}\n"
      "        PBXBuildFile { settings = (null) }\n"
      "          PBXFileReference { path = ../Shared/util.c, explicitFileType = (null), refType = Relative to Project, "
      "sourceTree = (null), includeInIndex = (null) }\n");
}

// The log shows the order of inflation: Tool's product and phases make their nodes first, its
// dependency then makes Kit, and the group tree comes last and finds most of its files already
// made. Each later meeting of a made node writes one entry, nine here. The file inside the variant
// group writes none, because the group that holds it was already made with its child.
TEST(LegacyProject, TargetsCreateTheSharedNodesAndTheGroupTreeLogsEachSecondReference) {
  Loaded p = loadFixture("Legacy.pbproj");
  const std::string multiple = kMultiple;
  // The application target's dependency makes the framework target, so the project's list
  // of targets meets it a second time.
  EXPECT_EQ(p.log, (std::vector<std::string>{multiple,                      // util.c again, from the framework target
                                             multiple,                      // the framework target in the project
                                             multiple, multiple, multiple,  // Sources: main.c, Tool.h, util.c
                                             multiple,                      // Resources: the variant group
                                             multiple,                      // Frameworks: Cocoa.framework
                                             multiple, multiple}));         // Products

  // A cast to a reference throws when the root is of another class, so the test stops here instead
  // of going on with a null pointer.
  const auto& project = dynamic_cast<const PBXProject&>(*p.archive->rootObject());
  // The main group holds Sources, Resources, Frameworks and Products at 0 to 3. The reference
  // stays valid because the loaded archive lives until the end of the test.
  const auto& sources = dynamic_cast<const PBXGroup&>(*project.mainGroup()->objectAtIndex(0));
  // Tool comes first and Kit second, in the order of the project's list of targets, although Kit
  // was already made through Tool's dependency.
  const auto app = project.targetAtIndex(0);
  const auto framework = project.targetAtIndex(1);
  // main.c through the sources phase's first build file, util.c through both targets.
  EXPECT_EQ(app->objectAtIndex(3)->objectAtIndex(0)->objectAtIndex(0), sources.children()[0]);
  // A target's index 0 is its product and the phases follow, so Tool has headers at 1, resources
  // at 2, sources at 3, frameworks at 4 and Rez at 5. The path 3, 1, 0 is the sources phase, its
  // second build file and that build file's reference, util.c.
  EXPECT_EQ(app->objectAtIndex(3)->objectAtIndex(1)->objectAtIndex(0), sources.children()[2]);
  // Kit has a single phase, at index 1 after its product, and that phase has one build file. It
  // must lead to the same node as Tool's path above, not to a second node made from the same
  // object.
  EXPECT_EQ(framework->objectAtIndex(1)->objectAtIndex(0)->objectAtIndex(0), sources.children()[2]);
  // Tool's dependency sits at 6, after one product and five phases, and its first child is the
  // target it depends on.
  EXPECT_EQ(app->objectAtIndex(6)->objectAtIndex(0), framework);
  // The variant group through the resources phase, the products through the targets.
  EXPECT_EQ(app->objectAtIndex(2)->objectAtIndex(0)->objectAtIndex(0),
            project.mainGroup()->objectAtIndex(1)->objectAtIndex(0));
  // The main group's child 3 is Products, which lists Tool.app and then Kit.framework. Both
  // targets reach their product at index 0, so the two comparisons tie each target to its own
  // entry.
  EXPECT_EQ(app->objectAtIndex(0), project.mainGroup()->objectAtIndex(3)->objectAtIndex(0));
  EXPECT_EQ(framework->objectAtIndex(0), project.mainGroup()->objectAtIndex(3)->objectAtIndex(1));
  // The accessor gives the name of the reference type and not the number stored in the file.
  EXPECT_EQ(dynamic_cast<const PBXFileReference&>(*sources.children()[2]).refType(), "Relative to Project");
  // The folder is the one that holds the package: the last component, Legacy.pbproj, is dropped
  // from the path the archive was given.
  EXPECT_EQ(p.archive->projectFolderPath(), std::string(BINDLE_FIXTURES) + "/model");
  // The build folder is formed below the project's folder, beside the package and not inside it.
  EXPECT_EQ(p.archive->buildProductPath(), std::string(BINDLE_FIXTURES) + "/model/build");
}

// The reference types all read Absolute Path here, even beside a group-relative source tree,
// because the description names only a stored refType and doesn't derive one from sourceTree. Rows
// that come up more than once are kept in strings, so that each repeat is checked against the same
// text.
TEST(ModernProject, GraphInChildrenTableOrder) {
  Loaded p = loadFixture("Modern.xcodeproj");
  // These strings hold a row without its indent and line feed, since the same node is printed at
  // different depths: main.m stands at level 4 in the Viewer group and at level 5 under its build
  // file.
  const std::string main =
      "PBXFileReference { path = main.m, explicitFileType = (null), refType = Absolute Path, sourceTree = <group>, "
      "includeInIndex = (null) }";
  const std::string shader =
      "PBXFileReference { path = Shader.metal, explicitFileType = (null), refType = Absolute Path, sourceTree = "
      "<group>, includeInIndex = (null) }";
  const std::string foundation =
      "PBXFileReference { path = System/Library/Frameworks/Foundation.framework, explicitFileType = (null), refType = "
      "Absolute Path, sourceTree = SDKROOT, includeInIndex = (null) }";
  const std::string viewer =
      "PBXFileReference { path = Viewer, explicitFileType = compiled.mach-o.executable, refType = Absolute Path, "
      "sourceTree = BUILT_PRODUCTS_DIR, includeInIndex = 0 }";
  // This row is expected four times: among the products, in Viewer's frameworks phase, and as the
  // product of the Core target at both places where that target is printed.
  const std::string core =
      "PBXFileReference { path = libCore.a, explicitFileType = archive.ar, refType = Absolute Path, sourceTree = "
      "BUILT_PRODUCTS_DIR, includeInIndex = 0 }";
  // Viewer's and Core's sources phases are separate nodes whose rows read the same. What tells
  // them apart in the tree is their children: Viewer's has two build files and Core's has none.
  const std::string sources =
      "PBXSourcesBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
      "runOnlyForDeploymentPostprocessing = 0 }";
  // Core is printed under Viewer's dependency and again in the project's own list, each time
  // followed by its product and its sources phase.
  const std::string coreTarget =
      "PBXNativeTarget { name = Core, productType = com.apple.product-type.library.static, productInstallPath = "
      "(null), productName = Core, buildSettings = (null) }";
  // Neighbouring literals are joined before any plus is applied, so a line feed and the next row's
  // indent form one operand, and each plus has a string on one side. Viewer shows its product, two
  // phases, the build rule, the dependency and then its configuration list. The project's own
  // configuration list comes after its targets, and each build setting is a row of its own below
  // its configuration.
  EXPECT_EQ(tree(*p.archive),
            "PBXArchive { archiveVersion = 1 }\n"
            "  PBXProject { projectDirPath =  }\n"
            "    PBXGroup { name = (null), path = (null), refType = Absolute Path, sourceTree = <group> }\n"
            "      PBXGroup { name = (null), path = Viewer, refType = Absolute Path, sourceTree = <group> }\n"
            "        " +
                main +
                "\n"
                "        " +
                shader +
                "\n"
                "        PBXFileReference { path = ../Core/Core.c, explicitFileType = (null), refType = Absolute Path, "
                "sourceTree = SOURCE_ROOT, includeInIndex = (null) }\n"
                "      PBXGroup { name = Frameworks, path = (null), refType = Absolute Path, sourceTree = <group> }\n"
                "        " +
                foundation +
                "\n"
                "      PBXGroup { name = Products, path = (null), refType = Absolute Path, sourceTree = <group> }\n"
                "        " +
                viewer +
                "\n"
                "        " +
                core +
                "\n"
                "    PBXNativeTarget { name = Viewer, productType = com.apple.product-type.tool, productInstallPath = "
                "(null), productName = Viewer, buildSettings = (null) }\n"
                "      " +
                viewer +
                "\n"
                "      " +
                sources +
                "\n"
                "        PBXBuildFile { settings = (null) }\n"
                "          " +
                main +
                "\n"
                "        PBXBuildFile { settings = (null) }\n"
                "          " +
                shader +
                "\n"
                "      PBXFrameworksBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
                "runOnlyForDeploymentPostprocessing = 0 }\n"
                "        PBXBuildFile { settings = (null) }\n"
                "          " +
                foundation +
                "\n"
                "        PBXBuildFile { settings = (null) }\n"
                "          " +
                core +
                "\n"
                "      PBXBuildRule { name = (null), compilerSpec = com.apple.compilers.proxy.script, fileType = "
                "pattern.proxy, filePatterns = *.metal, script = xcrun metal -c \"$INPUT_FILE_PATH\" }\n"
                "      PBXTargetDependency { name = (null) }\n"
                "        " +
                coreTarget +
                "\n"
                "          " +
                core +
                "\n"
                "          " +
                sources +
                "\n"
                "        PBXContainerItemProxy { proxyType = 1, remoteGlobalIDString = 2A0000000000000000000802, "
                "remoteInfo = Core }\n"
                "      XCConfigurationList { defaultConfigurationName = Debug, defaultConfigurationIsVisible = 0 }\n"
                "        XCBuildConfiguration { name = Debug }\n"
                "          HEADER_SEARCH_PATHS = (\"$(inherited)\", ../Core)\n"
                "          PRODUCT_NAME = $(TARGET_NAME)\n"
                "    " +
                coreTarget +
                "\n"
                "      " +
                core +
                "\n"
                "      " +
                sources +
                "\n"
                // The settings sorted by key, byte by byte, whatever their order in the file.
                "    XCConfigurationList { defaultConfigurationName = Release, defaultConfigurationIsVisible = 0 }\n"
                "      XCBuildConfiguration { name = Debug }\n"
                "        ARCHS[sdk=macosx*] = arm64\n"
                "        DEBUG_INFORMATION_FORMAT = dwarf\n"
                "        GCC_OPTIMIZATION_LEVEL = 0\n"
                "        SDKROOT = macosx\n"
                "      XCBuildConfiguration { name = Release }\n"
                "        SDKROOT = macosx\n");
}

// Seven entries are expected. Viewer's frameworks phase makes libCore.a first, so Core's product
// reference is already the second one. Core.c is in the Viewer group but in no phase, which is why
// it is the one file of that group that writes no entry.
TEST(ModernProject, LogEntriesAndSharedNodes) {
  Loaded p = loadFixture("Modern.xcodeproj");
  const std::string multiple = kMultiple;
  // Viewer's dependency makes the Core target, before the project's list of targets meets it.
  EXPECT_EQ(p.log, (std::vector<std::string>{multiple,               // libCore.a as Core's product
                                             multiple,               // the Core target in the project
                                             multiple, multiple,     // main.m, Shader.metal
                                             multiple,               // Foundation.framework
                                             multiple, multiple}));  // the two products
  const auto& project = dynamic_cast<const PBXProject&>(*p.archive->rootObject());
  const auto viewerTarget = project.targetAtIndex(0);
  const auto coreTarget = project.targetAtIndex(1);
  // The main group's third child is Products, after the Viewer group and Frameworks.
  const auto products = project.mainGroup()->objectAtIndex(2);
  EXPECT_EQ(viewerTarget->objectAtIndex(0), products->objectAtIndex(0));
  EXPECT_EQ(coreTarget->objectAtIndex(0), products->objectAtIndex(1));
  // Viewer has its product at 0, sources at 1 and frameworks at 2. The second build file of the
  // frameworks phase links libCore.a, which must be the node that is also Core's product.
  EXPECT_EQ(viewerTarget->objectAtIndex(2)->objectAtIndex(1)->objectAtIndex(0), products->objectAtIndex(1));
  // Ties the node to its entry in the objects table, which is what the loaded dictionary is kept
  // for.
  EXPECT_EQ(viewerTarget->objectAtIndex(0)->objectData(), object(p.dict, "2A0000000000000000000204"));
  // The dependency is at 4, after one product, two phases and one build rule. It holds the target
  // at 0 and the container proxy after it.
  EXPECT_EQ(viewerTarget->objectAtIndex(4)->objectAtIndex(0), coreTarget);
}

// A project as Xcode 16 writes it: a synchronized folder with both kinds of exception set,
// Swift packages, a sub-project's product, an aggregate target as a dependency, scripts, and
// build configurations with a base file of either form. The rows are the browser's, kept in
// Current.tree beside the project.
TEST(CurrentProject, GraphInChildrenTableOrder) {
  Loaded p = loadFixture("Current.xcodeproj");
  // Opened as binary so that the bytes of the file are compared as they are, without any
  // translation of line endings.
  std::ifstream golden(std::string(BINDLE_FIXTURES) + "/model/Current.tree", std::ios::binary);
  // A missing file has to stop the test here, or the whole tree would be compared with nothing and
  // the report would hide the cause.
  ASSERT_TRUE(golden.good());
  // The stream buffer iterator takes each byte, where a formatted read would skip the spaces that
  // give the rows their depth. The empty braces stand for the end of the stream.
  const std::string expected{std::istreambuf_iterator<char>(golden), {}};
  // The printed tree ends each row with a line feed, the last one included, so the stored file
  // must end with one as well.
  EXPECT_EQ(tree(*p.archive), expected);
}

// Besides the nine repeated references, the log starts with three entries for one absent
// reference: the object that isn't found, the null data, and the banner of the placeholder that
// takes its place. The positions matter as much as the texts, because the whole list is compared.
TEST(CurrentProject, LogEntriesAndSharedNodes) {
  Loaded p = loadFixture("Current.xcodeproj");
  const std::string multiple = kMultiple;
  EXPECT_EQ(p.log, (std::vector<std::string>{kMissing, kNullData, banner(nullptr),  // the package build file's fileRef
                                             multiple,     // the package product, from the target's own list
                                             multiple,     // the aggregate target in the project's list
                                             multiple,     // the exception set's target
                                             multiple,     // the membership set's copy phase
                                             multiple,     // Release.xcconfig in the main group
                                             multiple,     // Kit.xcodeproj, the proxy's portal
                                             multiple,     // Foundation.framework
                                             multiple,     // App.app among the products
                                             multiple}));  // the remote package in the project's list
  const auto& project = dynamic_cast<const PBXProject&>(*p.archive->rootObject());
  const auto app = project.targetAtIndex(0);
  const auto lint = project.targetAtIndex(1);
  // The synchronized folder is the first child of the main group, and its children are its two
  // exception sets.
  const auto synchronized = project.mainGroup()->objectAtIndex(0);
  // The exception sets reach the target and the phase that the target made.
  EXPECT_EQ(synchronized->objectAtIndex(0)->objectAtIndex(0), app);
  // The second exception set names a build phase instead of a target, and it must reach the very
  // phase that the target lists at index 3.
  EXPECT_EQ(synchronized->objectAtIndex(1)->objectAtIndex(0), app->objectAtIndex(3));
  // The dependency holds the aggregate target itself; the sub-project's proxy its file.
  EXPECT_EQ(app->objectAtIndex(5)->objectAtIndex(0), lint);
  // The main group's third child is the file reference to the sub-project, the node the chain
  // below must end at.
  const auto kit = project.mainGroup()->objectAtIndex(2);
  // The steps are a phase of the target, its second build file, the reference in that build file,
  // the proxy below it, and at last the file the proxy points to.
  EXPECT_EQ(app->objectAtIndex(2)->objectAtIndex(1)->objectAtIndex(0)->objectAtIndex(0)->objectAtIndex(0), kit);
  // The project's package list and the target's product share the package.
  EXPECT_EQ(project.objectAtIndex(4), app->objectAtIndex(7)->objectAtIndex(0));
  // The object ID is held as a property list value, so it is turned into text before it is
  // compared.
  EXPECT_EQ(plist::stringValue(kit->objectID()), "8D09000000000000C0FFEE08");
}

}  // namespace
