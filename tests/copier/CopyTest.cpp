// End-to-end runs of the open-file run on small project trees: the copy report in the output
// log and the gathered tree on disk, compared exactly.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "copier/CopierFixture.h"
#include "model/PBXArchive.h"
#include "platform/PathUtilities.h"

namespace {

using copiertest::expand;
using copiertest::OpenedRun;
using copiertest::projectText;
using testsupport::TempFolder;
using Lines = std::vector<std::string>;

// The copy report starts with this text. The log has to receive it as one whole piece, because
// report() compares complete pieces with it and would not find it split or joined to another text.
constexpr const char* kSeparator = "\n\n--------------------\n";

// Writes <folder>/App.xcodeproj/project.pbxproj and returns the package's path.
std::string writeProject(const TempFolder& scratch, const std::string& folder, const std::string& objects) {
  // The content must be in place before a run opens the package. The path given back is that of
  // the .xcodeproj folder, not of the file inside it, since that folder is what
  // applicationOpenFile takes.
  scratch.write(folder + "/App.xcodeproj/project.pbxproj", projectText(objects));
  return scratch.path(folder + "/App.xcodeproj");
}

// Puts a hand-written expectation into plain byte order, the order the tree listings are compared
// in: "d App.xcodeproj/" comes before "d App/" because '.' is less than '/'. The list is taken by
// value, so a const list such as `complete` can be sorted for two comparisons.
Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The pieces appended after the first `skip` ones.
Lines piecesAfter(const copiertest::RecordingLog& log, std::size_t skip) {
  // The clamp keeps the start iterator inside the list: a `skip` beyond the number of pieces gives
  // an empty result instead of undefined behaviour.
  return Lines(log.pieces.begin() + static_cast<std::ptrdiff_t>(std::min(skip, log.pieces.size())), log.pieces.end());
}

// The copy report of one run: the pieces from the separator on.
Lines report(const copiertest::RecordingLog& log) {
  // Walks backwards so that a log holding two runs yields the report of the later one. The test
  // `i-- > 0` compares before it decrements, so the body sees size-1 down to 0 and an empty log
  // never enters the loop.
  for (std::size_t i = log.pieces.size(); i-- > 0;) {
    if (log.pieces[i] == kSeparator) return piecesAfter(log, i);
  }
  // Without a separator the result is empty, which fails the comparison with an expected report,
  // since those begin with the separator.
  return {};
}

// One file beside the project file and one a single step up, which is the smallest case where the
// destination needs a level of its own below the gathered folder. The text also appears byte for
// byte in the expected tree, through projectText().
const char* const kWorkedExample = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (MC, UT); };
        MC = {isa = PBXFileReference; path = main.c; refType = 4; };
        UT = {isa = PBXFileReference; path = ../Shared/util.c; refType = 4; };
)";

// GoogleTest builds a new fixture object for each test, so no test sees another one's files.
// quiet_ is declared first and therefore outlives scratch_ on destruction.
class Copy : public ::testing::Test {
 protected:
  testsupport::QuietLog quiet_;
  TempFolder scratch_;
};

// The single "../" makes the destination the gathered folder $P/App plus the last component of the
// project folder, giving $P/App/App. From there "../Shared/util.c" lands in $P/App/Shared/util.c,
// still inside the gathered folder, and the relative path between the two files stays valid.
TEST_F(Copy, WorkedExampleMirrorsTheFolderAboveTheProject) {
  const std::string package = writeProject(scratch_, "Tools/App", kWorkedExample);
  scratch_.write("Tools/App/main.c", "int main(void) { return 0; }\n");
  scratch_.write("Tools/Shared/util.c", "int util;\n");
  const std::string folder = scratch_.path("Tools/App");

  // Constructing the object performs the whole run, so the sources have to be on disk before this
  // point.
  OpenedRun run(package);

  // Compares the complete log, not just the report: the listing comes first, as a "\n" and a path
  // for each needed file in the order of the group's children, and then the report, with the
  // package copied last.
  EXPECT_EQ(run.log.pieces,
            expand({"\n", "$P/main.c", "\n", "$Q/Shared/util.c", kSeparator, "\nDest Folder: ", "$P/App/App",
                    "\nCopied File: ", "$P/App/App/main.c", "\nCopied File: ", "$P/App/Shared/util.c",
                    "\nCopied File: ", "$P/App/App/App.xcodeproj"},
                   folder));
  EXPECT_EQ(
      scratch_.tree("Tools/App/App"),
      sorted({"d App/", "d App/App.xcodeproj/", "f App/App.xcodeproj/project.pbxproj = " + projectText(kWorkedExample),
              "f App/main.c = int main(void) { return 0; }\n", "d Shared/", "f Shared/util.c = int util;\n"}));
}

// A second run finds the same bytes at every destination and reports them as copied; a
// destination the user edited differs and is never overwritten.
TEST_F(Copy, SecondRunOverwritesNothingAndReportsEveryDestination) {
  // Covers the three ways a destination can already exist: a file that was edited (main.c), a file
  // with equal bytes (util.c) and a whole folder (Resources).
  const std::string package = writeProject(scratch_, "Tools/App", R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (MC, UT, RES); };
        MC = {isa = PBXFileReference; path = main.c; refType = 4; };
        UT = {isa = PBXFileReference; path = ../Shared/util.c; refType = 4; };
        RES = {isa = PBXFileReference; path = Resources; refType = 4; };
)");
  scratch_.write("Tools/App/main.c", "original\n");
  scratch_.write("Tools/App/Resources/r.txt", "resource\n");
  scratch_.write("Tools/Shared/util.c", "util\n");
  const std::string folder = scratch_.path("Tools/App");

  // The delegate and log are held separately here because OpenedRun opens the package just once,
  // and both runs must go through the same delegate.
  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.applicationOpenFile(package);
  // Taken before the edit, so the tree expected at the end is this listing with a single line
  // changed.
  const Lines firstTree = scratch_.tree("Tools/App/App");
  // The user edits the gathered copy; a second run must leave the edit alone.
  scratch_.write("Tools/App/App/App/main.c", "edited in the copy\n");
  // Marks where the second run's pieces start, so that its listing can be checked as well as its
  // report.
  const std::size_t firstRun = log.pieces.size();
  delegate.applicationOpenFile(package);

  // The listing again has just three entries, so the needed files of the first run are not carried
  // over into the second. The edited main.c gives "Couldn't Copy", while the unchanged
  // destinations give "Copied File" although they were there already.
  EXPECT_EQ(piecesAfter(log, firstRun),
            expand({"\n", "$P/main.c", "\n", "$Q/Shared/util.c", "\n", "$P/Resources", kSeparator, "\nDest Folder: ",
                    "$P/App/App", "\nCouldn't Copy: ", "$P/App/App/main.c", "\nCopied File: ", "$P/App/Shared/util.c",
                    "\nCopied File: ", "$P/App/App/Resources", "\nCopied File: ", "$P/App/App/App.xcodeproj"},
                   folder));
  // Replacing the one line and comparing the full tree shows both that the edit survived and that
  // the second run added, removed or changed nothing else.
  Lines expected = firstTree;
  for (std::string& line : expected) {
    if (line == "f App/main.c = original\n") line = "f App/main.c = edited in the copy\n";
  }
  EXPECT_EQ(scratch_.tree("Tools/App/App"), expected);
}

// MC is listed twice and is reported twice, the second time as copied because its destination
// already holds the same bytes. The missing file is reported with its source path, $P/missing.c,
// while the refusal of an edited file in the second-run test names the destination.
TEST_F(Copy, ReportsMissingDuplicateAndFilteredNeededFiles) {
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (MC, GONE, MC, DS, LAST); };
        MC = {isa = PBXFileReference; path = main.c; refType = 4; };
        GONE = {isa = PBXFileReference; path = missing.c; refType = 4; };
        DS = {isa = PBXFileReference; path = .DS_Store; refType = 4; };
        LAST = {isa = PBXFileReference; path = last.c; refType = 4; };
)";
  const std::string package = writeProject(scratch_, "W/App", objects);
  scratch_.write("W/App/main.c", "main\n");
  scratch_.write("W/App/.DS_Store", "finder\n");
  scratch_.write("W/App/last.c", "last\n");

  OpenedRun run(package);

  // No upward steps: the destination is the gathered folder itself.
  EXPECT_EQ(report(run.log), expand({kSeparator, "\nDest Folder: ", "$P/App", "\nCopied File: ", "$P/App/main.c",
                                     "\nCouldn't Copy: ", "$P/missing.c", "\nCopied File: ", "$P/App/main.c",
                                     "\nCopied File: ", "$P/App/.DS_Store", "\nCopied File: ", "$P/App/last.c",
                                     "\nCopied File: ", "$P/App/App.xcodeproj"},
                                    scratch_.path("W/App")));
  // .DS_Store is missing here although the report has a "Copied File" line for it: a filtered file
  // counts as handled, not as a failure.
  EXPECT_EQ(scratch_.tree("W/App/App"),
            (Lines{"d App.xcodeproj/", "f App.xcodeproj/project.pbxproj = " + projectText(objects), "f last.c = last\n",
                   "f main.c = main\n"}));
}

// A needed file inside a needed folder that comes later (the package above all: current
// projects name files of their own package) makes the folder's destination first; the folder
// then goes on into it instead of failing, and the file is not copied twice. A second run
// finds everything in place and writes nothing.
TEST_F(Copy, ALaterNeededFolderGoesOnIntoTheFolderMadeForAFileInsideIt) {
  // The order of the children matters. Res/a.txt precedes Res, and the workspace file precedes the
  // package, which is copied after all needed files, so both folders already exist at the
  // destination when their own turn comes.
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (WS, A, RES); };
        WS = {isa = PBXFileReference; path = App.xcodeproj/project.xcworkspace/contents.xcworkspacedata; refType = 4; };
        A = {isa = PBXFileReference; path = Res/a.txt; refType = 4; };
        RES = {isa = PBXFileReference; path = Res; refType = 4; };
)";
  const std::string package = writeProject(scratch_, "W/App", objects);
  scratch_.write("W/App/App.xcodeproj/project.xcworkspace/contents.xcworkspacedata", "workspace\n");
  scratch_.write("W/App/App.xcodeproj/project.xcworkspace/other", "other\n");
  scratch_.write("W/App/Res/a.txt", "a\n");
  scratch_.write("W/App/Res/b.txt", "b\n");

  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.applicationOpenFile(package);

  const std::string folder = scratch_.path("W/App");
  // Res and the package are reported as copied even though their destination folders were there.
  // An existing folder is therefore not treated like an existing file with other content.
  EXPECT_EQ(report(log), expand({kSeparator, "\nDest Folder: ", "$P/App",
                                 "\nCopied File: ", "$P/App/App.xcodeproj/project.xcworkspace/contents.xcworkspacedata",
                                 "\nCopied File: ", "$P/App/Res/a.txt", "\nCopied File: ", "$P/App/Res",
                                 "\nCopied File: ", "$P/App/App.xcodeproj"},
                                folder));
  // Res/b.txt and project.xcworkspace/other are the telling entries: no needed file names them, so
  // they can only arrive if the copy of the folder goes on into the one that exists.
  const Lines complete{"d App.xcodeproj/",
                       "d App.xcodeproj/project.xcworkspace/",
                       "d Res/",
                       "f App.xcodeproj/project.pbxproj = " + projectText(objects),
                       "f App.xcodeproj/project.xcworkspace/contents.xcworkspacedata = workspace\n",
                       "f App.xcodeproj/project.xcworkspace/other = other\n",
                       "f Res/a.txt = a\n",
                       "f Res/b.txt = b\n"};
  EXPECT_EQ(scratch_.tree("W/App/App"), sorted(complete));

  // The second report equals the first, so comparing it proves little alone: had the second run
  // logged nothing, report() would return the first run's pieces. The later check that the log has
  // grown past this count rules that out.
  const std::size_t firstRun = log.pieces.size();
  delegate.applicationOpenFile(package);
  EXPECT_EQ(report(log), expand({kSeparator, "\nDest Folder: ", "$P/App",
                                 "\nCopied File: ", "$P/App/App.xcodeproj/project.xcworkspace/contents.xcworkspacedata",
                                 "\nCopied File: ", "$P/App/Res/a.txt", "\nCopied File: ", "$P/App/Res",
                                 "\nCopied File: ", "$P/App/App.xcodeproj"},
                                folder));
  EXPECT_GT(log.pieces.size(), firstRun);
  EXPECT_EQ(scratch_.tree("W/App/App"), sorted(complete));
}

// Current projects keep their sources in a folder named like the project folder, where the
// gathered folder would go. The copy then goes to a fresh name beside it, and the project's
// own folder gets nothing new, in the first run or in a later one.
TEST_F(Copy, AFolderOfTheProjectsOwnWhereTheGatheredFolderWouldGoIsLeftAlone) {
  // The group SRC has the path App, so its main.c lies in $P/App, the very name the gathered
  // folder would take. With no upward steps in the project, the destination is the gathered folder
  // itself.
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (SRC, UT); };
        SRC = {isa = PBXGroup; name = App; path = App; refType = 4; children = (MC); };
        MC = {isa = PBXFileReference; path = main.c; refType = 4; };
        UT = {isa = PBXFileReference; path = util.c; refType = 4; };
)";
  const std::string package = writeProject(scratch_, "W/App", objects);
  scratch_.write("W/App/App/main.c", "main\n");
  scratch_.write("W/App/util.c", "util\n");
  const std::string folder = scratch_.path("W/App");

  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.applicationOpenFile(package);

  // Only the gathered folder's name changes. Paths below it stay as in the project, so App/main.c
  // becomes "App (gathered)/App/main.c".
  EXPECT_EQ(
      report(log),
      expand({kSeparator, "\nDest Folder: ", "$P/App (gathered)", "\nCopied File: ", "$P/App (gathered)/App/main.c",
              "\nCopied File: ", "$P/App (gathered)/util.c", "\nCopied File: ", "$P/App (gathered)/App.xcodeproj"},
             folder));
  // The listing must hold the one source file and nothing more. A package or a util.c here would
  // mean the copy had gone into the project's own folder.
  EXPECT_EQ(scratch_.tree("W/App/App"), (Lines{"f main.c = main\n"}));
  const Lines gathered{"d App.xcodeproj/", "d App/", "f App.xcodeproj/project.pbxproj = " + projectText(objects),
                       "f App/main.c = main\n", "f util.c = util\n"};
  EXPECT_EQ(scratch_.tree("W/App/App (gathered)"), sorted(gathered));

  // By now both App and "App (gathered)" exist. The second run has to settle on the same fresh
  // name again, rather than the project's folder or a further name.
  delegate.applicationOpenFile(package);
  EXPECT_EQ(
      report(log),
      expand({kSeparator, "\nDest Folder: ", "$P/App (gathered)", "\nCopied File: ", "$P/App (gathered)/App/main.c",
              "\nCopied File: ", "$P/App (gathered)/util.c", "\nCopied File: ", "$P/App (gathered)/App.xcodeproj"},
             folder));
  EXPECT_EQ(scratch_.tree("W/App/App"), (Lines{"f main.c = main\n"}));
  EXPECT_EQ(scratch_.tree("W/App/App (gathered)"), sorted(gathered));
}

// The same set of files goes into the package and into a needed folder, because both copies have
// to apply the same filters, at the top level as well as in subfolders.
TEST_F(Copy, FiltersApplyAtEveryDepthOfThePackageAndOfANeededFolder) {
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (RES); };
        RES = {isa = PBXFileReference; path = Resources; refType = 4; };
)";
  const std::string package = writeProject(scratch_, "W/App", objects);
  for (const char* root : {"W/App/App.xcodeproj/", "W/App/Resources/"}) {
    const std::string r = root;
    scratch_.write(r + ".DS_Store", "x");
    scratch_.write(r + "me.pbxuser", "x");
    scratch_.write(r + "me.mode2", "x");
    scratch_.write(r + ".svn/entries", "x");
    scratch_.write(r + "deep/.svn/entries", "x");
    scratch_.write(r + "deep/.DS_Store", "x");
    scratch_.write(r + "deep/old.pbxuser", "x");
    scratch_.write(r + "deep/keep.txt", "kept");
    // Each filter is for its own kind: these are copied.
    scratch_.write(r + "deep/.svn-not/x", "kept");
    // Each of these four matches a filter in name but not in kind: .svn is dropped only as a
    // folder, .DS_Store and the mode2 extension only as files, and for me.pbxuser.txt the last
    // extension, txt, is the one that counts.
    scratch_.write(r + "kinds/.svn", "a file named .svn");
    scratch_.write(r + "kinds/.DS_Store/inside", "a folder named .DS_Store");
    scratch_.write(r + "kinds/layout.mode2/inside", "a folder with a filtered extension");
    scratch_.write(r + "kinds/me.pbxuser.txt", "another extension");
  }

  OpenedRun run(package);

  // Entries left out inside a folder get no line of their own. The report has one line for each
  // needed entry and one for the package.
  EXPECT_EQ(report(run.log), expand({kSeparator, "\nDest Folder: ", "$P/App", "\nCopied File: ", "$P/App/Resources",
                                     "\nCopied File: ", "$P/App/App.xcodeproj"},
                                    scratch_.path("W/App")));
  // Both deep/.svn and the filtered files are absent, while the folder deep remains for the sake
  // of what it still holds.
  const Lines kept{"d deep/",
                   "d deep/.svn-not/",
                   "d kinds/",
                   "d kinds/.DS_Store/",
                   "d kinds/layout.mode2/",
                   "f deep/.svn-not/x = kept",
                   "f deep/keep.txt = kept",
                   "f kinds/.DS_Store/inside = a folder named .DS_Store",
                   "f kinds/.svn = a file named .svn",
                   "f kinds/layout.mode2/inside = a folder with a filtered extension",
                   "f kinds/me.pbxuser.txt = another extension"};
  EXPECT_EQ(scratch_.tree("W/App/App/Resources"), kept);
  // The package holds the same kept entries plus its project file, which is added before sorting
  // so that its place in the list need not be known.
  Lines package_kept = kept;
  package_kept.push_back("f project.pbxproj = " + projectText(objects));
  std::sort(package_kept.begin(), package_kept.end());
  EXPECT_EQ(scratch_.tree("W/App/App/App.xcodeproj"), package_kept);
}

// The largest number of upward steps decides the destination. TOP has two, so the last two
// components of the project folder, Tools/App, go below the gathered folder. main.c then lands in
// Tools/App, the Shared files one step up in Tools/Shared, and t.c two steps up in Top.
TEST_F(Copy, DeeperReferencesAddOneLevelPerStep) {
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (MC, SH, TOP); };
        MC = {isa = PBXFileReference; path = main.c; refType = 4; };
        SH = {isa = PBXGroup; name = Shared; path = ../Shared; refType = 4; children = (U, V); };
        U = {isa = PBXFileReference; path = u.c; refType = 4; };
        V = {isa = PBXFileReference; path = sub/v.c; refType = 4; };
        TOP = {isa = PBXFileReference; path = ../../Top/t.c; refType = 2; };
)";
  const std::string package = writeProject(scratch_, "Work/Tools/App", objects);
  scratch_.write("Work/Tools/App/main.c", "m");
  scratch_.write("Work/Tools/Shared/u.c", "u");
  scratch_.write("Work/Tools/Shared/sub/v.c", "v");
  scratch_.write("Work/Top/t.c", "t");

  OpenedRun run(package);

  const Lines lines = report(run.log);
  // Guards the index below: piece 0 is the separator, piece 1 the "\nDest Folder: " label and
  // piece 2 the path. An assertion stops the test here instead of reading past the end.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], scratch_.path("Work/Tools/App/App/Tools/App"));
  EXPECT_EQ(scratch_.tree("Work/Tools/App/App"),
            sorted({"d Tools/", "d Tools/App/", "d Tools/App/App.xcodeproj/", "d Tools/Shared/", "d Tools/Shared/sub/",
                    "d Top/", "f Top/t.c = t", "f Tools/App/App.xcodeproj/project.pbxproj = " + projectText(objects),
                    "f Tools/App/main.c = m", "f Tools/Shared/sub/v.c = v", "f Tools/Shared/u.c = u"}));
}

// A ".." inside a partial path may climb out of the gathered folder; such a destination is
// refused and nothing is made for it. One that stays inside is copied. The listing makes its
// paths lexically normal, so the needed files are given here as the copy's input.
TEST_F(Copy, DestinationsOutsideTheGatheredFolderAreRefused) {
  // "Classes/../../../escaped.c" has no upward steps at its start, so the destination stays
  // $P/App. Resolved from there it gives Tools/escaped.c, outside the gathered folder.
  const std::string folder = scratch_.path("Tools/App");
  const std::string package = writeProject(scratch_, "Tools/App", R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (); };
)");
  scratch_.write("Tools/App/main.c", "m");
  scratch_.write("Tools/App/inner.c", "i");
  scratch_.write("Tools/App/Classes/c.c", "c");
  // From the project folder the same partial path resolves to this file at the top of the scratch
  // folder. The source therefore exists, and the expected refusal can't be put down to a missing
  // file.
  scratch_.write("escaped.c", "e");

  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  // Calling copyFilesInProject directly skips the listing, so the package, the archive and the
  // needed files have to be set by hand first.
  delegate.projectPackage = package;
  delegate.pbxArchive = PBXArchive::initWithDictionary(nullptr, package);
  delegate.neededFiles = Lines{"main.c", "Classes/../../../escaped.c", "Classes/../inner.c"};
  delegate.copyFilesInProject();

  EXPECT_EQ(report(log), expand({kSeparator, "\nDest Folder: ", "$P/App", "\nCopied File: ", "$P/App/main.c",
                                 "\nCouldn't Copy: ", "$P/App/Classes/../../../escaped.c", "\nCopied File: ",
                                 "$P/App/Classes/../inner.c", "\nCopied File: ", "$P/App/App.xcodeproj"},
                                folder));
  EXPECT_FALSE(copiertest::fs::exists(scratch_.path("Tools/escaped.c")));
  const Lines gathered = scratch_.tree("Tools/App/App");
  // Only the first entry and the last two are fixed. The entries between them, such as a possible
  // "d Classes/", are left open.
  EXPECT_EQ(gathered.front(), "d App.xcodeproj/");
  EXPECT_EQ(Lines(gathered.end() - 2, gathered.end()), (Lines{"f inner.c = i", "f main.c = m"}));
}

// An entry with more upward steps than the project folder has levels cannot be placed: it is
// refused, and the destination comes from the entries that fit, so every other entry lands
// where it would without it.
TEST_F(Copy, MoreUpwardStepsThanLevelsAreRefused) {
  const std::string folder = scratch_.path("Tools/App");
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (); };
)";
  const std::string package = writeProject(scratch_, "Tools/App", objects);
  scratch_.write("Tools/App/main.c", "m");
  scratch_.write("Tools/Shared/util.c", "u");
  // The loop runs while i <= size, giving one "../" more than the folder has path components, so
  // the entry climbs too far however deep the scratch folder lies.
  std::string climb;
  for (std::size_t i = 0; i <= platform::pathComponents(folder).size(); ++i) climb += "../";
  // Lists the whole scratch folder, not just the gathered one, so that a file placed anywhere in
  // it by mistake would show up.
  const Lines before = scratch_.tree();

  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.projectPackage = package;
  delegate.pbxArchive = PBXArchive::initWithDictionary(nullptr, package);
  delegate.neededFiles = Lines{"main.c", "../Shared/util.c", climb + "far.c"};
  delegate.copyFilesInProject();

  // No listing pieces come first, since only the copy step was called. The destination has one
  // extra level, from "../Shared/util.c" alone; the excessive entry doesn't count towards it. Its
  // path has collapsed at the root to "/far.c".
  EXPECT_EQ(log.pieces, expand({kSeparator, "\nDest Folder: ", "$P/App/App", "\nCopied File: ", "$P/App/App/main.c",
                                "\nCopied File: ", "$P/App/Shared/util.c", "\nCouldn't Copy: ", "/far.c",
                                "\nCopied File: ", "$P/App/App/App.xcodeproj"},
                               folder));
  Lines added;
  const Lines after = scratch_.tree();
  // std::set_difference needs both inputs sorted, so the order of tree() matters here. Each file
  // line includes the content, so a changed file would also appear as added.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  EXPECT_EQ(added, (Lines{"d Tools/App/App/", "d Tools/App/App/App/", "d Tools/App/App/App/App.xcodeproj/",
                          "d Tools/App/App/Shared/",
                          "f Tools/App/App/App/App.xcodeproj/project.pbxproj = " + projectText(objects),
                          "f Tools/App/App/App/main.c = m", "f Tools/App/App/Shared/util.c = u"}));
}

// A link in the project folder to the folder itself makes a needed folder that encloses the
// gathered folder; the project folder itself and the empty path enclose it too.
TEST_F(Copy, GatheredFolderIsNeverCopiedIntoItself) {
  // The three entries reach the gathered folder differently: "here" is a link to the project
  // folder, "App" is the gathered folder itself, and the entry without a path stands for the
  // project folder. Only the first can be copied in part; the other two are refused.
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (HERE, SELF, EMPTY); };
        HERE = {isa = PBXFileReference; path = here; refType = 4; };
        SELF = {isa = PBXFileReference; path = App; refType = 4; };
        EMPTY = {isa = PBXFileReference; refType = 4; };
)";
  const std::string package = writeProject(scratch_, "W/App", objects);
  scratch_.write("W/App/main.c", "m");
  scratch_.link(".", "W/App/here");

  OpenedRun run(package);

  EXPECT_EQ(report(run.log), expand({kSeparator, "\nDest Folder: ", "$P/App", "\nCopied File: ", "$P/App/here",
                                     "\nCouldn't Copy: ", "$P/App/App", "\nCouldn't Copy: ", "$P/App/",
                                     "\nCopied File: ", "$P/App/App.xcodeproj"},
                                    scratch_.path("W/App")));
  // Inside the copy of "here" the gathered folder is left out and the link back to the project
  // folder, which is being copied, stays a link.
  const std::string pbxproj = "App.xcodeproj/project.pbxproj = " + projectText(objects);
  EXPECT_EQ(scratch_.tree("W/App/App"), (Lines{"d App.xcodeproj/", "d here/", "d here/App.xcodeproj/", "f " + pbxproj,
                                               "f here/" + pbxproj, "f here/main.c = m", "l here/here -> ."}));
}

TEST_F(Copy, LinksBackIntoAFolderBeingCopiedStayLinks) {
  // Each of the four links tests one case. "back" and "again" both lead to Res, which is being
  // copied, and following them would never end. "alias.c" leads to a file and "other" to a folder
  // outside Res, and both arrive as real content.
  const std::string package = writeProject(scratch_, "W/App", R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (RES); };
        RES = {isa = PBXFileReference; path = Res; refType = 4; };
)");
  scratch_.write("W/App/main.c", "m");
  scratch_.write("W/App/Other/o.txt", "o");
  scratch_.write("W/App/Res/sub/s.txt", "s");
  scratch_.link("..", "W/App/Res/sub/back");
  scratch_.link("../../Res", "W/App/Res/sub/again");
  scratch_.link("../main.c", "W/App/Res/alias.c");
  scratch_.link("../Other", "W/App/Res/other");

  OpenedRun run(package);

  EXPECT_EQ(report(run.log), expand({kSeparator, "\nDest Folder: ", "$P/App", "\nCopied File: ", "$P/App/Res",
                                     "\nCopied File: ", "$P/App/App.xcodeproj"},
                                    scratch_.path("W/App")));
  // Links to files and to folders outside the copy are followed.
  EXPECT_EQ(scratch_.tree("W/App/App/Res"), (Lines{"d other/", "d sub/", "f alias.c = m", "f other/o.txt = o",
                                                   "f sub/s.txt = s", "l sub/again -> ../../Res", "l sub/back -> .."}));
}

// The mode and times are set after the file is written, because writing would update the
// modification time again.
TEST_F(Copy, CopiedFilesKeepTheirPermissionBitsAndModificationTime) {
  const std::string package = writeProject(scratch_, "W/App", R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (TOOL); };
        TOOL = {isa = PBXFileReference; path = tool.sh; refType = 4; };
)");
  scratch_.write("W/App/tool.sh", "#!/bin/sh\n");
  const std::string source = scratch_.path("W/App/tool.sh");
  // An uncommon mode, so that a copy created with default permissions could hardly match it by
  // chance.
  ASSERT_EQ(::chmod(source.c_str(), 0751), 0);
  // utimensat takes the access time first and the modification time second. The two differ only in
  // nanoseconds, so a copy that mixed them up or dropped the fraction would be noticed.
  const struct timespec times[2] = {{978307200, 123456789}, {978307200, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  OpenedRun run(package);

  struct stat st;
  ASSERT_EQ(::stat(scratch_.path("W/App/App/tool.sh").c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries, leaving the permission bits
  // with set-user-ID, set-group-ID and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
}

// A log that writes every piece to a pipe, for a run in a child process.
class PipeLog final : public TextStorage {
 public:
  // The descriptor is borrowed: the object never closes it, and it has to stay open for as long as
  // the log is in use.
  explicit PipeLog(int fd) : fd_(fd) {}
  void appendString(std::string_view text) override {
    std::size_t done = 0;
    while (done < text.size()) {
      // A write to a pipe may take fewer bytes than asked, so the loop goes on from where the last
      // one stopped. On an error the rest of the piece is dropped, and the gap then shows in the
      // parent's comparison.
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};

// A full disk stands in as a file-size limit in a child process: the big file's copy fails
// part way, and neither it nor its temporary may be left behind.
TEST_F(Copy, FailedCopyLeavesNoPartialFile) {
  const std::string objects = R"(
        MAIN = {isa = PBXGroup; refType = 4; children = (BIG, SMALL); };
        BIG = {isa = PBXFileReference; path = big.bin; refType = 4; };
        SMALL = {isa = PBXFileReference; path = small.c; refType = 4; };
)";
  const std::string package = writeProject(scratch_, "W/App", objects);
  // 256 KiB is four times the 64 KiB limit set in the child, so the copy starts and then fails
  // midway. small.c and the project file stay far below the limit and must still be copied after
  // the failure.
  scratch_.write("W/App/big.bin", std::string(256 * 1024, 'b'));
  scratch_.write("W/App/small.c", "small");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Empties the stdio buffers before the fork; otherwise the child would inherit pending output
  // and could print it a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves only through _exit, which runs no destructors or exit handlers, so the
  // fixture objects it shares with the parent are not torn down twice.
  if (child == 0) {
    ::close(fds[0]);
    // Soft and hard limit are both lowered, and an unprivileged process can't raise the hard one
    // again. This is why the run needs a process of its own.
    const struct rlimit limit = {64 * 1024, 64 * 1024};
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails with
    // EFBIG, which the copy sees as an ordinary write error. Exit status 77 tells the parent that
    // the limit could not be set up.
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(77);
    // A log kept in memory would vanish with the child, so the pieces go to the parent through the
    // pipe, which the file size limit doesn't affect.
    PipeLog log(fds[1]);
    ZQBindleAppDelegate delegate;
    delegate.textView = &log;
    delegate.applicationOpenFile(package);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  // Reads until end of file, which comes only because the parent has closed its own write end.
  // Draining the pipe before waitpid also matters: a child blocked on a full pipe would never
  // exit.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal, such as an unhandled SIGXFSZ, fails here instead of having its
  // exit status misread.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot limit the file size here";
  ASSERT_EQ(WEXITSTATUS(status), 0);

  const std::string folder = scratch_.path("W/App");
  // The pipe joins the pieces, so their boundaries are lost and the report is compared as one
  // string from the separator on.
  EXPECT_EQ(text.substr(text.find(kSeparator)),
            expand(std::string(kSeparator) + "\nDest Folder: $P/App\nCouldn't Copy: $P/App/big.bin" +
                       "\nCopied File: $P/App/small.c\nCopied File: $P/App/App.xcodeproj",
                   folder));
  // An exact listing, so either a shortened big.bin or a leftover temporary under any name in the
  // gathered folder would fail it.
  EXPECT_EQ(
      scratch_.tree("W/App/App"),
      (Lines{"d App.xcodeproj/", "f App.xcodeproj/project.pbxproj = " + projectText(objects), "f small.c = small"}));
}

}  // namespace
