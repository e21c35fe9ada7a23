// Whole runs over the small project trees in tests/fixtures/subprojects: sub-projects beside
// the main project, projects that refer to each other, local Swift packages, and sub-projects
// that cannot be read. Each checks the exact output log and the gathered tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "copier/CopierFixture.h"
#include "support/LogCapture.h"

namespace {

using copiertest::expand;
using Lines = std::vector<std::string>;

// Holds copies of the results, so a test can compare them after the run and the log capture inside
// gather() have ended.
struct Gathered {
  std::string log;
  Lines tree;  // of the gathered folder
  // Entries caught while the run was going on, apart from the output log above.
  Lines systemLog;
};

// Copies the fixture `name` into a scratch folder and opens `package` (relative to it).
Gathered gather(testsupport::TempFolder& scratch, const std::string& name, const std::string& package,
                const std::string& projectFolder, void (*prepare)(testsupport::TempFolder&) = nullptr) {
  scratch.copyFrom(std::string(BINDLE_FIXTURES) + "/subprojects/" + name);
  // Runs after the fixture is in place and before anything is opened, so it can add what the
  // fixture can't hold, such as a link to a copied folder.
  if (prepare) prepare(scratch);
  // Must stand before the run: the line below does all its work in the constructor, and entries
  // made earlier than the capture would be missed.
  testsupport::LogCapture systemLog;
  copiertest::OpenedRun run(scratch.path(package));
  const std::string folder = scratch.path(projectFolder);
  // The gathered folder sits inside the project folder and bears the same name, so "App" is read
  // back from "App/App".
  return {run.log.text(), scratch.tree(projectFolder + "/" + copiertest::fs::path(folder).filename().string()),
          systemLog.entries()};
}

// The sub-project's paths are resolved from Lib, but their places in the gathered tree are worked
// out from App. Mixing up the two folders would misplace either the listing or the copies.
TEST(SubProject, BesideTheMainProjectIsWalkedAgainstItsOwnFolderAndCollectedFromTheMainOne) {
  testsupport::TempFolder scratch;
  const Gathered g = gather(scratch, "Above", "App/App.xcodeproj", "App");
  // The sub-project's entries are indented one level below its own line. Its path src/x.c becomes
  // $Q/Lib/src/x.c, with $Q the parent of $P. The library under Products is listed but never
  // copied.
  EXPECT_EQ(g.log, expand("\n$P/main.c"
                          "\n$Q/Lib/Lib.xcodeproj"
                          "\n\t$Q/Lib/lib.c"
                          "\n\tSrc"
                          "\n\t\t$Q/Lib/src/x.c"
                          "\n\t$Q/Lib/README"
                          "\n\tProducts"
                          "\n\t\t$Q/Lib/build/libLib.a"
                          "\n\n--------------------\n"
                          "\nDest Folder: $P/App/App"
                          "\nCopied File: $P/App/App/main.c"
                          "\nCopied File: $P/App/Lib/Lib.xcodeproj"
                          "\nCopied File: $P/App/Lib/lib.c"
                          "\nCopied File: $P/App/Lib/src/x.c"
                          "\nCopied File: $P/App/Lib/README"
                          "\nCopied File: $P/App/App/App.xcodeproj",
                          scratch.path("App")));
  // Takes the package's first entry and drops the leading "f ", leaving name and contents. The
  // expected tree can then demand an identical project file without repeating its text here.
  const std::string appProject = scratch.tree("App/App.xcodeproj").at(0).substr(2);
  // App and Lib stand side by side as they do in the source, which keeps relative references
  // between them valid. There is no Lib/build, as the product was not collected.
  EXPECT_EQ(g.tree, (Lines{"d App/", "d App/App.xcodeproj/", "d Lib/", "d Lib/Lib.xcodeproj/", "d Lib/src/",
                           "f App/App.xcodeproj/" + appProject, "f App/main.c = int main(void) { return 0; }\n",
                           "f Lib/Lib.xcodeproj/" + scratch.tree("Lib/Lib.xcodeproj").at(0).substr(2),
                           "f Lib/README = Lib\n", "f Lib/lib.c = int lib;\n", "f Lib/src/x.c = int x;\n"}));
}

TEST(SubProject, CycleAndSecondSpellingsAreWalkedOnce) {
  testsupport::TempFolder scratch;
  // The link gives B a second path that no handling of ".." could reduce to the first. The lambda
  // captures nothing, which lets it convert to the plain function pointer gather() takes.
  const Gathered g =
      gather(scratch, "Cycle", "A/A.xcodeproj", "A", [](testsupport::TempFolder& s) { s.link("B", "BLink"); });
  // B's reference back to A and the two other ways to B are listed and collected, nothing more;
  // the spelling with ".." is listed in its normal form. A's own package is therefore a needed
  // file; the second spelling of B and the package's own copy are then brought in already by
  // this run.
  EXPECT_EQ(g.log, expand("\n$P/a.c"
                          "\n$Q/B/B.xcodeproj"
                          "\n\t$Q/B/b.c"
                          "\n\t$Q/A/A.xcodeproj"
                          "\n$Q/B/B.xcodeproj"
                          "\n$Q/BLink/B.xcodeproj"
                          "\n\n--------------------\n"
                          "\nDest Folder: $P/A/A"
                          "\nCopied File: $P/A/A/a.c"
                          "\nCopied File: $P/A/B/B.xcodeproj"
                          "\nCopied File: $P/A/B/b.c"
                          "\nCopied File: $P/A/A/A.xcodeproj"
                          "\nCopied File: $P/A/B/B.xcodeproj"
                          "\nCopied File: $P/A/BLink/B.xcodeproj"
                          "\nCopied File: $P/A/A/A.xcodeproj",
                          scratch.path("A")));
  const std::string aProject = scratch.tree("A/A.xcodeproj").at(0).substr(2);
  const std::string bProject = scratch.tree("B/B.xcodeproj").at(0).substr(2);
  // BLink holds the package but no b.c, because B's files were collected only under the spelling
  // that was walked.
  EXPECT_EQ(g.tree, (Lines{"d A/", "d A/A.xcodeproj/", "d B/", "d B/B.xcodeproj/", "d BLink/", "d BLink/B.xcodeproj/",
                           "f A/A.xcodeproj/" + aProject, "f A/a.c = int a;\n", "f B/B.xcodeproj/" + bProject,
                           "f B/b.c = int b;\n", "f BLink/B.xcodeproj/" + bProject}));
}

TEST(LocalPackages, AreListedAfterTheMainGroupAndGatheredAsFolders) {
  testsupport::TempFolder scratch;
  const Gathered g = gather(scratch, "Packages", "App/App.xcodeproj", "App");
  // Each package is one line in the listing and one in the copy log, whatever it contains. Kit
  // lies beside the project and Local inside it, so both placements are covered.
  EXPECT_EQ(g.log, expand("\n$P/main.swift"
                          "\n$Q/Packages/Kit"
                          "\n$P/Local"
                          "\n\n--------------------\n"
                          "\nDest Folder: $P/App/App"
                          "\nCopied File: $P/App/App/main.swift"
                          "\nCopied File: $P/App/Packages/Kit"
                          "\nCopied File: $P/App/App/Local"
                          "\nCopied File: $P/App/App/App.xcodeproj",
                          scratch.path("App")));
  // The nested Sources/Kit/Kit.swift shows that a package folder is copied to its full depth,
  // though the log names only the folder.
  EXPECT_EQ(g.tree, (Lines{"d App/", "d App/App.xcodeproj/", "d App/Local/", "d Packages/", "d Packages/Kit/",
                           "d Packages/Kit/Sources/", "d Packages/Kit/Sources/Kit/",
                           "f App/App.xcodeproj/" + scratch.tree("App/App.xcodeproj").at(0).substr(2),
                           "f App/Local/Package.swift = // local\n", "f App/main.swift = print(1)\n",
                           "f Packages/Kit/Package.swift = // kit\n",
                           "f Packages/Kit/Sources/Kit/Kit.swift = struct Kit {}\n"}));
  // The package references are read, not inflated: no placeholder banner for them.
  EXPECT_EQ(g.systemLog, Lines{});
}

// A local package that the group tree names too (dragged into the navigator) is listed
// twice but gathered once, so the run reports no failure for it.
TEST(LocalPackages, NamedInTheGroupTreeTooAreGatheredOnce) {
  testsupport::TempFolder scratch;
  // KIT in the group tree and PKG in packageReferences both lead to the folder App/Kit, one
  // through path and the other through relativePath.
  scratch.write("App/App.xcodeproj/project.pbxproj", R"({
    archiveVersion = 1;
    objects = {
      ROOT = {isa = PBXProject; mainGroup = MAIN; packageReferences = (PKG); };
      MAIN = {isa = PBXGroup; children = (KIT); sourceTree = "<group>"; };
      KIT = {isa = PBXFileReference; lastKnownFileType = wrapper; path = Kit; sourceTree = "<group>"; };
      PKG = {isa = XCLocalSwiftPackageReference; relativePath = Kit; };
    };
    rootObject = ROOT;
  })");
  scratch.write("App/Kit/Package.swift", "// kit\n");

  copiertest::OpenedRun run(scratch.path("App/App.xcodeproj"));

  // Two listing lines but one copy line. Nothing lies outside the project folder, so the
  // destination is $P/App with no second App below it.
  EXPECT_EQ(run.log.text(), expand("\n$P/Kit"
                                   "\n$P/Kit"
                                   "\n\n--------------------\n"
                                   "\nDest Folder: $P/App"
                                   "\nCopied File: $P/App/Kit"
                                   "\nCopied File: $P/App/App.xcodeproj",
                                   scratch.path("App")));
  // The duplicate is already gone from the list of needed files, which holds the path relative to
  // the project folder.
  EXPECT_EQ(*run.delegate.neededFiles, Lines{"Kit"});
}

TEST(SubProject, ThatCannotBeReadGetsOneLineAndTheRunGoesOn) {
  testsupport::TempFolder scratch;
  const Gathered g = gather(scratch, "Unreadable", "App/App.xcodeproj", "App");
  // The message is indented like a child of the sub-project, in the place its contents would have
  // taken. Both packages are still copied, and ok.c, which comes after them, is still listed and
  // gathered.
  EXPECT_EQ(g.log, expand("\n$P/Broken.xcodeproj"
                          "\n\tCouldn't read sub-project: $P/Broken.xcodeproj/project.pbxproj"
                          "\n$P/Other.pbproj"
                          "\n\tCouldn't read sub-project: $P/Other.pbproj/project.pbxproj"
                          "\n$P/ok.c"
                          "\n\n--------------------\n"
                          "\nDest Folder: $P/App"
                          "\nCopied File: $P/App/Broken.xcodeproj"
                          "\nCopied File: $P/App/Other.pbproj"
                          "\nCopied File: $P/App/ok.c"
                          "\nCopied File: $P/App/App.xcodeproj",
                          scratch.path("App")));
  // Broken.xcodeproj holds nothing but an empty .keep, so it has no project file to read. An
  // unreadable package is copied as it is found.
  EXPECT_EQ(g.tree,
            (Lines{"d App.xcodeproj/", "d Broken.xcodeproj/", "d Other.pbproj/",
                   "f App.xcodeproj/" + scratch.tree("App/App.xcodeproj").at(0).substr(2),
                   "f Broken.xcodeproj/.keep = ", "f Other.pbproj/" + scratch.tree("App/Other.pbproj").at(0).substr(2),
                   "f ok.c = int ok;\n"}));
}

// Sub-projects whose project files are a FIFO with no writer and links to devices are refused
// unread: the run neither blocks nor reads for ever, and says so on each one's line.
TEST(SubProject, WhoseProjectFileIsNoRegularFileIsRefusedUnread) {
  testsupport::QuietLog quiet;
  testsupport::TempFolder scratch;
  const Gathered g = gather(scratch, "Unreadable", "App/App.xcodeproj", "App", [](testsupport::TempFolder& s) {
    const std::string other = s.path("App/Other.pbproj/project.pbxproj");
    copiertest::fs::remove(other);
    ::mkfifo(other.c_str(), 0600);
    copiertest::fs::create_symlink("/dev/zero", s.path("App/Broken.xcodeproj/project.pbxproj"));
  });
  const std::string listing = g.log.substr(0, g.log.find("\n\n--------------------\n"));
  EXPECT_EQ(listing, expand("\n$P/Broken.xcodeproj"
                            "\n\tCouldn't read sub-project: $P/Broken.xcodeproj/project.pbxproj"
                            "\n$P/Other.pbproj"
                            "\n\tCouldn't read sub-project: $P/Other.pbproj/project.pbxproj"
                            "\n$P/ok.c",
                            scratch.path("App")));
}

// Below a "Frameworks" group a sub-project is still walked and listed, but nothing of it is
// collected; a sub-project named by a relative path is not read at all.
TEST(SubProject, ExclusionCarriesIntoTheSubProjectAndRelativePathsAreNotRead) {
  testsupport::QuietLog quiet;
  testsupport::TempFolder scratch;
  // LIB and REL name the same package in two ways: LIB relative to its group, so it resolves to a
  // full path, and REL with refType 0, which leaves its path relative.
  scratch.write("App/App.xcodeproj/project.pbxproj", copiertest::projectText(R"(
        MAIN = {isa = PBXGroup; sourceTree = "<group>"; children = (FWK, REL); };
        FWK = {isa = PBXGroup; name = Frameworks; sourceTree = "<group>"; children = (LIB); };
        LIB = {isa = PBXFileReference; path = ../Lib/Lib.xcodeproj; sourceTree = "<group>"; };
        REL = {isa = PBXFileReference; path = Lib/Lib.xcodeproj; refType = 0; };
)"));
  // This project is readable, so a missing listing under REL comes from its relative path and not
  // from a broken file.
  scratch.write("Lib/Lib.xcodeproj/project.pbxproj", copiertest::projectText(R"(
        MAIN = {isa = PBXGroup; sourceTree = "<group>"; children = (LC); };
        LC = {isa = PBXFileReference; path = lib.c; sourceTree = "<group>"; };
)"));
  copiertest::RecordingLog log;
  // Drives the delegate directly so that only the walk runs and nothing is copied. The log is
  // declared first and therefore outlives the delegate that points to it.
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.pbxArchive = PBXArchive::initWithDictionary(
      plist::dictionaryWithContentsOfFile(scratch.path("App/App.xcodeproj/project.pbxproj")),
      scratch.path("App/App.xcodeproj"));
  delegate.printFilePathsInProject(scratch.path("App"));
  // lib.c appears below LIB, two levels under Frameworks, while REL is printed as written with no
  // children. No separator or copy lines follow, since no gathering took place.
  EXPECT_EQ(log.text(),
            expand("\nFrameworks\n\t$Q/Lib/Lib.xcodeproj\n\t\t$Q/Lib/lib.c\nLib/Lib.xcodeproj", scratch.path("App")));
  // The one entry comes from REL. Had the exclusion stopped at the sub-project's border, lib.c
  // would be here too.
  EXPECT_EQ(*delegate.neededFiles, Lines{"Lib/Lib.xcodeproj"});
}

}  // namespace
