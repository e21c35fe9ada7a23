// The listing walk: the log pieces it appends and the needed files it collects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copier/CopierFixture.h"
#include "model/PBXArchive.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "plist/PropertyList.h"

namespace {

using copiertest::expand;
using copiertest::projectText;

// One project and what its walk must produce. "pieces" holds the separate appends to the log in
// order, and "neededFiles" the collected paths in order. Both are compared whole, so an extra,
// missing or reordered entry fails the case.
struct ListingCase {
  // Serves twice: as the label printed for a failing case and as the suffix of the generated test
  // name. GoogleTest accepts only letters, digits and underscores there, and two cases in this
  // suite must not share a name. The struct keeps bare pointers for this and for "objects", so
  // string literals, which live for the whole run, are what belongs here.
  const char* name;
  // The objects table besides the root; "MAIN" is the main group.
  const char* objects;
  // "$P" stands for the project folder, "$Q" for the folder above it.
  std::vector<std::string> pieces;
  // Paths as seen from the project folder, without the "$P" and "$Q" markers. With the project in
  // /p/App, /p/App/src/a.m is expected as "src/a.m" and /p/Shared/u.m as "../Shared/u.m". For
  // /q/y.m two steps up are needed, out of App and out of p, which gives "../../q/y.m". A file can
  // appear in "pieces" and be absent here, as those below a group named Frameworks or Products
  // are.
  std::vector<std::string> neededFiles;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

// The project folder is /p/App; the listing never looks at the disk.
class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, AppendsEachPieceAndCollectsTheNeededFiles) {
  const ListingCase& c = GetParam();
  testsupport::QuietLog quiet;
  const std::string folder = "/p/App";

  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.pbxArchive =
      PBXArchive::initWithDictionary(plist::propertyListFromString(projectText(c.objects)), folder + "/App.xcodeproj");
  delegate.neededFiles = std::vector<std::string>{"left over from an earlier run"};
  delegate.printFilePathsInProject(folder);

  EXPECT_EQ(log.pieces, expand(c.pieces, folder));
  ASSERT_TRUE(delegate.neededFiles.has_value());
  EXPECT_EQ(*delegate.neededFiles, c.neededFiles);
}

// The cases fix how a stored "refType" picks the base: 0 takes the path as it stands, 2 starts at
// the project folder, 3 at its "build" folder and 4 at the enclosing group. With 7, or with
// neither "refType" nor a source tree, the path is listed unchanged, as "odd.m" and "main.m" are.
// So a.m with 4 inside the group at "src" becomes /p/App/src/a.m. A child that is a build file, or
// an identifier with no object such as GONE, adds nothing, not even a prefix.
INSTANTIATE_TEST_SUITE_P(
    Listing, ListingTest,
    ::testing::Values(ListingCase{"GroupsFilesFrameworksAndProducts",
                                  R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (CLS, SHU, FWK, PRD); };
        CLS = {isa = PBXGroup; name = Classes; refType = 4; children = (AM); };
        AM = {isa = PBXFileReference; path = a.m; refType = 4; };
        SHU = {isa = PBXFileReference; path = ../Shared/u.m; refType = 4; };
        FWK = {isa = PBXGroup; name = Frameworks; refType = 4; children = (KIT); };
        KIT = {isa = PBXFileReference; path = /lib/Kit.framework; refType = 0; };
        PRD = {isa = PBXGroup; name = Products; refType = 4; children = (APP); };
        APP = {isa = PBXFileReference; path = App.app; refType = 3; };
)",
                                  {"\n", "Classes", "\n\t", "$P/a.m", "\n", "$Q/Shared/u.m", "\n", "Frameworks", "\n\t",
                                   "/lib/Kit.framework", "\n", "Products", "\n\t", "$P/build/App.app"},
                                  {"a.m", "../Shared/u.m"}},
                      ListingCase{"EachRefTypeResolvesAgainstItsOwnBase",
                                  R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (ABS, OUT, BARE, PRJ, BLD, UNK, SRC); };
        ABS = {isa = PBXFileReference; path = /p/App/x.m; refType = 0; };
        OUT = {isa = PBXFileReference; path = /q/y.m; refType = 0; };
        BARE = {isa = PBXFileReference; path = main.m; };
        PRJ = {isa = PBXFileReference; path = ../Shared/u.m; refType = 2; };
        BLD = {isa = PBXFileReference; path = x; refType = 3; };
        UNK = {isa = PBXFileReference; path = odd.m; refType = 7; };
        SRC = {isa = PBXGroup; name = Src; path = src; refType = 4; children = (SA); };
        SA = {isa = PBXFileReference; path = a.m; refType = 4; };
)",
                                  {"\n", "$P/x.m", "\n", "/q/y.m", "\n", "main.m", "\n", "$Q/Shared/u.m", "\n",
                                   "$P/build/x", "\n", "odd.m", "\n", "Src", "\n\t", "$P/src/a.m"},
                                  {"x.m", "../../q/y.m", "main.m", "../Shared/u.m", "build/x", "odd.m", "src/a.m"}},
                      ListingCase{"ExclusionNestsAndUnwinds",
                                  R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (FWK, AFTER); };
        FWK = {isa = PBXGroup; name = Frameworks; refType = 4; children = (PRD, INNER, DEEP); };
        PRD = {isa = PBXGroup; name = Products; refType = 4; children = (P1); };
        P1 = {isa = PBXFileReference; path = p1; refType = 4; };
        INNER = {isa = PBXFileReference; path = inner; refType = 4; };
        DEEP = {isa = PBXGroup; name = Sub; path = sub; refType = 4; children = (D1); };
        D1 = {isa = PBXFileReference; path = d1; refType = 4; };
        AFTER = {isa = PBXFileReference; path = after; refType = 4; };
)",
                                  {"\n", "Frameworks", "\n\t", "Products", "\n\t\t", "$P/p1", "\n\t", "$P/inner",
                                   "\n\t", "Sub", "\n\t\t", "$P/sub/d1", "\n", "$P/after"},
                                  {"after"}},
                      ListingCase{"OnlyTheExactNamesExclude",
                                  R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (LOW, SING, BYPATH, ARR); };
        LOW = {isa = PBXGroup; name = frameworks; refType = 4; children = (F1); };
        F1 = {isa = PBXFileReference; path = f1; refType = 4; };
        SING = {isa = PBXGroup; name = Framework; refType = 4; children = (F2); };
        F2 = {isa = PBXFileReference; path = f2; refType = 4; };
        BYPATH = {isa = PBXGroup; path = Frameworks; refType = 4; children = (F3); };
        F3 = {isa = PBXFileReference; path = f3; refType = 4; };
        ARR = {isa = PBXGroup; name = (Frameworks); refType = 4; children = (F4); };
        F4 = {isa = PBXFileReference; path = f4; refType = 4; };
)",
                                  {"\n", "frameworks", "\n\t", "$P/f1", "\n", "Framework", "\n\t", "$P/f2", "\n",
                                   "\n\t", "$P/Frameworks/f3", "\n", "\n\t", "$P/f4"},
                                  {"f1", "f2", "Frameworks/f3", "f4"}},
                      ListingCase{"VariantGroupsDuplicatesAndOtherChildren",
                                  R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (VAR, DUP, DUP, BF, GONE, STR); };
        VAR = {isa = PBXVariantGroup; name = Main.nib; path = en.lproj; refType = 4; children = (NIB); };
        NIB = {isa = PBXFileReference; path = Main.nib; refType = 4; };
        DUP = {isa = PBXFileReference; path = twice.c; refType = 4; };
        BF = {isa = PBXBuildFile; fileRef = DUP; };
        STR = {isa = PBXFileReference; path = (not, a, string); name = 7; refType = 4; };
)",
                                  {"\n", "Main.nib", "\n\t", "$P/en.lproj/Main.nib", "\n", "$P/twice.c", "\n",
                                   "$P/twice.c", "\n", "$P/"},
                                  {"en.lproj/Main.nib", "twice.c", "twice.c", ""}},
                      ListingCase{"AbsoluteGroupWithoutPathPutsItsChildrenAtTheRoot",
                                  R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (ROOTED); };
        ROOTED = {isa = PBXGroup; name = Rooted; refType = 0; children = (RA); };
        RA = {isa = PBXFileReference; path = opt/data/hosts; refType = 4; };
)",
                                  {"\n", "Rooted", "\n\t", "/opt/data/hosts"},
                                  {"../../opt/data/hosts"}},
                      // Without "refType" the source tree decides; a stored "refType" still wins over it.
                      ListingCase{
                          "SourceTreeDecidesWhenRefTypeIsAbsent",
                          R"(
        MAIN = {isa = PBXGroup; sourceTree = "<group>"; children = (SUB, PRJ, BLD, ABS, NONE, BOTH); };
        SUB = {isa = PBXGroup; name = Sub; path = sub; sourceTree = "<group>"; children = (IN, UP); };
        IN = {isa = PBXFileReference; path = in.m; sourceTree = "<group>"; };
        UP = {isa = PBXFileReference; path = ../../Shared/u.m; sourceTree = "<group>"; };
        PRJ = {isa = PBXFileReference; path = Info.plist; sourceTree = SOURCE_ROOT; };
        BLD = {isa = PBXFileReference; path = App.app; sourceTree = BUILT_PRODUCTS_DIR; };
        ABS = {isa = PBXFileReference; path = /p/App/abs.m; sourceTree = "<absolute>"; };
        NONE = {isa = PBXFileReference; path = bare.m; };
        BOTH = {isa = PBXFileReference; path = both.m; refType = 0; sourceTree = "<group>"; };
)",
                          {"\n", "Sub", "\n\t", "$P/sub/in.m", "\n\t", "$Q/Shared/u.m", "\n", "$P/Info.plist", "\n",
                           "$P/build/App.app", "\n", "$P/abs.m", "\n", "bare.m", "\n", "both.m"},
                          {"sub/in.m", "../Shared/u.m", "Info.plist", "build/App.app", "abs.m", "bare.m", "both.m"}},
                      // A named source tree lies outside the project: listed as "$(NAME)/path", never
                      // collected, and neither are the entries resolved inside it; an entry of its own
                      // source tree inside such a group is collected as usual.
                      ListingCase{"NamedSourceTreesAreListedButNotCollected",
                                  R"(
        MAIN = {isa = PBXGroup; sourceTree = "<group>"; children = (UIKIT, NOPATH, SDK, DEV, AFTER); };
        UIKIT = {isa = PBXFileReference; path = System/Library/Frameworks/UIKit.framework; sourceTree = SDKROOT; };
        NOPATH = {isa = PBXFileReference; sourceTree = MY_LIBS; };
        SDK = {isa = PBXGroup; name = Libs; path = usr/lib; sourceTree = SDKROOT; children = (Z, DEEP, OWN); };
        Z = {isa = PBXFileReference; path = libz.tbd; sourceTree = "<group>"; };
        DEEP = {isa = PBXGroup; name = Deep; path = swift; sourceTree = "<group>"; children = (S); };
        S = {isa = PBXFileReference; path = libswiftCore.tbd; sourceTree = "<group>"; };
        OWN = {isa = PBXFileReference; path = own.m; sourceTree = SOURCE_ROOT; };
        DEV = {isa = PBXGroup; name = Dev; sourceTree = DEVELOPER_DIR; children = (XCT); };
        XCT = {isa = PBXFileReference; path = XCTest.framework; sourceTree = "<group>"; };
        AFTER = {isa = PBXFileReference; path = after.m; sourceTree = "<group>"; };
)",
                                  {"\n",     "$(SDKROOT)/System/Library/Frameworks/UIKit.framework",
                                   "\n",     "$(MY_LIBS)/",
                                   "\n",     "Libs",
                                   "\n\t",   "$(SDKROOT)/usr/lib/libz.tbd",
                                   "\n\t",   "Deep",
                                   "\n\t\t", "$(SDKROOT)/usr/lib/swift/libswiftCore.tbd",
                                   "\n\t",   "$P/own.m",
                                   "\n",     "Dev",
                                   "\n\t",   "$(DEVELOPER_DIR)/XCTest.framework",
                                   "\n",     "$P/after.m"},
                                  {"own.m", "after.m"}},
                      // The old reference kinds are file references; a version group and a synchronized
                      // folder are one entry each, their bundle or folder, whatever the version group holds.
                      ListingCase{"ReferenceKindsVersionGroupsAndSynchronizedFolders",
                                  R"(
        MAIN = {isa = PBXGroup; sourceTree = "<group>"; children = (FOLDER, TOOL, MODEL, SYNC, FWK); };
        FOLDER = {isa = PBXFolderReference; path = Assets; refType = 4; };
        TOOL = {isa = PBXExecutableFileReference; path = tool; refType = 3; };
        MODEL = {isa = XCVersionGroup; name = Model; path = ../Model.xcdatamodeld; sourceTree = "<group>"; children = (V1, V2); currentVersion = V2; };
        V1 = {isa = PBXFileReference; path = V1.xcdatamodel; sourceTree = "<group>"; };
        V2 = {isa = PBXFileReference; path = V2.xcdatamodel; sourceTree = "<group>"; };
        SYNC = {isa = PBXFileSystemSynchronizedRootGroup; path = Sources; sourceTree = "<group>"; exceptions = (EX); };
        EX = {isa = PBXFileSystemSynchronizedBuildFileExceptionSet; membershipExceptions = (a.swift); };
        FWK = {isa = PBXGroup; name = Frameworks; sourceTree = "<group>"; children = (KIT, KITSYNC); };
        KIT = {isa = PBXFrameworkReference; path = Kit.framework; sourceTree = "<group>"; };
        KITSYNC = {isa = PBXFileSystemSynchronizedRootGroup; path = KitSources; sourceTree = "<group>"; };
)",
                                  {"\n", "$P/Assets", "\n", "$P/build/tool", "\n", "$Q/Model.xcdatamodeld", "\n",
                                   "$P/Sources", "\n", "Frameworks", "\n\t", "$P/Kit.framework", "\n\t",
                                   "$P/KitSources"},
                                  {"Assets", "build/tool", "../Model.xcdatamodeld", "Sources"}},
                      // Files written by Xcode 2 and later store no "refType": there a group without a
                      // name shows its path, as Xcode shows it. A group with neither, and a group of an
                      // older file, keep the bare line.
                      ListingCase{"GroupsWithoutANameShowTheirPathWhenNoRefTypeIsStored",
                                  R"(
        MAIN = {isa = PBXGroup; sourceTree = "<group>"; children = (SRC, VAR, BARE, OLD); };
        SRC = {isa = PBXGroup; path = Sources/App; sourceTree = "<group>"; children = (A); };
        A = {isa = PBXFileReference; path = a.swift; sourceTree = "<group>"; };
        VAR = {isa = PBXVariantGroup; path = en.lproj; sourceTree = "<group>"; children = (S); };
        S = {isa = PBXFileReference; path = Main.strings; sourceTree = "<group>"; };
        BARE = {isa = PBXGroup; sourceTree = "<group>"; children = (B); };
        B = {isa = PBXFileReference; path = b.swift; sourceTree = "<group>"; };
        OLD = {isa = PBXGroup; path = Old; refType = 4; children = (C); };
        C = {isa = PBXFileReference; path = c.m; refType = 4; };
)",
                                  {"\n", "Sources/App", "\n\t", "$P/Sources/App/a.swift", "\n", "en.lproj", "\n\t",
                                   "$P/en.lproj/Main.strings", "\n", "\n\t", "$P/b.swift", "\n", "\n\t", "$P/Old/c.m"},
                                  {"Sources/App/a.swift", "en.lproj/Main.strings", "b.swift", "Old/c.m"}},
                      ListingCase{"MainGroupThatIsNoGroupListsNothing",
                                  R"(
        MAIN = {isa = PBXFileReference; path = lonely.c; refType = 4; };
)",
                                  {},
                                  {}}),
    [](const ::testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

// The walk of one group, as the delegate offers it: its children resolved against the path
// given, the needed files appended to those already there.
TEST(Listing, OneGroupIsWalkedOnItsOwn) {
  testsupport::QuietLog quiet;
  // SRC is the group to be walked. It holds a plain file, an excluded group and a file whose path
  // climbs out of the project folder, so one walk covers collecting, skipping and relative paths.
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (SRC); };
        SRC = {isa = PBXGroup; name = Src; path = src; refType = 4; children = (A, FWK, SHARED); };
        A = {isa = PBXFileReference; path = a.m; refType = 4; };
        FWK = {isa = PBXGroup; name = Frameworks; refType = 4; children = (K); };
        K = {isa = PBXFileReference; path = Kit.framework; refType = 4; };
        SHARED = {isa = PBXFileReference; path = ../../Shared/u.m; refType = 4; };
)";
  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.pbxArchive =
      PBXArchive::initWithDictionary(plist::propertyListFromString(projectText(objects)), "/p/App/App.xcodeproj");
  // Unlike the walk of a whole project, this one must keep what is already in the list, so
  // "main.m" is expected to stay in front of the new entries.
  delegate.neededFiles = std::vector<std::string>{"main.m"};
  // Despite its name, "main" is SRC, the first child of the main group. The reference cast throws
  // std::bad_cast if the root is not a project, while the pointer cast gives null if the child is
  // not a group. The pointer owns nothing, so the delegate must keep this archive until the walk
  // is over.
  const auto* main = dynamic_cast<const PBXGroup*>(
      dynamic_cast<const PBXProject&>(*delegate.pbxArchive->rootObject()).mainGroup()->objectAtIndex(0).get());
  // Stops the test before the pointer is dereferenced below.
  ASSERT_NE(main, nullptr);
  // The path passed in is already that of SRC itself, so the group's own "src" is not added again:
  // a.m becomes /p/App/src/a.m, not /p/App/src/src/a.m.
  delegate.recursivelyPrintFilesInGroup(*main, "/p/App/src");
  // The walked group's own name, Src, is not printed, and its children start at the bare "\n"
  // prefix although no project walk ran before. For u.m, the two steps up from /p/App/src lead to
  // /p, hence /p/Shared/u.m.
  EXPECT_EQ(log.text(), "\n/p/App/src/a.m\nFrameworks\n\t/p/App/src/Kit.framework\n/p/Shared/u.m");
  // The entries are relative to the project folder, not to the path passed in: "src/a.m" rather
  // than "a.m". This test gives that folder only through the archive's path. Kit.framework is in
  // the log but not here, because its group is named Frameworks.
  EXPECT_EQ(*delegate.neededFiles, (std::vector<std::string>{"main.m", "src/a.m", "../Shared/u.m"}));
}

// Guards the indentation shared by the whole process: a walk that goes several levels deep must
// hand back the prefix it started with, or the next project would begin too far to the right.
TEST(Listing, SecondProjectIsListedWithTheSameIndentation) {
  testsupport::QuietLog quiet;
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (G); };
        G = {isa = PBXGroup; name = Frameworks; refType = 4; children = (H); };
        H = {isa = PBXGroup; name = Deeper; refType = 4; children = (F); };
        F = {isa = PBXFileReference; path = f.c; refType = 4; };
)";
  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  // Both passes use the same delegate and log, and only the archive is replaced, so anything the
  // first walk leaves behind would show in the second.
  for (const char* folder : {"/first/App", "/second/App"}) {
    delegate.pbxArchive = PBXArchive::initWithDictionary(plist::propertyListFromString(projectText(objects)),
                                                         std::string(folder) + "/App.xcodeproj");
    delegate.printFilePathsInProject(folder);
    // The list was not set beforehand, so the walk itself must have created it before it can be
    // read here. It stays empty because f.c lies below Frameworks, even though its direct parent,
    // Deeper, is not an excluded name.
    EXPECT_TRUE(delegate.neededFiles->empty()) << folder;
  }
  // The log keeps the output of both walks, one after the other. The two halves differ only in the
  // folder: Frameworks has no tab, Deeper one and f.c two in each.
  EXPECT_EQ(log.text(),
            "\nFrameworks\n\tDeeper\n\t\t/first/App/f.c"
            "\nFrameworks\n\tDeeper\n\t\t/second/App/f.c");
}

}  // namespace
