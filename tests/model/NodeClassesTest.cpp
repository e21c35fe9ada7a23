// The node classes: registry names, descriptions, children tables, the refType names, and
// values held exactly as the file has them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ModelTestSupport.h"
#include "model/NodeRegistry.h"
#include "model/PBXApplicationTarget.h"
#include "model/PBXBuildFile.h"
#include "model/PBXBuildPhase.h"
#include "model/PBXBuildStyle.h"
#include "model/PBXFileReference.h"
#include "model/PBXGroup.h"
#include "model/PBXNativeTarget.h"
#include "model/PBXProject.h"
#include "model/RefType.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

// Looks each class up by name and makes a node from the factory it gets. The names are written out
// here and not taken from the registry, so a class that is dropped or renamed there fails this
// test. A new class needs its name added to the list.
TEST(NodeRegistry, HoldsExactlyItsClassesEachUnderItsOwnName) {
  // Classes that add no code to their base are listed too, since each must report its own name: a
  // PBXVariantGroup that answered PBXGroup would print the wrong row in the browser.
  const char* names[] = {"PBXProject",
                         "PBXGroup",
                         "PBXVariantGroup",
                         "PBXFileReference",
                         "PBXNativeTarget",
                         "PBXApplicationTarget",
                         "PBXFrameworkTarget",
                         "PBXBuildPhase",
                         "PBXHeadersBuildPhase",
                         "PBXFrameworksBuildPhase",
                         "PBXResourcesBuildPhase",
                         "PBXSourcesBuildPhase",
                         "PBXRezBuildPhase",
                         "PBXBuildFile",
                         "PBXBuildStyle",
                         "PBXDummyObject",
                         "PBXFolderReference",
                         "PBXFrameworkReference",
                         "PBXApplicationReference",
                         "PBXExecutableFileReference",
                         "PBXLibraryReference",
                         "PBXBundleReference",
                         "PBXZipArchiveReference",
                         "XCVersionGroup",
                         "PBXFileSystemSynchronizedRootGroup",
                         "PBXFileSystemSynchronizedBuildFileExceptionSet",
                         "PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet",
                         "XCConfigurationList",
                         "XCBuildConfiguration",
                         "PBXTargetDependency",
                         "PBXContainerItemProxy",
                         "PBXReferenceProxy",
                         "PBXBuildRule",
                         "PBXShellScriptBuildPhase",
                         "PBXCopyFilesBuildPhase",
                         "PBXJavaArchiveBuildPhase",
                         "PBXAppleScriptBuildPhase",
                         "PBXAggregateTarget",
                         "PBXLegacyTarget",
                         "PBXToolTarget",
                         "PBXLibraryTarget",
                         "PBXBundleTarget",
                         "XCRemoteSwiftPackageReference",
                         "XCLocalSwiftPackageReference",
                         "XCSwiftPackageProductDependency"};
  // The name looked up is also the name the made node must report, so a factory registered under
  // another class's name is caught as well.
  for (const char* name : names) {
    NodeRegistry::Factory factory = NodeRegistry::classNamed(name);
    // Has to be an ASSERT, because the factory is called on the next line.
    ASSERT_NE(factory, nullptr) << name;
    // The factory is called with null, so the class name must come from the class itself and not
    // from an object in an archive.
    EXPECT_EQ(factory(nullptr)->className(), name);
  }
  // Neither the archive, the bases, nor the rows that stand for stored values are kinds of
  // object; names are matched exactly.
  for (const char* name : {"PBXArchive", "ProjectNode", "PBXReference", "PropertyRow",
                           "PBXFileSystemSynchronizedExceptionSet", "pbxgroup", "PBXGroup ", ""}) {
    // An unknown name gives null and not a factory for placeholders. The archive makes that choice
    // itself, as the next test shows for a class it doesn't know.
    EXPECT_EQ(NodeRegistry::classNamed(name), nullptr) << name;
  }
}

// The archive remembers the classes it has chosen by where a class name lies and by its text.
// Thousands of short names between the objects push the common class names out of the
// reader's string cache, so the same name lies at many places; names that look alike to the
// archive's cache (same length, same last letters) are still told apart.
TEST(NodeRegistry, EachObjectGetsTheClassItsIsaNamesWhereverTheNameLies) {
  // Each pair is the isa written in the file and the class expected for it. XYZFileReference has
  // the same 16 letters in length and the same ending as PBXFileReference but is no known class,
  // so it must become a placeholder even right after the known name was seen.
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"PBXFileReference", "PBXFileReference"},     {"XYZFileReference", "PBXDummyObject"},
      {"PBXVariantGroup", "PBXVariantGroup"},       {"PBXGroup", "PBXGroup"},
      {"PBXFolderReference", "PBXFolderReference"}, {"PBXBuildFile", "PBXBuildFile"},
  };
  // The root names the group G, whose own text is added after the loop because its list of
  // children isn't complete before then. The order of objects in the table doesn't matter to the
  // lookup by ID.
  std::string objects = "R = {isa = PBXProject; mainGroup = G;};";
  std::string children;
  std::vector<std::string> expected;
  for (int n = 0; n < 3000; ++n) {
    // Spreads the six kinds in a fixed pattern that repeats after 11 objects: n = 0, 1, 2, 3 gives
    // 0, 7, 3, 10 after the first remainder and kinds 0, 1, 3, 4 after the second. All six kinds
    // come up, and no two neighbours are of the same kind, so an archive that reused its last
    // choice would fail.
    const auto& [isa, className] = kinds[std::size_t(n * 7 % 11 % kinds.size())];
    const std::string id = "C" + std::to_string(n);
    // The number makes each name and path a new string, and these are the short strings that crowd
    // the class names out of the reader's cache.
    objects += id + " = {isa = " + isa + "; name = n" + std::to_string(n) + "; path = p" + std::to_string(n) + ";};";
    // A comma is left after the last ID. The reader takes it as the end of the list and not as one
    // more child, which the count below confirms.
    children += id + ", ";
    // Filled in the same order as the children, so that position i here belongs to child i of the
    // group.
    expected.push_back(className);
  }
  objects += "G = {isa = PBXGroup; children = (" + children + ");};";
  // Takes in what the placeholders log, which would otherwise flood the test output: hundreds of
  // objects here have an unknown class.
  LogCapture log;
  auto archive = load(projectText(objects, "R"));
  const auto& group = dynamic_cast<const PBXProject&>(*archive->rootObject()).mainGroup();
  // Checked first and as an ASSERT, since with a differing count the loop would compare objects
  // with the wrong names.
  ASSERT_EQ(group->count(), std::int32_t(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(group->objectAtIndex(std::int32_t(i))->className(), expected[i]) << i;
  }
}

// Code that walks the graph picks nodes by dynamic_cast, so what matters here is which base a
// class has and not only its name. A class moved to another base would silently drop out of such a
// walk or turn up in it.
TEST(NodeRegistry, CodelessSubclassesAreTheirBaseForTypeTests) {
  // The node is made without an archive; the type tests need only the object itself.
  auto variant = NodeRegistry::classNamed("PBXVariantGroup")(nullptr);
  EXPECT_NE(dynamic_cast<PBXGroup*>(variant.get()), nullptr);
  auto framework = NodeRegistry::classNamed("PBXFrameworkTarget")(nullptr);
  EXPECT_NE(dynamic_cast<PBXApplicationTarget*>(framework.get()), nullptr);
  for (const char* kind : {"PBXHeadersBuildPhase", "PBXFrameworksBuildPhase", "PBXResourcesBuildPhase",
                           "PBXSourcesBuildPhase", "PBXRezBuildPhase"}) {
    // The node exists only until the end of this expression. The cast pointer may be compared with
    // null here but must not be kept.
    EXPECT_NE(dynamic_cast<PBXBuildPhase*>(NodeRegistry::classNamed(kind)(nullptr).get()), nullptr) << kind;
  }
  // The counter-check: a file reference is no group, so the casts above don't succeed for just any
  // node.
  EXPECT_EQ(dynamic_cast<PBXGroup*>(NodeRegistry::classNamed("PBXFileReference")(nullptr).get()), nullptr);
  for (const char* kind :
       {"PBXFolderReference", "PBXFrameworkReference", "PBXApplicationReference", "PBXExecutableFileReference",
        "PBXLibraryReference", "PBXBundleReference", "PBXZipArchiveReference"}) {
    EXPECT_NE(dynamic_cast<PBXFileReference*>(NodeRegistry::classNamed(kind)(nullptr).get()), nullptr) << kind;
  }
  // A version group holds its model versions as children, so it must be walked as a group and not
  // as a single file.
  EXPECT_NE(dynamic_cast<PBXGroup*>(NodeRegistry::classNamed("XCVersionGroup")(nullptr).get()), nullptr);
  for (const char* kind : {"PBXToolTarget", "PBXLibraryTarget", "PBXBundleTarget"}) {
    EXPECT_NE(dynamic_cast<PBXApplicationTarget*>(NodeRegistry::classNamed(kind)(nullptr).get()), nullptr) << kind;
  }
  // A reference proxy is no file reference: the listing, which walks file references, must
  // not take a sub-project's product for a file of this project.
  EXPECT_EQ(dynamic_cast<PBXFileReference*>(NodeRegistry::classNamed("PBXReferenceProxy")(nullptr).get()), nullptr);
  // A synchronized folder is neither: the listing takes it as one entry.
  auto synchronized = NodeRegistry::classNamed("PBXFileSystemSynchronizedRootGroup")(nullptr);
  // The node is kept in a variable because two casts are tried on it.
  EXPECT_EQ(dynamic_cast<PBXGroup*>(synchronized.get()), nullptr);
  EXPECT_EQ(dynamic_cast<PBXFileReference*>(synchronized.get()), nullptr);
}

// The stored value is text, and its leading integer picks the name: 0, 2, 3 and 4 have names, and
// other numbers give the unknown mode. Text that doesn't start with a number counts as 0.
TEST(RefTypeName, ReadsTheLeadingIntegerOfAString) {
  // The last case is 2 to the power of 32, plus 2. A conversion that kept only the low 32 bits
  // would read it as 2 and answer Relative to Project, so the expected unknown mode shows that
  // large values aren't wrapped. The value 4abc shows that reading stops at the first character
  // that is no digit, and 04 that a leading zero does no harm.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "Absolute Path"},
      {"1", "UNKNOWN REF MODE"},
      {"2", "Relative to Project"},
      {"3", "Relative to Build Product"},
      {"4", "Relative to Enclosing Group"},
      {"5", "UNKNOWN REF MODE"},
      {"17", "UNKNOWN REF MODE"},
      {"-1", "UNKNOWN REF MODE"},
      {"none", "Absolute Path"},
      {"", "Absolute Path"},
      {" 4", "Relative to Enclosing Group"},
      {"4abc", "Relative to Enclosing Group"},
      {"+2", "Relative to Project"},
      {"04", "Relative to Enclosing Group"},
      {"4294967298", "UNKNOWN REF MODE"},
  };
  for (const auto& [stored, name] : cases) {
    // The value is put in quotes so that spaces and signs reach the function as part of the
    // string.
    auto dict = parse("{ r = \"" + std::string(stored) + "\"; }");
    EXPECT_EQ(refTypeName(plist::valueForKey(dict, "r")), name) << '"' << stored << '"';
  }
  // A list or a dictionary isn't searched for a number. Both hold a 4 here, yet they count as 0
  // just like an absent value, so the answer is Absolute Path and not Relative to Enclosing Group.
  auto dict = parse("{ list = (4); dict = {a = 4;}; }");
  EXPECT_EQ(refTypeName(nullptr), "Absolute Path");
  EXPECT_EQ(refTypeName(plist::valueForKey(dict, "list")), "Absolute Path");
  EXPECT_EQ(refTypeName(plist::valueForKey(dict, "dict")), "Absolute Path");
}

// Unlike the node descriptions, this resolution does look at the source tree, but only when no
// refType is stored at all. With refType 4 and SDKROOT the answer is Relative to Enclosing Group,
// and SDKROOT isn't reported.
TEST(ReferenceResolution, StoredRefTypeDecidesElseTheSourceTree) {
  struct Case {
    const char* object;
    const char* refType;
    // Set when the source tree is a string outside the four that map to a reference type. The
    // caller then gets the stored name and has to find the folder for it.
    std::optional<std::string> namedSourceTree;
  };
  // The third case matters for the order of the checks: a refType that is a list is still present,
  // so it counts as 0 and wins over the source tree. A source tree that is a list counts as
  // absent. Names are matched with their case, so <Group> is taken for a name of its own and not
  // for <group>.
  const Case cases[] = {
      {"{refType = 4; sourceTree = SDKROOT;}", "Relative to Enclosing Group", std::nullopt},
      {"{refType = 0; sourceTree = \"<group>\";}", "Absolute Path", std::nullopt},
      {"{refType = (4); sourceTree = \"<group>\";}", "Absolute Path", std::nullopt},
      {"{sourceTree = \"<group>\";}", "Relative to Enclosing Group", std::nullopt},
      {"{sourceTree = SOURCE_ROOT;}", "Relative to Project", std::nullopt},
      {"{sourceTree = BUILT_PRODUCTS_DIR;}", "Relative to Build Product", std::nullopt},
      {"{sourceTree = \"<absolute>\";}", "Absolute Path", std::nullopt},
      {"{}", "Absolute Path", std::nullopt},
      {"{sourceTree = (SDKROOT);}", "Absolute Path", std::nullopt},
      {"{sourceTree = SDKROOT;}", "", "SDKROOT"},
      {"{sourceTree = DEVELOPER_DIR;}", "", "DEVELOPER_DIR"},
      {"{sourceTree = MY_LIBS;}", "", "MY_LIBS"},
      {"{sourceTree = \"<Group>\";}", "", "<Group>"},
  };
  for (const Case& c : cases) {
    auto dict = parse(c.object);
    // A key that the case leaves out is passed on as a null value, which is how an absent refType
    // lets the source tree decide.
    const ReferenceResolution resolution =
        referenceResolution(plist::valueForKey(dict, "refType"), plist::valueForKey(dict, "sourceTree"));
    EXPECT_EQ(resolution.refType, c.refType) << c.object;
    // Comparing the optional itself tells a source tree that isn't reported from one that is
    // reported with some name.
    EXPECT_EQ(resolution.namedSourceTree, c.namedSourceTree) << c.object;
  }
}

// One object of each class as the root's only reference; the description of the node the
// archive made for it.
struct DescriptionCase {
  // The object's text with its braces but without an ID; the test puts it in the table under R.
  const char* object;
  const char* expected;
};

// A case prints as its object, not as the bytes of two pointers.
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.object; }

// Parameterized so that each object is a test of its own: one wrong description doesn't hide the
// others, and the failing one can be run alone.
class Descriptions : public ::testing::TestWithParam<DescriptionCase> {};

// Goes through a real archive instead of calling a factory, so the choice of class from isa and
// fallbackIsa is tested together with the description.
TEST_P(Descriptions, AreExact) {
  const auto& [objectText, expected] = GetParam();
  LogCapture log;  // the placeholders of absent references stay out of the test output
  // The case's object is the only one in the table. IDs it names, such as V and E in the last
  // cases, lead nowhere, and the description must come out right all the same.
  auto archive = load(projectText(std::string("R = ") + objectText + ";", "R"));
  EXPECT_EQ(archive->rootObject()->description(), expected);
}

// Values print as the file has them: the mask 0002147483647 keeps its zeros and the flag 00 stays
// 00, which would be lost if they were turned into numbers. Lists and dictionaries print in a
// short form even where a string is usual, as for a group's name. Only refType is translated, from
// its number to a name.
INSTANTIATE_TEST_SUITE_P(
    NodeClasses, Descriptions,
    ::testing::Values(
        DescriptionCase{"{isa = PBXProject; projectDirPath = \"\";}", "PBXProject { projectDirPath =  }"},
        DescriptionCase{"{isa = PBXProject;}", "PBXProject { projectDirPath = (null) }"},
        DescriptionCase{
            "{isa = PBXGroup; name = Sources; refType = 4;}",
            "PBXGroup { name = Sources, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) }"},
        DescriptionCase{
            "{isa = PBXVariantGroup; name = Sources; refType = 4;}",
            "PBXVariantGroup { name = Sources, path = (null), refType = Relative to Enclosing Group, sourceTree "
            "= (null) }"},
        DescriptionCase{"{isa = PBXGroup; path = {a = b;}; sourceTree = \"<group>\"; name = (x, y);}",
                        "PBXGroup { name = (x, y), path = {a = b; }, refType = Absolute Path, sourceTree = <group> }"},
        DescriptionCase{
            "{isa = PBXFileReference; path = main.c; explicitFileType = sourcecode.c; refType = 2; "
            "sourceTree = SOURCE_ROOT; includeInIndex = 0;}",
            "PBXFileReference { path = main.c, explicitFileType = sourcecode.c, refType = Relative to Project, "
            "sourceTree = SOURCE_ROOT, includeInIndex = 0 }"},
        DescriptionCase{"{isa = PBXFileReference;}",
                        "PBXFileReference { path = (null), explicitFileType = (null), refType = Absolute Path, "
                        "sourceTree = (null), includeInIndex = (null) }"},
        DescriptionCase{"{isa = PBXNativeTarget; name = Viewer; productType = \"com.apple.product-type.tool\"; "
                        "productInstallPath = /usr/bin; productName = viewer; buildSettings = {A = 1;};}",
                        "PBXNativeTarget { name = Viewer, productType = com.apple.product-type.tool, "
                        "productInstallPath = /usr/bin, productName = viewer, buildSettings = {A = 1; } }"},
        DescriptionCase{"{isa = PBXApplicationTarget; name = Tool; productInstallPath = /Applications; "
                        "productName = Tool; buildSettings = {}; productSettingsXML = \"<plist/>\";}",
                        "PBXApplicationTarget { name = Tool, productInstallPath = /Applications, productName = Tool, "
                        "buildSettings = {}, productSettingsXML = <plist/> }"},
        DescriptionCase{"{isa = PBXFrameworkTarget;}",
                        "PBXFrameworkTarget { name = (null), productInstallPath = (null), productName = (null), "
                        "buildSettings = (null), productSettingsXML = (null) }"},
        DescriptionCase{"{isa = PBXBuildPhase; productInstallPath = Headers; buildActionMask = 0002147483647; "
                        "runOnlyForDeploymentPostprocessing = 00;}",
                        "PBXBuildPhase { productInstallPath = Headers, buildActionMask = 0002147483647, "
                        "runOnlyForDeploymentPostprocessing = 00 }"},
        DescriptionCase{"{isa = PBXRezBuildPhase;}",
                        "PBXRezBuildPhase { productInstallPath = (null), buildActionMask = (null), "
                        "runOnlyForDeploymentPostprocessing = (null) }"},
        DescriptionCase{"{isa = PBXHeadersBuildPhase;}",
                        "PBXHeadersBuildPhase { productInstallPath = (null), buildActionMask = (null), "
                        "runOnlyForDeploymentPostprocessing = (null) }"},
        DescriptionCase{"{isa = PBXBuildFile; settings = {ATTRIBUTES = (Public, Client);};}",
                        "PBXBuildFile { settings = {ATTRIBUTES = (Public, Client); } }"},
        DescriptionCase{"{isa = PBXBuildFile;}", "PBXBuildFile { settings = (null) }"},
        DescriptionCase{"{isa = PBXBuildStyle; name = Development; buildSettings = {COPY_PHASE_STRIP = NO;};}",
                        "PBXBuildStyle { name = Development, buildSettings = {COPY_PHASE_STRIP = NO; } }"},
        // A node made through "fallbackIsa" prints the class it was made as.
        DescriptionCase{"{isa = PBXNewerKind; fallbackIsa = PBXFileReference; path = Assets;}",
                        "PBXFileReference { path = Assets, explicitFileType = (null), refType = Absolute Path, "
                        "sourceTree = (null), includeInIndex = (null) }"},
        // The old reference kinds and the version group print their own names; a missing
        // "refType" still shows as "Absolute Path", whatever the source tree.
        DescriptionCase{
            "{isa = PBXFolderReference; fallbackIsa = PBXFileReference; path = Assets; sourceTree = SOURCE_ROOT;}",
            "PBXFolderReference { path = Assets, explicitFileType = (null), refType = Absolute Path, "
            "sourceTree = SOURCE_ROOT, includeInIndex = (null) }"},
        DescriptionCase{
            "{isa = PBXFrameworkReference; path = Cocoa.framework; refType = 0;}",
            "PBXFrameworkReference { path = Cocoa.framework, explicitFileType = (null), refType = Absolute Path, "
            "sourceTree = (null), includeInIndex = (null) }"},
        DescriptionCase{
            "{isa = XCVersionGroup; path = M.xcdatamodeld; sourceTree = \"<group>\"; currentVersion = V;}",
            "XCVersionGroup { name = (null), path = M.xcdatamodeld, refType = Absolute Path, sourceTree = <group> }"},
        DescriptionCase{
            "{isa = PBXFileSystemSynchronizedRootGroup; path = App; sourceTree = \"<group>\"; exceptions = (E);}",
            "PBXFileSystemSynchronizedRootGroup { name = (null), path = App, sourceTree = <group> }"},
        DescriptionCase{"{isa = PBXFileSystemSynchronizedRootGroup;}",
                        "PBXFileSystemSynchronizedRootGroup { name = (null), path = (null), sourceTree = (null) }"}));

// The children of each class: the description of every child from index -1 to count, so the
// index ranges and what lies outside them are all checked.
struct ChildrenCase {
  // The objects table as text, where each object carries a name key, because the children are told
  // apart by that name alone.
  const char* objects;  // the root is R
  // The expected number of children. It also fixes the length of the list below, which is two
  // longer.
  std::int32_t count;
  std::vector<const char*> children;  // index -1, 0, ..., count; "" for none
};

void PrintTo(const ChildrenCase& c, std::ostream* out) { *out << c.objects; }

// Shares one test body among the classes, so a rule for the edges of the index range is checked
// the same way for all of them.
class Children : public ::testing::TestWithParam<ChildrenCase> {};

// The "name" of a child's object data; "" for no child.
std::string nameOf(const std::shared_ptr<ProjectNode>& node) {
  // Keeps the two kinds of nothing apart: an index outside the range gives no node, while a
  // reference that leads nowhere gives a placeholder node.
  if (!node) return "";
  // A placeholder for an absent object has no name to find, so it shows as (null) in the expected
  // lists. The name is read from the object data because not each class has an accessor for it.
  return plist::describe(plist::valueForKey(node->objectData(), "name"));
}

// Reads one index before the first child and one after the last, since those are the calls where a
// wrong bound would show.
TEST_P(Children, FollowTheIndexRanges) {
  const ChildrenCase& c = GetParam();
  LogCapture log;
  auto archive = load(projectText(c.objects, "R"));
  // The reference is valid as long as the archive, which lives to the end of the test.
  const ProjectNode& root = *archive->rootObject();
  ASSERT_TRUE(root.offersCount());
  ASSERT_EQ(root.count(), c.count);
  // Guards the lookup in the loop, which uses i + 1 as its position. For the project with six
  // children the list must have eight entries: position 0 for index -1, positions 1 to 6 for the
  // children and position 7 for index 6.
  ASSERT_EQ(c.children.size(), static_cast<std::size_t>(c.count) + 2);
  for (std::int32_t i = -1; i <= c.count; ++i) {
    // The index is signed, so the shift by one is done before the conversion; index -1 becomes
    // position 0 and never a huge unsigned number.
    EXPECT_EQ(nameOf(root.objectAtIndex(i)), c.children[static_cast<std::size_t>(i + 1)]) << "index " << i;
  }
}

// The children of a class lie in fixed blocks, one after the other, and an empty block takes no
// room. For the native target with phases h and s and rule u, the product is 0, the phases 1 and
// 2, and the rule 1 + 2 = 3. With one phase and no rules, the first dependency moves up to 2. The
// product and the main group keep index 0 even when absent, held by a placeholder, so the blocks
// after them don't shift.
INSTANTIATE_TEST_SUITE_P(
    NodeClasses, Children,
    ::testing::Values(
        // Two build styles and three targets: the main group, the styles, the targets.
        ChildrenCase{"R = {isa = PBXProject; buildStyles = (S1, S2); targets = (T1, T2, T3); mainGroup = G;};"
                     "S1 = {isa = PBXBuildStyle; name = s1;}; S2 = {isa = PBXBuildStyle; name = s2;};"
                     "T1 = {isa = PBXNativeTarget; name = t1;}; T2 = {isa = PBXApplicationTarget; name = t2;};"
                     "T3 = {isa = PBXToolTarget; name = t3;}; G = {isa = PBXGroup; name = g;};",
                     6,
                     {"", "g", "s1", "s2", "t1", "t2", "t3", ""}},
        ChildrenCase{"R = {isa = PBXProject; mainGroup = G;}; G = {isa = PBXGroup; name = g;};", 1, {"", "g", ""}},
        // No mainGroup key: the placeholder for an absent ID still takes index 0.
        ChildrenCase{"R = {isa = PBXProject; buildStyles = (S1);}; S1 = {isa = PBXBuildStyle; name = s1;};",
                     2,
                     {"", "(null)", "s1", ""}},
        // Lists under the wrong kind of value stay empty.
        ChildrenCase{"R = {isa = PBXProject; buildStyles = S1; targets = {a = T1;}; mainGroup = G;};"
                     "S1 = {isa = PBXBuildStyle; name = s1;}; T1 = {isa = PBXNativeTarget; name = t1;};"
                     "G = {isa = PBXGroup; name = g;};",
                     1,
                     {"", "g", ""}},
        // A dangling child keeps its place.
        ChildrenCase{"R = {isa = PBXGroup; children = (A, MISSING, B);}; A = {isa = PBXFileReference; name = a;};"
                     "B = {isa = PBXGroup; name = b;};",
                     3,
                     {"", "a", "(null)", "b", ""}},
        ChildrenCase{
            "R = {isa = PBXVariantGroup; children = (A);}; A = {isa = PBXFileReference; name = a;};", 1, {"", "a", ""}},
        ChildrenCase{"R = {isa = PBXGroup; children = A;}; A = {isa = PBXFileReference; name = a;};", 0, {"", ""}},
        ChildrenCase{"R = {isa = PBXFileReference; name = f;};", 0, {"", ""}},
        // A version group shows its model versions; a synchronized folder shows its exception
        // sets, not what a "children" key would name.
        ChildrenCase{"R = {isa = XCVersionGroup; children = (A, B);}; A = {isa = PBXFileReference; name = a;};"
                     "B = {isa = PBXFileReference; name = b;};",
                     2,
                     {"", "a", "b", ""}},
        ChildrenCase{"R = {isa = PBXFileSystemSynchronizedRootGroup; children = (A);}; A = {isa = PBXFileReference;};",
                     0,
                     {"", ""}},
        ChildrenCase{"R = {isa = PBXBuildStyle; name = s;};", 0, {"", ""}},
        // Two phases, one rule, no dependencies.
        ChildrenCase{"R = {isa = PBXNativeTarget; productReference = P; buildPhases = (H, S); buildRules = (U);};"
                     "P = {isa = PBXFileReference; name = p;}; H = {isa = PBXHeadersBuildPhase; name = h;};"
                     "S = {isa = PBXSourcesBuildPhase; name = s;}; U = {isa = PBXBuildRule; name = u;};",
                     4,
                     {"", "p", "h", "s", "u", ""}},
        // No rules: the first dependency follows the phases.
        ChildrenCase{"R = {isa = PBXNativeTarget; productReference = P; buildPhases = (H); dependencies = (D, E);};"
                     "P = {isa = PBXFileReference; name = p;}; H = {isa = PBXBuildPhase; name = h;};"
                     "D = {isa = PBXTargetDependency; name = d;}; E = {isa = PBXTargetDependency; name = e;};",
                     4,
                     {"", "p", "h", "d", "e", ""}},
        ChildrenCase{"R = {isa = PBXNativeTarget; buildPhases = (H); buildRules = (U); dependencies = (D);};"
                     "H = {isa = PBXBuildPhase; name = h;}; U = {isa = PBXBuildRule; name = u;};"
                     "D = {isa = PBXTargetDependency; name = d;};",
                     4,
                     {"", "(null)", "h", "u", "d", ""}},
        ChildrenCase{
            "R = {isa = PBXApplicationTarget; productReference = P; buildPhases = (H, S); dependencies = (D);};"
            "P = {isa = PBXApplicationReference; name = p;}; H = {isa = PBXHeadersBuildPhase; name = h;};"
            "S = {isa = PBXSourcesBuildPhase; name = s;}; D = {isa = PBXTargetDependency; name = d;};",
            4,
            {"", "p", "h", "s", "d", ""}},
        ChildrenCase{"R = {isa = PBXFrameworkTarget; buildPhases = (H); dependencies = (D);};"
                     "H = {isa = PBXRezBuildPhase; name = h;}; D = {isa = PBXTargetDependency; name = d;};",
                     3,
                     {"", "(null)", "h", "d", ""}},
        // The same build file twice is the same node twice.
        ChildrenCase{"R = {isa = PBXSourcesBuildPhase; files = (A, B, A);}; A = {isa = PBXBuildFile; name = a;};"
                     "B = {isa = PBXBuildFile; name = b;};",
                     3,
                     {"", "a", "b", "a", ""}}));

// A build file has one child and gives it for whatever index is asked, unlike the classes above,
// which give no node outside their range. The second project has no fileRef, where the child is a
// placeholder.
TEST(BuildFile, EveryIndexGivesItsFileReference) {
  LogCapture log;
  for (const char* objects :
       {"R = {isa = PBXBuildFile; fileRef = F;}; F = {isa = PBXFileReference;};", "R = {isa = PBXBuildFile;};"}) {
    auto archive = load(projectText(objects, "R"));
    const ProjectNode& file = *archive->rootObject();
    // The count stays 1 although more indexes answer, so a walk that goes by the count meets the
    // reference once.
    EXPECT_EQ(file.count(), 1);
    // Without this check the loop would also pass if all the indexes gave null.
    ASSERT_NE(file.objectAtIndex(0), nullptr);
    // Compares the nodes themselves, so a new node made for each call would fail.
    for (std::int32_t i : {-1, 1, 99}) EXPECT_EQ(file.objectAtIndex(i), file.objectAtIndex(0));
  }
}

// Parses the text here instead of using load, because the dictionary is needed afterwards to look
// up the values the nodes should hold. Some keys have an unusual kind of value, a dictionary as
// projectDirPath and a list as path, to show that nodes neither convert nor reject them.
TEST(NodeFields, PlainValuesAreHeldAsTheFileHasThem) {
  auto dict = parse(projectText(
      "R = {isa = PBXProject; projectDirPath = {a = b;}; mainGroup = G;};"
      "G = {isa = PBXGroup; path = (x); name = Sources; children = (F);};"
      "F = {isa = PBXFileReference; path = main.c; sourceTree = \"<group>\"; explicitFileType = 7; refType = 3;};",
      "R"));
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& project = dynamic_cast<const PBXProject&>(*archive->rootObject());
  const auto& group = dynamic_cast<const PBXGroup&>(*project.mainGroup());
  // The checked access throws if the group came out empty, where a plain index would read past the
  // end.
  const auto& file = dynamic_cast<const PBXFileReference&>(*group.children().at(0));
  // The very values of the dictionary, not copies.
  EXPECT_EQ(project.projectDirPath().get(), object(dict, "R")->find("projectDirPath"));
  EXPECT_EQ(group.path().get(), object(dict, "G")->find("path"));
  EXPECT_EQ(group.name().get(), object(dict, "G")->find("name"));
  // A key that the object lacks gives a null value and no default, while the reference type, which
  // is a name worked out from the value, still answers Absolute Path.
  EXPECT_EQ(group.sourceTree(), nullptr);
  EXPECT_EQ(group.refType(), "Absolute Path");
  EXPECT_EQ(file.path().get(), object(dict, "F")->find("path"));
  EXPECT_EQ(file.sourceTree().get(), object(dict, "F")->find("sourceTree"));
  // The 7 is no file type, but the node keeps it as it stands; nothing at this level judges the
  // value.
  EXPECT_EQ(file.explicitFileType().get(), object(dict, "F")->find("explicitFileType"));
  EXPECT_EQ(file.includeInIndex(), nullptr);
  // The stored 3 decides the name, and the <group> source tree beside it has no say.
  EXPECT_EQ(file.refType(), "Relative to Build Product");
  EXPECT_EQ(file.objectData().get(), object(dict, "F").get());
  // The project has neither list, so both counts are 0, and asking for an entry gives null for an
  // index past the end as well as for a negative one.
  EXPECT_EQ(project.buildStyleCount(), 0);
  EXPECT_EQ(project.targetCount(), 0);
  EXPECT_EQ(project.buildStyleAtIndex(0), nullptr);
  EXPECT_EQ(project.targetAtIndex(-1), nullptr);
}

// Checks that each accessor reads its own key. The values all differ, pn and pi in one target and
// apn and api in the other, because the comparison is by address and equal short strings may be
// shared by the reader. With equal texts, an accessor that read the wrong key could still pass.
TEST(NodeFields, TargetAccessorsGiveTheStoredValues) {
  auto dict = parse(projectText(
      "R = {isa = PBXProject; targets = (N, A); mainGroup = P;};"
      "N = {isa = PBXNativeTarget; name = n; productType = t; productName = pn; productInstallPath = pi;"
      "     buildSettings = {X = 1;}; productReference = P;};"
      "A = {isa = PBXFrameworkTarget; name = a; productSettingsXML = x; productName = apn; productInstallPath = api;"
      "     buildSettings = {Y = 2;}; productReference = P;};"
      "P = {isa = PBXFileReference;};",
      "R"));
  // Started before the archive is made, since the entries compared at the end are written during
  // the inflation.
  LogCapture log;
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& project = dynamic_cast<const PBXProject&>(*archive->rootObject());
  const auto& native = dynamic_cast<const PBXNativeTarget&>(*project.targetAtIndex(0));
  // The object is a PBXFrameworkTarget, which has no accessors of its own to test and is reached
  // through its base class.
  const auto& framework = dynamic_cast<const PBXApplicationTarget&>(*project.targetAtIndex(1));
  // The two table entries are looked up once and held, and the addresses found in them are
  // compared with what the accessors give.
  const auto n = object(dict, "N");
  const auto a = object(dict, "A");
  EXPECT_EQ(native.name().get(), n->find("name"));
  EXPECT_EQ(native.productType().get(), n->find("productType"));
  EXPECT_EQ(native.productName().get(), n->find("productName"));
  EXPECT_EQ(native.productInstallPath().get(), n->find("productInstallPath"));
  EXPECT_EQ(native.buildSettings().get(), n->find("buildSettings"));
  EXPECT_EQ(framework.name().get(), a->find("name"));
  EXPECT_EQ(framework.productSettingsXML().get(), a->find("productSettingsXML"));
  EXPECT_EQ(framework.productName().get(), a->find("productName"));
  EXPECT_EQ(framework.productInstallPath().get(), a->find("productInstallPath"));
  EXPECT_EQ(framework.buildSettings().get(), a->find("buildSettings"));
  // Both targets name P as their product, so they must share one node.
  EXPECT_EQ(native.productReference(), framework.productReference());
  EXPECT_EQ(native.productReference()->className(), "PBXFileReference");
  // P is referred to three times: by each target and as the project's main group. The first
  // reference makes the node and the two later ones write an entry each.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMultiple, kMultiple}));
}

}  // namespace
