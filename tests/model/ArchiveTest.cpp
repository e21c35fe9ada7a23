// Loading a project dictionary: inflation through the identity map, placeholders, fallback
// classes, and the archive's own browser operations and paths.
#include <gtest/gtest.h>

#include <regex>

#include "ModelTestSupport.h"
#include "model/PBXArchive.h"
#include "model/PBXDummyObject.h"
#include "model/PBXFileReference.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

// Feeds PBXArchive small project dictionaries, mostly written as text, and checks the nodes it
// builds together with the exact sequence of log entries. Tests that check the log open a
// LogCapture before loading, because the entries are made while the archive inflates its root and
// what hangs from it. Tests on the Inflation fixture also keep the parsed dictionary, so a node's
// data can be compared with the table entry it came from. The last test asks projectProblem about
// dictionaries without building an archive.
TEST(PBXArchiveLoading, WithoutDictionaryTheRootIsAPlaceholderForAbsentData) {
  LogCapture log;
  auto archive = PBXArchive::initWithDictionary(nullptr, "/projects/Tool/Tool.xcodeproj");
  ASSERT_NE(archive->rootObject(), nullptr);
  EXPECT_EQ(archive->rootObject()->className(), "PBXDummyObject");
  EXPECT_EQ(archive->rootObject()->objectData(), nullptr);
  // One absent object leaves these three entries in this order. The same triple is expected below
  // wherever a reference leads to no data, so a change in wording or order shows up in several
  // tests.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMissing, kNullData, banner(nullptr)}));
  EXPECT_EQ(archive->description(), "PBXArchive { archiveVersion = (null) }");
  EXPECT_EQ(archive->projectPath(), "/projects/Tool/Tool.xcodeproj");
}

TEST(PBXArchiveLoading, BrowserOperationsAndFolderPaths) {
  auto archive = load(projectText("R = {isa = PBXProject;};", "R"));
  EXPECT_EQ(archive->description(), "PBXArchive { archiveVersion = 1 }");
  EXPECT_TRUE(archive->offersCount());
  EXPECT_EQ(archive->count(), 1);
  // With a count of 1 only index 0 is in range, yet the archive answers -1, 1 and 7 with its root
  // too, so callers can't use a null result to find the end.
  for (std::int32_t index : {0, 1, -1, 7}) {
    EXPECT_EQ(archive->objectAtIndex(index), archive->rootObject()) << index;
  }
  // The helper gets only text here, so both values depend on the project path it supplies. The
  // product path is the folder path plus "build".
  EXPECT_EQ(archive->projectFolderPath(), "/projects/Tool");
  EXPECT_EQ(archive->buildProductPath(), "/projects/Tool/build");
}

TEST(PBXArchiveLoading, NonStringArchiveVersionPrintsAsTheFileHasIt) {
  // There is no rootObject and the table is empty, which doesn't matter here: the description
  // depends on the version value alone, printed in property list form when it is an array.
  auto archive = load("{ archiveVersion = (1, 2); objects = {}; }");
  EXPECT_EQ(archive->description(), "PBXArchive { archiveVersion = (1, 2) }");
}

TEST(PBXArchiveLoading, MissingRootObjectKeyAndMissingObjectsTable) {
  // In the last case rootObject is present but is a dictionary, so it can't serve as an ID.
  for (std::string_view text : {"{ objects = { R = {isa = PBXProject;}; }; }",  // no rootObject
                                "{ rootObject = R; }",                          // no objects table
                                "{ objects = R; rootObject = R; }",             // objects is no dictionary
                                "{ objects = { R = {isa = PBXProject;}; }; rootObject = {a = b;}; }"}) {
    // Declared inside the loop so that each text is checked against its own entries and not those
    // of the texts before it.
    LogCapture log;
    auto archive = load(text);
    EXPECT_EQ(archive->rootObject()->className(), "PBXDummyObject") << text;
    EXPECT_EQ(log.entries(), (std::vector<std::string>{kMissing, kNullData, banner(nullptr)})) << text;
  }
}

// Object data reached through the fixture's parsed dictionary, for identity checks.
class Inflation : public ::testing::Test {
 protected:
  // The dictionary handed to the archive is the one kept in dict, which is what makes comparing
  // objectData() with object(dict, id) meaningful. A project object must be given under the ID R,
  // which is named as the root.
  std::shared_ptr<PBXArchive> loadObjects(std::string_view objects) {
    dict = parse(projectText(objects, "R"));
    return PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  }
  // Replaced by each loadObjects call, so entries looked up for an earlier load don't belong to
  // the current archive.
  plist::PlistRef dict;
};

TEST_F(Inflation, ObjectReferencedTwiceIsOneNodeAndTheSecondReferenceIsLogged) {
  LogCapture log;
  auto archive = loadObjects(
      "R = {isa = PBXProject; mainGroup = G;};"
      "G = {isa = PBXGroup; children = (F, H, F);};"
      "H = {isa = PBXGroup; children = (F);};"
      "F = {isa = PBXFileReference; path = a.c;};");
  // The cast to a reference throws if the root is not a PBXProject, which fails the test at this
  // point. The group is held by reference, so the archive must stay alive while it is used.
  const auto& group = dynamic_cast<const PBXProject&>(*archive->rootObject()).mainGroup();
  ASSERT_EQ(group->count(), 3);
  EXPECT_EQ(group->objectAtIndex(0), group->objectAtIndex(2));
  EXPECT_EQ(group->objectAtIndex(1)->objectAtIndex(0), group->objectAtIndex(0));
  // F is referenced three times: G's first child builds it, then H's child and G's third child
  // find it already made. That gives 3 - 1 = 2 entries.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMultiple, kMultiple}));
  EXPECT_EQ(group->objectAtIndex(0)->objectData(), object(dict, "F"));
}

TEST_F(Inflation, DanglingIdReferencedTwiceGivesOnePlaceholder) {
  LogCapture log;
  auto archive = loadObjects(
      "R = {isa = PBXProject; mainGroup = G;};"
      "G = {isa = PBXGroup; children = (X, X);};");
  const auto& group = dynamic_cast<const PBXProject&>(*archive->rootObject()).mainGroup();
  ASSERT_EQ(group->count(), 2);
  EXPECT_EQ(group->objectAtIndex(0)->className(), "PBXDummyObject");
  EXPECT_EQ(group->objectAtIndex(0), group->objectAtIndex(1));
  // The first reference to X builds the placeholder and logs the usual three entries. The second
  // finds no data again, hence another kMissing, but then finds the placeholder already made, so
  // kMultiple follows and there is no second banner.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMissing, kNullData, banner(nullptr), kMissing, kMultiple}));
}

TEST_F(Inflation, AbsentAndNonStringIdsGiveDistinctPlaceholders) {
  LogCapture log;
  // The second child is a dictionary where an ID belongs: it counts as an absent ID.
  auto archive = loadObjects(
      "R = {isa = PBXProject; mainGroup = G;};"
      "G = {isa = PBXGroup; children = (X, {isa = PBXGroup;}, (F));};");
  const auto& project = dynamic_cast<const PBXProject&>(*archive->rootObject());
  const auto& group = project.mainGroup();
  ASSERT_EQ(group->count(), 3);
  EXPECT_EQ(group->objectAtIndex(1)->className(), "PBXDummyObject");
  EXPECT_EQ(group->objectAtIndex(1)->objectData(), nullptr);
  // Without an ID string there is nothing to share a placeholder under, so the dictionary and the
  // array each get their own, unlike the repeated X in the test above.
  EXPECT_NE(group->objectAtIndex(1), group->objectAtIndex(2));
  const std::vector<std::string> absent{kMissing, kNullData, banner(nullptr)};
  std::vector<std::string> expected;
  // Three children with three entries each make nine, and no kMultiple among them, since no child
  // is found already made.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), absent.begin(), absent.end());
  EXPECT_EQ(log.entries(), expected);
}

TEST_F(Inflation, ClassChoiceByIsaAndFallbackIsa) {
  // One row: the text of object G, the class its node must have, and whether choosing that class
  // must log a fallback entry.
  struct Case {
    const char* object;
    const char* className;
    bool fallbackLogged;
  };
  // A usable isa wins silently, even when fallbackIsa names another class. An absent isa or one
  // that is an array leaves the choice to fallbackIsa, and that is logged. Naming PBXDummyObject
  // outright does not trigger the fallback, and PBXArchive can't be had as an object of the table.
  const Case cases[] = {
      {"{isa = PBXGroup;}", "PBXGroup", false},
      {"{isa = PBXReferenceProxy; fallbackIsa = PBXGroup;}", "PBXGroup", true},
      {"{isa = PBXFolderReference; fallbackIsa = PBXGroup;}", "PBXFolderReference", false},
      {"{isa = PBXGroup; fallbackIsa = PBXFileReference;}", "PBXGroup", false},
      {"{isa = PBXReferenceProxy; fallbackIsa = PBXReference;}", "PBXDummyObject", false},
      {"{isa = PBXDummyObject; fallbackIsa = PBXGroup;}", "PBXDummyObject", false},
      {"{isa = PBXArchive;}", "PBXDummyObject", false},
      {"{fallbackIsa = PBXFileReference;}", "PBXFileReference", true},
      {"{isa = (PBXGroup); fallbackIsa = PBXGroup;}", "PBXGroup", true},
      {"{isa = XCSwiftPackageProductDependency; fallbackIsa = {a = PBXGroup;};}", "PBXDummyObject", false},
  };
  for (const Case& c : cases) {
    LogCapture log;
    auto archive = loadObjects("R = {isa = PBXProject; mainGroup = G;}; G = " + std::string(c.object) + ";");
    const auto& group = dynamic_cast<const PBXProject&>(*archive->rootObject()).mainGroup();
    EXPECT_EQ(group->className(), c.className) << c.object;
    // Looked up after loadObjects, which has just replaced dict with this row's dictionary.
    const plist::PlistRef data = object(dict, "G");
    std::vector<std::string> expected;
    if (c.fallbackLogged) {
      // Filled from the stored values rather than from the row's text, so the same template serves
      // rows whose isa is absent or an array.
      expected.push_back(
          platform::stringWithFormat("PBXArchive: %@ not present, falling back on %@. objData = { %@ }\n\n",
                                     plist::valueForKey(data, "isa"), plist::valueForKey(data, "fallbackIsa"), data));
    }
    // The string_view makes this compare characters, where two const char pointers would compare
    // addresses. The object exists, so its banner carries the data and comes without the kMissing
    // and kNullData entries.
    if (std::string_view(c.className) == "PBXDummyObject") expected.push_back(banner(data));
    EXPECT_EQ(log.entries(), expected) << c.object;
  }
}

TEST_F(Inflation, FallbackLogNamesBothClassesAndTheData) {
  LogCapture log;
  loadObjects(
      "R = {isa = PBXProject; mainGroup = G;}; G = {isa = PBXReferenceProxy; fallbackIsa = PBXGroup; name = V;};");
  // Stops the test before entry 0 is read from an empty list. The text below is spelled out in
  // full, so it also pins the wording that the table test above builds with a format.
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0],
            "PBXArchive: PBXReferenceProxy not present, falling back on PBXGroup. "
            "objData = { {isa = PBXReferenceProxy; fallbackIsa = PBXGroup; name = V; } }\n\n");
}

TEST_F(Inflation, PlaceholderBannerShowsIsaAndWholeData) {
  LogCapture log;
  auto archive = loadObjects("R = {isa = PBXToolTarget; name = \"My Tool\";};");
  // A placeholder for an object that is in the table keeps that object's dictionary; only one for
  // absent data has null here.
  EXPECT_EQ(archive->rootObject()->objectData(), object(dict, "R"));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"\n********** PBXDummyObject (PBXToolTarget) **********\n"
                                                     "{isa = PBXToolTarget; name = \"My Tool\"; }\n"
                                                     " ---------- PBXDummyObject (PBXToolTarget) ----------\n"}));
}

TEST_F(Inflation, DefaultDescriptionNamesClassAndAddress) {
  LogCapture log;
  auto archive = loadObjects("R = {isa = PBXToolTarget;};");
  const ProjectNode& node = *archive->rootObject();
  char address[32];
  // The address differs from run to run, so the expected text is made from the node itself. The
  // pointer must be passed as void for %p.
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&node));
  EXPECT_EQ(node.description(), "<PBXDummyObject: " + std::string(address) + ">");
  // The check above accepts whatever spelling %p yields; this one requires 0x followed by
  // lowercase hex digits.
  EXPECT_TRUE(std::regex_match(*node.description(), std::regex("<PBXDummyObject: 0x[0-9a-f]+>")));
  // A placeholder is a leaf: it gives null even for index 0, where the archive would give its
  // root.
  EXPECT_FALSE(node.offersCount());
  EXPECT_EQ(node.count(), 0);
  EXPECT_EQ(node.objectAtIndex(0), nullptr);
}

// Children are entered in the identity map before their parent, so a later reference to a
// child finds it, and a later reference to the parent finds the same parent.
TEST_F(Inflation, NodesCreatedDuringAnInitializationAreSharedLater) {
  LogCapture log;
  auto archive = loadObjects(
      "R = {isa = PBXProject; buildStyles = (); targets = (T); mainGroup = G;};"
      "T = {isa = PBXNativeTarget; productReference = G;};"
      "G = {isa = PBXGroup; children = (F);};"
      "F = {isa = PBXFileReference;};");
  const auto& project = dynamic_cast<const PBXProject&>(*archive->rootObject());
  EXPECT_EQ(project.targetAtIndex(0)->objectAtIndex(0), project.mainGroup());
  // G is referenced by T and by the project. Whichever comes first builds it and the other finds
  // it, so exactly one entry is expected; F is referenced once and adds none.
  EXPECT_EQ(log.entries(), std::vector<std::string>{kMultiple});
}

// An ID that the objects table gives twice is named once, before anything is inflated, and the
// object is its last entry; many repeats stay one line.
TEST(PBXArchiveLoading, RepeatedObjectIDsAreNamedInOneEntryAndTheLastObjectIsUsed) {
  const std::string group = "{isa = PBXGroup; name = first; children = ();}";
  // The two entries differ only in name, which shows which of them was used, and they stand on
  // both sides of R, so the first is already there when R is read.
  const std::string twice =
      "AAAAAAAAAAAAAAAAAAAAAAAA = {isa = PBXGroup; name = first; children = ();};"
      "R = {isa = PBXProject; mainGroup = AAAAAAAAAAAAAAAAAAAAAAAA;};"
      "AAAAAAAAAAAAAAAAAAAAAAAA = {isa = PBXGroup; name = last; children = ();};";
  {
    LogCapture log;
    auto archive = load(projectText(twice, "R"));
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries()[0],
              "Ooops. The objects table lists 1 ID more than once; the last object of each is used: "
              "AAAAAAAAAAAAAAAAAAAAAAAA");
    // The group is referenced once and has no children, so inflation adds nothing to the line
    // about the repeated ID.
    EXPECT_EQ(log.entries().size(), 1u);
    const auto& project = dynamic_cast<const PBXProject&>(*archive->rootObject());
    ASSERT_NE(project.mainGroup(), nullptr);
    EXPECT_NE(line(*project.mainGroup()).find("last"), std::string::npos) << tree(*archive);
  }
  {
    std::string objects = "R = {isa = PBXProject; mainGroup = G100;};";
    // Two rounds give each of G100 to G111 twice. Three-digit numbers keep file order and text
    // order the same, so the expected list fits either.
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 12; ++i) objects += "G" + std::to_string(100 + i) + " = " + group + ";";
    }
    LogCapture log;
    load(projectText(objects, "R"));
    // Ten IDs are written out and the rest counted: 12 - 10 = 2 more. Only G100 is reached from
    // the project, so the line covers the whole table and not just the inflated objects.
    EXPECT_EQ(log.entries(), std::vector<std::string>{
                                 "Ooops. The objects table lists 12 IDs more than once; the last object of each "
                                 "is used: G100, G101, G102, G103, G104, G105, G106, G107, G108, G109 and 2 more"});
  }
}

// Why a dictionary holds no project; the same dictionaries still load, with a placeholder root.
TEST(PBXArchiveLoading, ProjectProblemSaysWhyADictionaryIsNoProject) {
  const struct {
    const char* text;
    // The exact message expected, or nullopt where the dictionary does count as a project.
    std::optional<std::string> problem;
  } cases[] = {
      {"{ archiveVersion = 1; }", "not a project: no objects table"},
      {"{ objects = (R); rootObject = R; }", "not a project: no objects table"},
      {"{ objects = { R = {isa = PBXProject;}; }; }", "not a project: no root object"},
      {"{ objects = { R = {isa = PBXProject;}; }; rootObject = (R); }", "not a project: no root object"},
      {"{ objects = {}; rootObject = R; }", "not a project: the root object R is not in the objects table"},
      {"{ objects = { R = {isa = PBXProject;}; }; rootObject = R; }", std::nullopt},
      // An unknown class for the root is a project all the same: it loads as a placeholder.
      {"{ objects = { R = {isa = Unknown;}; }; rootObject = R; }", std::nullopt},
  };
  // The first row lacks both the table and the root and must report the table, so the order of the
  // checks matters as well as their wording.
  for (const auto& c : cases) {
    EXPECT_EQ(projectProblem(parse(c.text)), c.problem) << c.text;
  }
  EXPECT_EQ(projectProblem(nullptr), "not a project: no project dictionary");
  // An array is a valid property list but no dictionary, so it gets the same answer as null.
  EXPECT_EQ(projectProblem(plist::propertyListFromString("(a)")), "not a project: no project dictionary");
}

}  // namespace
