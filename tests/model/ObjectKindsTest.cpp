// The object kinds of current and earlier project files beyond the project, groups, files,
// targets, phases, build files and styles: each one's rows in the browser, exactly, with the
// children it leads to; and the children that newer keys add to the older kinds.
#include <gtest/gtest.h>

#include <ostream>

#include "ModelTestSupport.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

// Small project texts go through the loader, and the nodes that come out are checked as text, by
// identity and by count. A table of cases drives one parameterized test: it loads a case's
// objects, renders the root's subtree with tree() and compares both the rows and the captured log
// with the case's own. Two plain tests follow for what rows can't show, such as two parents
// holding the very same node, or what an index past the last child returns. In each test the
// LogCapture must exist before the load and be read after the last check on nodes, so that the
// expected list covers every message in between.
struct KindCase {
  // GoogleTest appends this to the test's name, as in
  // Kinds/ObjectKinds.ShowTheirRowsAndChildren/BuildRule, so it must be unique in the table and
  // hold just letters, digits and underscores. The pointer is kept, not the text, which is fine
  // for string literals because they live as long as the program.
  const char* name;     // the case's name in the test's name
  // Entries have the form ID = {isa = ...;}; and stand in any order, since references go by ID. An
  // ID that is named but has no entry, such as MISSING or GONE, is there on purpose: it brings a
  // PBXDummyObject row and three log messages, which the case must then list.
  const char* objects;  // the objects table; the root is R
  // The root's own row comes first with no indent, and every row, the last included, ends in a
  // newline; the match is exact, so a stray space fails the case. A newline inside a value is
  // shown as a backslash and an n, which keeps one row on one line: "make gen\\n\n" in the source
  // is the script's escaped newline followed by the real end of the row. This is a std::string
  // because many cases join literals with fileRow() or kPhaseRow.
  std::string rows;     // the browser's rows below the archive, two spaces a level
  // A case that leaves this out expects silence, not an unchecked log: the empty list is compared
  // like any other. The order of the messages counts too.
  std::vector<std::string> log = {};
};

// GoogleTest finds this overload through the namespace of KindCase, so the two must stay together.
// Without it a failing case would be printed as the raw bytes of the struct, which say nothing to
// a reader.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

// The rows of a file reference and of a placeholder for a missing object, which many cases show.
std::string fileRow(const char* path) {
  // The row fits a reference that sets just path and sourceTree = "<group>"; a case whose file
  // sets one of the other keys needs its own text. A missing refType reads as Absolute Path, while
  // other missing keys read as (null). The caller adds the indent before and the newline after,
  // for example four spaces for the file under a build file that is itself a child of the root.
  // The std::string conversion is needed because two char pointers can't be added.
  return std::string("PBXFileReference { path = ") + path +
         ", explicitFileType = (null), refType = Absolute Path, sourceTree = <group>, includeInIndex = (null) }";
}
// To match this row, a phase in a case must set buildActionMask to 2147483647 and
// runOnlyForDeploymentPostprocessing to 0, and must leave productInstallPath out. As with
// fileRow(), indent and newline are left to the case.
const std::string kPhaseRow =
    "PBXSourcesBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
    "runOnlyForDeploymentPostprocessing = 0 }";
// The last of the three messages that a reference to a missing object logs, after kMissing and
// kNullData. The null argument stands for the data such an object doesn't have; a placeholder that
// does have data would carry a different banner.
const std::string kNullBanner = banner(nullptr);

// There is no shared set-up, so each case builds its own archive and log and none can affect
// another. The plain tests further down use the same name without this fixture. That works because
// the parameterized tests run under the prefixed suite Kinds/ObjectKinds; with an empty prefix
// GoogleTest would see one suite with two fixture classes and fail it.
class ObjectKinds : public ::testing::TestWithParam<KindCase> {};

// One body serves every kind, so a new kind needs a new entry in the table and no new code. The
// rows show that a kind is recognized, which keys it prints, how it prints absent ones, and the
// order of its children.
TEST_P(ObjectKinds, ShowTheirRowsAndChildren) {
  // A reference is enough, since GoogleTest owns the parameter and keeps it for the whole test.
  const KindCase& c = GetParam();
  // Capture has to start before load(), or the messages about missing objects that loading may log
  // would be lost and the comparison at the end would fail.
  LogCapture log;
  // The archive is held in a variable so that its root, and the nodes below it, last until the
  // rows are rendered. The root is R whatever its kind: most cases put the tested object itself
  // there instead of a project, so its row comes out first.
  auto archive = load(projectText(c.objects, "R"));
  // One string comparison covers kinds, values, order and depth at once. A child that is missing,
  // extra or out of place shifts the text and fails here.
  EXPECT_EQ(tree(*archive->rootObject()), c.rows);
  // Read after tree() has walked the nodes, so that a message caused by the walk counts as well as
  // one caused by the load.
  EXPECT_EQ(log.entries(), c.log);
}

// Rows follow the order in which a kind lists its children, not the order of keys in the text: in
// AggregateTarget, the list L comes before the phase S. Not every reference becomes a row. In
// TargetDependencyOnATargetThroughAProxy the proxy's portal PRJ is a project and gets none, while
// a portal that is a file, or that is missing, is shown. A buildSettings that is an array, as in
// BuildConfigurationWithoutSettings, gives no setting rows and no message. The function at the end
// of the table turns each case's name into its test's name.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ObjectKinds,
    ::testing::Values(
        KindCase{"ConfigurationList",
                 "R = {isa = XCConfigurationList; buildConfigurations = (D, MISSING, E);"
                 "     defaultConfigurationIsVisible = 0; defaultConfigurationName = Release;};"
                 "D = {isa = XCBuildConfiguration; name = Debug; buildSettings = {};};"
                 "E = {isa = XCBuildConfiguration; name = Release; buildSettings = {};};",
                 "XCConfigurationList { defaultConfigurationName = Release, defaultConfigurationIsVisible = 0 }\n"
                 "  XCBuildConfiguration { name = Debug }\n"
                 "  PBXDummyObject { objectID = MISSING, isa = (null) }\n"
                 "  XCBuildConfiguration { name = Release }\n",
                 {kMissing, kNullData, kNullBanner}},
        // The settings are sorted by key, byte by byte (upper case before lower case), whatever
        // their order in the file; the base configuration file comes first.
        KindCase{"BuildConfigurationWithBaseFile",
                 "R = {isa = XCBuildConfiguration; name = Debug; baseConfigurationReference = F;"
                 "     buildSettings = {SWIFT_VERSION = 5.0; \"ARCHS[sdk=*]\" = arm64; OTHER_LDFLAGS = (\"-ObjC\", "
                 "\"-lz\"); ENABLE_TESTABILITY = YES; aLowerCaseKey = x;};};"
                 "F = {isa = PBXFileReference; path = Debug.xcconfig; sourceTree = \"<group>\";};",
                 "XCBuildConfiguration { name = Debug }\n"
                 "  " +
                     fileRow("Debug.xcconfig") +
                     "\n"
                     "  ARCHS[sdk=*] = arm64\n"
                     "  ENABLE_TESTABILITY = YES\n"
                     "  OTHER_LDFLAGS = (-ObjC, -lz)\n"
                     "  SWIFT_VERSION = 5.0\n"
                     "  aLowerCaseKey = x\n"},
        // Xcode 16 names the base file by a synchronized folder and a path inside it; the
        // folder is not inflated from here.
        KindCase{"BuildConfigurationWithAnchoredBaseFile",
                 "R = {isa = XCBuildConfiguration; name = Release; baseConfigurationReferenceAnchor = S;"
                 "     baseConfigurationReferenceRelativePath = Configs/Release.xcconfig; buildSettings = {A = 1;};};"
                 "S = {isa = PBXFileSystemSynchronizedRootGroup; path = App; sourceTree = \"<group>\";};",
                 "XCBuildConfiguration { name = Release }\n"
                 "  baseConfigurationReferenceRelativePath = Configs/Release.xcconfig\n"
                 "  A = 1\n"},
        KindCase{"BuildConfigurationWithoutSettings", "R = {isa = XCBuildConfiguration; buildSettings = (A);};",
                 "XCBuildConfiguration { name = (null) }\n"},
        KindCase{"TargetDependencyOnATargetThroughAProxy",
                 "R = {isa = PBXTargetDependency; target = T; targetProxy = P;};"
                 "T = {isa = PBXAggregateTarget; name = Docs; productName = Docs;};"
                 "P = {isa = PBXContainerItemProxy; containerPortal = PRJ; proxyType = 1; "
                 "     remoteGlobalIDString = T; remoteInfo = Docs;};"
                 "PRJ = {isa = PBXProject; mainGroup = G;};",
                 "PBXTargetDependency { name = (null) }\n"
                 "  PBXAggregateTarget { name = Docs, productName = Docs, buildSettings = (null) }\n"
                 "  PBXContainerItemProxy { proxyType = 1, remoteGlobalIDString = T, remoteInfo = Docs }\n"},
        // A Swift package plugin is named by its product alone.
        KindCase{"TargetDependencyOnAPackageProduct",
                 "R = {isa = PBXTargetDependency; name = Lint; productRef = D;};"
                 "D = {isa = XCSwiftPackageProductDependency; productName = \"plugin:SwiftLint\";};",
                 "PBXTargetDependency { name = Lint }\n"
                 "  XCSwiftPackageProductDependency { productName = plugin:SwiftLint }\n"},
        KindCase{"TargetDependencyOnAMissingTarget",
                 "R = {isa = PBXTargetDependency; target = GONE;};",
                 "PBXTargetDependency { name = (null) }\n"
                 "  PBXDummyObject { objectID = GONE, isa = (null) }\n",
                 {kMissing, kNullData, kNullBanner}},
        KindCase{"ContainerItemProxyInASubProject",
                 "R = {isa = PBXContainerItemProxy; containerPortal = F; proxyType = 2;"
                 "     remoteGlobalIDString = 0123456789ABCDEF01234567; remoteInfo = libKit;};"
                 "F = {isa = PBXFileReference; path = Kit.xcodeproj; sourceTree = \"<group>\";};",
                 "PBXContainerItemProxy { proxyType = 2, remoteGlobalIDString = 0123456789ABCDEF01234567, "
                 "remoteInfo = libKit }\n"
                 "  " +
                     fileRow("Kit.xcodeproj") + "\n"},
        KindCase{"ContainerItemProxyWithAMissingPortal",
                 "R = {isa = PBXContainerItemProxy; containerPortal = GONE;};",
                 "PBXContainerItemProxy { proxyType = (null), remoteGlobalIDString = (null), remoteInfo = (null) }\n"
                 "  PBXDummyObject { objectID = GONE, isa = (null) }\n",
                 {kMissing, kNullData, kNullBanner}},
        KindCase{"ReferenceProxy",
                 "R = {isa = PBXReferenceProxy; fileType = archive.ar; path = libKit.a; remoteRef = P;"
                 "     sourceTree = BUILT_PRODUCTS_DIR;};"
                 "P = {isa = PBXContainerItemProxy; containerPortal = F; proxyType = 2;"
                 "     remoteGlobalIDString = 0123456789ABCDEF01234567; remoteInfo = Kit;};"
                 "F = {isa = PBXFileReference; path = Kit.xcodeproj; sourceTree = \"<group>\";};",
                 "PBXReferenceProxy { path = libKit.a, fileType = archive.ar, sourceTree = BUILT_PRODUCTS_DIR }\n"
                 "  PBXContainerItemProxy { proxyType = 2, remoteGlobalIDString = 0123456789ABCDEF01234567, "
                 "remoteInfo = Kit }\n"
                 "    " +
                     fileRow("Kit.xcodeproj") + "\n"},
        KindCase{"BuildRule",
                 "R = {isa = PBXBuildRule; compilerSpec = com.apple.compilers.proxy.script; fileType = sourcecode.yacc;"
                 "     isEditable = 1; outputFiles = (\"$(DERIVED_FILE_DIR)/y.c\"); script = \"bison -d\\n\";};",
                 "PBXBuildRule { name = (null), compilerSpec = com.apple.compilers.proxy.script, fileType = "
                 "sourcecode.yacc, filePatterns = (null), script = bison -d\\n }\n"},
        KindCase{"ShellScriptPhase",
                 "R = {isa = PBXShellScriptBuildPhase; buildActionMask = 2147483647; files = (B);"
                 "     inputPaths = (\"$(SRCROOT)/schema.json\"); name = \"Generate Code\"; outputPaths = ();"
                 "     runOnlyForDeploymentPostprocessing = 0; shellPath = /bin/sh; shellScript = \"make gen\\n\";};"
                 "B = {isa = PBXBuildFile; fileRef = F;}; F = {isa = PBXFileReference; path = gen.sh; sourceTree = "
                 "\"<group>\";};",
                 "PBXShellScriptBuildPhase { name = Generate Code, shellPath = /bin/sh, inputPaths = "
                 "(\"$(SRCROOT)/schema.json\"), outputPaths = () }\n"
                 "  PBXBuildFile { settings = (null) }\n"
                 "    " +
                     fileRow("gen.sh") +
                     "\n"
                     "  shellScript = make gen\\n\n"},
        KindCase{"ShellScriptPhaseWithoutScript", "R = {isa = PBXShellScriptBuildPhase; shellPath = /bin/zsh;};",
                 "PBXShellScriptBuildPhase { name = (null), shellPath = /bin/zsh, inputPaths = (null), outputPaths = "
                 "(null) }\n"},
        KindCase{"CopyFilesPhase",
                 "R = {isa = PBXCopyFilesBuildPhase; buildActionMask = 2147483647; dstPath = \"\"; dstSubfolderSpec = "
                 "13; files = (B); name = \"Embed App Extensions\"; runOnlyForDeploymentPostprocessing = 0;};"
                 "B = {isa = PBXBuildFile; fileRef = F; settings = {ATTRIBUTES = (RemoveHeadersOnCopy, ); };};"
                 "F = {isa = PBXFileReference; path = Widget.appex; sourceTree = \"<group>\";};",
                 "PBXCopyFilesBuildPhase { name = Embed App Extensions, dstSubfolderSpec = 13, dstPath =  }\n"
                 "  PBXBuildFile { settings = {ATTRIBUTES = (RemoveHeadersOnCopy); } }\n"
                 "    " +
                     fileRow("Widget.appex") + "\n"},
        KindCase{"JavaArchivePhase",
                 "R = {isa = PBXJavaArchiveBuildPhase; buildActionMask = 2147483647; files = ();"
                 "     runOnlyForDeploymentPostprocessing = 0;};",
                 "PBXJavaArchiveBuildPhase { productInstallPath = (null), buildActionMask = 2147483647, "
                 "runOnlyForDeploymentPostprocessing = 0 }\n"},
        KindCase{"AppleScriptPhase",
                 "R = {isa = PBXAppleScriptBuildPhase; contextName = Main; isSharedContext = 0; files = (B);};"
                 "B = {isa = PBXBuildFile; fileRef = F;};"
                 "F = {isa = PBXFileReference; path = main.applescript; sourceTree = \"<group>\";};",
                 "PBXAppleScriptBuildPhase { contextName = Main, isSharedContext = 0 }\n"
                 "  PBXBuildFile { settings = (null) }\n"
                 "    " +
                     fileRow("main.applescript") + "\n"},
        // The list first, then the phases, the dependencies and the package products.
        KindCase{"AggregateTarget",
                 "R = {isa = PBXAggregateTarget; buildConfigurationList = L; buildPhases = (S); dependencies = (D);"
                 "     name = Everything; packageProductDependencies = (P); productName = Everything;};"
                 "L = {isa = XCConfigurationList; buildConfigurations = ();};"
                 "S = {isa = PBXShellScriptBuildPhase; name = Lint; shellPath = /bin/sh;};"
                 "D = {isa = PBXTargetDependency; name = App;};"
                 "P = {isa = XCSwiftPackageProductDependency; productName = Lint;};",
                 "PBXAggregateTarget { name = Everything, productName = Everything, buildSettings = (null) }\n"
                 "  XCConfigurationList { defaultConfigurationName = (null), defaultConfigurationIsVisible = (null) }\n"
                 "  PBXShellScriptBuildPhase { name = Lint, shellPath = /bin/sh, inputPaths = (null), outputPaths = "
                 "(null) }\n"
                 "  PBXTargetDependency { name = App }\n"
                 "  XCSwiftPackageProductDependency { productName = Lint }\n"},
        KindCase{"LegacyTarget",
                 "R = {isa = PBXLegacyTarget; buildArgumentsString = \"$(ACTION)\"; buildPhases = ();"
                 "     buildSettings = {PRODUCT_NAME = gcc3;}; buildToolPath = /usr/bin/gnumake; dependencies = (D);"
                 "     name = \"B&I build\"; productName = gcc3;};"
                 "D = {isa = PBXTargetDependency; name = Tools;};",
                 "PBXLegacyTarget { name = B&I build, productName = gcc3, buildToolPath = /usr/bin/gnumake, "
                 "buildArgumentsString = $(ACTION), buildWorkingDirectory = (null), buildSettings = {PRODUCT_NAME = "
                 "gcc3; } }\n"
                 "  PBXTargetDependency { name = Tools }\n"},
        // The older target kinds are application targets by another name; a build
        // configuration list, which Xcode 2 files give them, follows their other children.
        KindCase{"ToolTarget",
                 "R = {isa = PBXToolTarget; buildPhases = (S); dependencies = (); name = mdns; productInstallPath = "
                 "/usr/bin; productName = mdns; productReference = F; buildConfigurationList = L;};"
                 "S = {isa = PBXSourcesBuildPhase; buildActionMask = 2147483647; files = (); "
                 "     runOnlyForDeploymentPostprocessing = 0;};"
                 "F = {isa = PBXFileReference; path = mdns; sourceTree = \"<group>\";};"
                 "L = {isa = XCConfigurationList; defaultConfigurationName = Release;};",
                 "PBXToolTarget { name = mdns, productInstallPath = /usr/bin, productName = mdns, buildSettings = "
                 "(null), productSettingsXML = (null) }\n"
                 "  " +
                     fileRow("mdns") +
                     "\n"
                     "  " +
                     kPhaseRow +
                     "\n"
                     "  XCConfigurationList { defaultConfigurationName = Release, defaultConfigurationIsVisible = "
                     "(null) }\n"},
        KindCase{"LibraryTarget",
                 "R = {isa = PBXLibraryTarget; name = libdns; productReference = F;};"
                 "F = {isa = PBXFileReference; path = libdns.a; sourceTree = \"<group>\";};",
                 "PBXLibraryTarget { name = libdns, productInstallPath = (null), productName = (null), buildSettings "
                 "= (null), productSettingsXML = (null) }\n"
                 "  " +
                     fileRow("libdns.a") + "\n"},
        KindCase{"BundleTarget",
                 "R = {isa = PBXBundleTarget; name = Plugin; productReference = F; productSettingsXML = \"<plist/>\";};"
                 "F = {isa = PBXFileReference; path = Plugin.bundle; sourceTree = \"<group>\";};",
                 "PBXBundleTarget { name = Plugin, productInstallPath = (null), productName = (null), buildSettings "
                 "= (null), productSettingsXML = <plist/> }\n"
                 "  " +
                     fileRow("Plugin.bundle") + "\n"},
        KindCase{"RemotePackage",
                 "R = {isa = XCRemoteSwiftPackageReference; repositoryURL = \"https://github.com/a/b\";"
                 "     requirement = {kind = upToNextMajorVersion; minimumVersion = 1.2.0;};};",
                 "XCRemoteSwiftPackageReference { repositoryURL = https://github.com/a/b, requirement = {kind = "
                 "upToNextMajorVersion; minimumVersion = 1.2.0; } }\n"},
        KindCase{"LocalPackage", "R = {isa = XCLocalSwiftPackageReference; relativePath = ../../..;};",
                 "XCLocalSwiftPackageReference { relativePath = ../../.. }\n"},
        KindCase{"PackageProduct",
                 "R = {isa = XCSwiftPackageProductDependency; package = P; productName = Sparkle;};"
                 "P = {isa = XCRemoteSwiftPackageReference; repositoryURL = \"https://github.com/s/Sparkle\";};",
                 "XCSwiftPackageProductDependency { productName = Sparkle }\n"
                 "  XCRemoteSwiftPackageReference { repositoryURL = https://github.com/s/Sparkle, requirement = "
                 "(null) }\n"},
        KindCase{"BuildFileExceptionSet",
                 "R = {isa = PBXFileSystemSynchronizedBuildFileExceptionSet; membershipExceptions = (Info.plist, "
                 "\"Tests/A.swift\"); target = T;};"
                 "T = {isa = PBXAggregateTarget; name = App;};",
                 "PBXFileSystemSynchronizedBuildFileExceptionSet { membershipExceptions = (Info.plist, "
                 "Tests/A.swift) }\n"
                 "  PBXAggregateTarget { name = App, productName = (null), buildSettings = (null) }\n"},
        KindCase{"BuildPhaseMembershipExceptionSet",
                 "R = {isa = PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet; buildPhase = S;"
                 "     membershipExceptions = (ext/point.appextensionpoint);};"
                 "S = {isa = PBXSourcesBuildPhase; buildActionMask = 2147483647; files = (); "
                 "     runOnlyForDeploymentPostprocessing = 0;};",
                 "PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet { membershipExceptions = "
                 "(ext/point.appextensionpoint) }\n"
                 "  " +
                     kPhaseRow + "\n"},
        // A synchronized folder shows its exception sets; one that names nothing has no child.
        KindCase{"SynchronizedFolderWithExceptions",
                 "R = {isa = PBXFileSystemSynchronizedRootGroup; exceptions = (E, X); path = App;"
                 "     sourceTree = \"<group>\";};"
                 "E = {isa = PBXFileSystemSynchronizedBuildFileExceptionSet; membershipExceptions = (Info.plist);};"
                 "X = {isa = PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet;};",
                 "PBXFileSystemSynchronizedRootGroup { name = (null), path = App, sourceTree = <group> }\n"
                 "  PBXFileSystemSynchronizedBuildFileExceptionSet { membershipExceptions = (Info.plist) }\n"
                 "  PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet { membershipExceptions = (null) "
                 "}\n"},
        // The newer keys of the older kinds: each adds its node after the children those kinds
        // have always had.
        KindCase{
            "ProjectWithConfigurationListAndPackages",
            "R = {isa = PBXProject; buildConfigurationList = L; mainGroup = G; packageReferences = (P, Q);"
            "     targets = (T);};"
            "G = {isa = PBXGroup; sourceTree = \"<group>\";}; T = {isa = PBXAggregateTarget; name = All;};"
            "L = {isa = XCConfigurationList; defaultConfigurationName = Release;};"
            "P = {isa = XCRemoteSwiftPackageReference; repositoryURL = \"https://x/y\";};"
            "Q = {isa = XCLocalSwiftPackageReference; relativePath = Kit;};",
            "PBXProject { projectDirPath = (null) }\n"
            "  PBXGroup { name = (null), path = (null), refType = Absolute Path, sourceTree = <group> }\n"
            "  PBXAggregateTarget { name = All, productName = (null), buildSettings = (null) }\n"
            "  XCConfigurationList { defaultConfigurationName = Release, defaultConfigurationIsVisible = (null) }\n"
            "  XCRemoteSwiftPackageReference { repositoryURL = https://x/y, requirement = (null) }\n"
            "  XCLocalSwiftPackageReference { relativePath = Kit }\n"},
        KindCase{"NativeTargetWithConfigurationListAndPackageProducts",
                 "R = {isa = PBXNativeTarget; buildConfigurationList = L; buildPhases = (S); buildRules = ();"
                 "     dependencies = (); name = App; packageProductDependencies = (P, MISSING); productReference = F;"
                 "     productType = \"com.apple.product-type.application\";};"
                 "S = {isa = PBXSourcesBuildPhase; buildActionMask = 2147483647; files = (); "
                 "     runOnlyForDeploymentPostprocessing = 0;};"
                 "F = {isa = PBXFileReference; path = App.app; sourceTree = \"<group>\";};"
                 "L = {isa = XCConfigurationList; defaultConfigurationName = Release;};"
                 "P = {isa = XCSwiftPackageProductDependency; productName = Sparkle;};",
                 "PBXNativeTarget { name = App, productType = com.apple.product-type.application, productInstallPath "
                 "= (null), productName = (null), buildSettings = (null) }\n"
                 "  " +
                     fileRow("App.app") +
                     "\n"
                     "  " +
                     kPhaseRow +
                     "\n"
                     "  XCConfigurationList { defaultConfigurationName = Release, defaultConfigurationIsVisible = "
                     "(null) }\n"
                     "  XCSwiftPackageProductDependency { productName = Sparkle }\n"
                     "  PBXDummyObject { objectID = MISSING, isa = (null) }\n",
                 {kMissing, kNullData, kNullBanner}},
        // A build file of a package product has no file reference: its first child stays the
        // placeholder that an absent "fileRef" has always given, and the product follows.
        KindCase{"BuildFileOfAPackageProduct",
                 "R = {isa = PBXBuildFile; productRef = P;};"
                 "P = {isa = XCSwiftPackageProductDependency; productName = Collections;};",
                 "PBXBuildFile { settings = (null) }\n"
                 "  PBXDummyObject { objectID = (null), isa = (null) }\n"
                 "  XCSwiftPackageProductDependency { productName = Collections }\n",
                 {kMissing, kNullData, kNullBanner}}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Without the newer keys, the older kinds have exactly the children they always had: no
// placeholder stands in for a key that the file does not hold.
TEST(ObjectKinds, OlderKindsWithoutNewerKeysKeepTheirChildren) {
  // The log matters here because a placeholder made for an absent key would leave its messages in
  // it, even if no count below gave it away.
  LogCapture log;
  // The project has no configuration list or packages, the targets have no list or package
  // products, the build file has no productRef and the folder has no exceptions. The file F is
  // named three times, by the build file and by both targets, which lets the checks below compare
  // nodes and explains the log.
  auto archive =
      load(projectText("R = {isa = PBXProject; mainGroup = G; targets = (N, A);};"
                       "G = {isa = PBXGroup; children = (S); sourceTree = \"<group>\";};"
                       "S = {isa = PBXFileSystemSynchronizedRootGroup; path = App; sourceTree = \"<group>\";};"
                       "N = {isa = PBXNativeTarget; buildPhases = (P); productReference = F;};"
                       "A = {isa = PBXApplicationTarget; productReference = F;};"
                       "P = {isa = PBXSourcesBuildPhase; files = (B);};"
                       "B = {isa = PBXBuildFile; fileRef = F;};"
                       "F = {isa = PBXFileReference; path = a.c; sourceTree = \"<group>\";};",
                       "R"));
  // A plain reference into the archive, which must therefore stay in scope until the last check.
  const ProjectNode& project = *archive->rootObject();
  // The main group at 0, then the targets N at 1 and A at 2.
  EXPECT_EQ(project.count(), 3);
  const auto native = project.objectAtIndex(1);
  const auto application = project.objectAtIndex(2);
  // The product F at 0 and the phase P at 1. A placeholder for the absent list would make this 3.
  EXPECT_EQ(native->count(), 2);
  // Just the product: this target names no phases at all.
  EXPECT_EQ(application->count(), 1);
  // Index 1 is the phase, because the product comes before it, and the phase's first file is B.
  const auto buildFile = native->objectAtIndex(1)->objectAtIndex(0);
  EXPECT_EQ(buildFile->count(), 1);
  // A build file without a package product answers any index with its file reference, even -1 and
  // 2, which lie outside its count of 1. Comparing with the native target's child 0 also shows
  // that product and build file share a single node for F.
  for (std::int32_t i : {-1, 0, 1, 2}) EXPECT_EQ(buildFile->objectAtIndex(i), native->objectAtIndex(0)) << i;
  // The path goes from the group G to the folder S, whose absent exceptions key must give no
  // child.
  EXPECT_EQ(project.objectAtIndex(0)->objectAtIndex(0)->count(), 0);
  // The build file is left out because, as checked above, it does not return null past its end.
  // Spelling out the element type lets the address of a reference and the pointers from get()
  // stand in one list.
  for (const ProjectNode* node : std::initializer_list<const ProjectNode*>{&project, native.get(), application.get()}) {
    // The index equal to the count is the first one past the end: 3 for the project, 2 for the
    // native target and 1 for the application target. A node hidden there, beyond what count()
    // reports, would be caught.
    EXPECT_EQ(node->objectAtIndex(node->count()), nullptr) << node->className();
  }
  // F is named three times and made once, so two later references each log one message. Anything
  // more would mean that an absent key had been followed.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMultiple, kMultiple}));  // a.c as both products
}

// A dependency that makes a target ahead of the project's own list shares that target, and
// a proxy back to the project, the root, is no reference to itself.
TEST(ObjectKinds, DependenciesShareTheirTargetsAndProxiesDoNotReachTheRoot) {
  // The order of events is under test as well as the nodes, and the log is where it shows: a
  // second request for a target that already exists leaves a message.
  LogCapture log;
  // A must stand before B in targets. Then B is first reached through A's dependency D, and the
  // project's list finds it already made; with the two swapped, that path would go untested. The
  // proxy P closes a loop, from the root R through A, D and P back to R.
  auto archive = load(
      projectText("R = {isa = PBXProject; mainGroup = G; targets = (A, B);};"
                  "G = {isa = PBXGroup;};"
                  "A = {isa = PBXAggregateTarget; dependencies = (D);};"
                  "B = {isa = PBXAggregateTarget; name = b;};"
                  "D = {isa = PBXTargetDependency; target = B; targetProxy = P;};"
                  "P = {isa = PBXContainerItemProxy; containerPortal = R; proxyType = 1; remoteGlobalIDString = B;};",
                  "R"));
  const ProjectNode& project = *archive->rootObject();
  // Index 1 is the target A, after the main group, and D is its first child.
  const auto dependency = project.objectAtIndex(1)->objectAtIndex(0);
  // This compares the nodes themselves, not their contents: a second node built from the same data
  // for B would fail. Index 2 is B in the project's list.
  EXPECT_EQ(dependency->objectAtIndex(0), project.objectAtIndex(2));
  // The proxy follows the target, and it has no child although containerPortal names an object
  // that exists. Were the project a child here, walking the tree would never end.
  EXPECT_EQ(dependency->objectAtIndex(1)->count(), 0);
  // The node keeps its ID although a dependency made it before the project's list came to it. The
  // ID is held as a plist value, hence the conversion before it is compared with text.
  EXPECT_EQ(plist::stringValue(dependency->objectAtIndex(0)->objectID()), "B");
  // The single message comes from the second of two references to B, one in D and one in the
  // project's list. The proxy's remoteGlobalIDString also holds B but adds no message, so it is
  // treated as text and not as a reference. A portal followed back to R as a cycle would have
  // logged more.
  EXPECT_EQ(log.entries(), std::vector<std::string>{kMultiple});
}

}  // namespace
