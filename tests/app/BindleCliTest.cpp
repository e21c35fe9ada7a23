// bindle-cli end to end: its standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "support/Corpus.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using clitest::Result;
using clitest::runCli;

// JSON with the white space between tokens taken out, so that any indentation compares equal.
std::string compactJson(const std::string& json) {
  // The scan copies characters one at a time and only drops white space while inString is false,
  // so spaces inside names and values still count in the comparison.
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      // An escape is copied as a pair, so the quote in \" does not end the string. For "a\" b" the
      // space after the escaped quote is kept; without this step inString would flip there and the
      // space would be lost.
      if (c == '\\' && i + 1 < json.size()) {
        out += json[++i];
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

TEST(BindleCli, AnUnreadableProjectPrintsItsLineAndSaysWhyInOneLine) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  // Two paths in one command make two runs. The .xcodeproj path is reported with project.pbxproj
  // added to it, while Plain, which has no such extension, is reported as given.
  const Result r = runCli({f.path("NotPlist.xcodeproj"), f.path("Plain")});
  EXPECT_EQ(r.status, 1);
  // Both runs write to the same output log, one after the other.
  EXPECT_EQ(r.out, "\nCouldn't Open Project: " + f.path("NotPlist.xcodeproj/project.pbxproj") +
                       "\nCouldn't Open Project: " + f.path("Plain"));
  // Standard error holds one line per failed run, naming its path, and no object dumps.
  const std::vector<std::string> errLines = clitest::lines(r.err);
  // ASSERT rather than EXPECT, because the checks below index errLines[0] and errLines[1].
  ASSERT_EQ(errLines.size(), 2u) << r.err;
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with".
  // The same idiom is used throughout these tests.
  EXPECT_EQ(errLines[0].rfind("bindle-cli: ", 0), 0u) << r.err;
  EXPECT_NE(errLines[0].find(f.path("NotPlist.xcodeproj")), std::string::npos) << r.err;
  EXPECT_NE(errLines[1].find(f.path("Plain")), std::string::npos) << r.err;

  // --verbose shows what the reader and the inflation said on the way.
  const Result verbose = runCli({"--verbose", f.path("NotPlist.xcodeproj")});
  EXPECT_EQ(verbose.status, 1);
  EXPECT_NE(verbose.err.find("project.pbxproj:4:"), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("Ooops."), std::string::npos) << verbose.err;
}

TEST(BindleCli, AGoodRunExitsZeroAndFailuresAnywhereExitOne) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const Result good = runCli({f.path("Tiny/Tiny.xcodeproj")});
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_EQ(good.out.find("\nCouldn't"), std::string::npos) << good.out;

  // A failed run among good ones still fails the whole command.
  const Result mixed = runCli({f.path("Missing.xcodeproj"), f.path("Shared/Shared.xcodeproj")});
  EXPECT_EQ(mixed.status, 1) << mixed.out;
  EXPECT_EQ(mixed.out.rfind("\nCouldn't Open Project: " + f.path("Missing.xcodeproj") + "\n", 0), 0u) << mixed.out;
}

TEST(BindleCli, TreePrintsEveryRowDepthFirst) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const Result r = runCli({"--tree", f.path("Tiny/Tiny.xcodeproj/project.pbxproj"), f.path("Missing.xcodeproj")});
  EXPECT_EQ(r.status, 1);
  const std::string tiny =
      "PBXArchive { archiveVersion = 1 }\n"
      "  PBXProject { projectDirPath = (null) }\n"
      "    PBXGroup { name = Tiny, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) }\n"
      "      PBXFileReference { path = main.c, explicitFileType = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXGroup { name = Two\\nLines, path = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null) }\n";
  ASSERT_EQ(r.out.substr(0, tiny.size()), tiny) << r.out;
  // The second run could not be opened: no tree of it, only its reason on standard error.
  EXPECT_EQ(r.out, tiny);
  EXPECT_EQ(clitest::lines(r.err),
            std::vector<std::string>{"bindle-cli: " + f.path("Missing.xcodeproj") + ": not found"});
}

TEST(BindleCli, RelativePathsAreJoinedToTheWorkingFolderAndMadeNormal) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const Result r = runCli({"./Missing.xcodeproj", "Plain/../Gone.pbproj"}, f.path("Tiny"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nCouldn't Open Project: " + f.path("Tiny/Missing.xcodeproj") +
                       "\nCouldn't Open Project: " + f.path("Tiny/Gone.pbproj"));

  const Result good = runCli({"Tiny.xcodeproj"}, f.path("Tiny"));
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_TRUE(fs::is_directory(f.path("Tiny/Tiny/Tiny.xcodeproj"))) << good.out;
}

TEST(BindleCli, JsonPrintsThePropertyList) {
  const Result r = runCli({"--json", BINDLE_FIXTURES "/app/plain.plist"});
  EXPECT_EQ(r.status, 0) << r.err;
  // In the raw string \t is a backslash and a t, so the tab has to be printed as a JSON escape.
  // Binary data is expected as a string of hex digits between angle brackets.
  EXPECT_EQ(compactJson(r.out), R"({"name":"Tab\there","list":["one","<0fbd7765>"],"nested":{"key":"value"}})");
  // Checked on the raw output, since compactJson drops the final line feed.
  EXPECT_EQ(r.out.back(), '\n');

  // Any top-level value, not only a dictionary.
  const Result array = runCli({"--json", BINDLE_FIXTURES "/app/ArrayTop.pbproj/project.pbxproj"});
  EXPECT_EQ(array.status, 0);
  EXPECT_EQ(compactJson(array.out), R"(["archiveVersion","objects"])");
}

TEST(BindleCli, JsonOfSomethingUnreadableSaysWhyAndExitsOne) {
  testsupport::TempFolder scratch;
  const std::string locked = scratch.write("locked.plist", "{ a = b; }");
  // With all permission bits cleared the file exists but cannot be opened, which is a different
  // failure from a missing one.
  chmod(locked.c_str(), 0);
  struct Case {
    std::string file;
    std::string why;  // in the message on standard error
  };
  std::vector<Case> cases = {
      {BINDLE_FIXTURES "/app/NotPlist.xcodeproj/project.pbxproj", "line 4, column 12"},
      {scratch.path() + "/nonexistent.plist", "not found"},
      {BINDLE_FIXTURES "/app/Tiny", "folder"},
  };
  // Permission bits do not stop root.
  if (geteuid() != 0) cases.push_back({locked, "ermission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = runCli({"--json", c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.file), std::string::npos) << "the message names the file: " << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    // The first line feed being the last character means exactly one line. An empty message would
    // pass here, as npos equals 0 - 1 in size_t, but the two searches above already fail on it.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

// Every usage error is one line on standard error, status 2, and nothing done: no log, no
// gathered folder, no report, no archive.
TEST(BindleCli, UsageErrorsExitTwoWithOneLineAndNothingDone) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const std::string tiny = f.path("Tiny/Tiny.xcodeproj");
  const std::string shared = f.path("Shared/Shared.xcodeproj");
  const std::string existing = f.path("exists.zip");
  clitest::writeFile(existing, "PK");
  const std::string report = f.path("report.json");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--tree"},
      {"--frobnicate", tiny},
      {"-x", tiny},
      {"--json"},
      {"--json", "a.plist", "b.plist"},
      {"--json", BINDLE_FIXTURES "/app/plain.plist", tiny},
      {"--tree", "--json", BINDLE_FIXTURES "/app/plain.plist"},
      {""},
      {tiny, ""},
      {"--jobs", "0", tiny},
      {"-j", "many", tiny},
      {"--jobs", "-3", tiny},
      {tiny, "--jobs"},
      {tiny, "--report"},
      {"--archive", f.path("out.rar"), tiny},
      {"--archive", f.path("out.tar.lz"), tiny},
      {"--archive", existing, tiny},
      {"--archive", f.path("out.zip"), tiny, shared},
      {"-q", "-v", tiny},
      {"--tree", "--dry-run", tiny},
      {"--tree", "--archive", f.path("out.zip"), tiny},
      {"--tree", "--report", "-", tiny},
      {"--report", report, "--frobnicate", tiny},
      {"--report", f.path("Tiny/Tiny.xcodeproj/project.pbxproj"), tiny},
      {"--report", f.path("Tiny/Tiny.xcodeproj/report.json"), f.path("Tiny/Tiny.xcodeproj/project.pbxproj")},
      {"--archive", f.path("Tiny/Tiny.xcodeproj/A.tar.gz"), tiny},
      // Inside the gathered folder, which need not exist yet.
      {"--archive", f.path("Tiny/Tiny/A.tar.gz"), tiny},
      {"--archive", f.path("Tiny/Tiny/Inner/A.zip"), tiny},
      {"--archive", f.path("Shared/Shared (gathered 2)/A.zip"), f.path("Shared/Shared.xcodeproj")},
  };
  const auto before = clitest::snapshot(f.path());
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.rfind("bindle-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(try --help)"), std::string::npos) << r.err;
  }
  EXPECT_EQ(clitest::changes(before, clitest::snapshot(f.path())), std::vector<std::string>{});
}

// --level takes each format's own levels: those are gathered into the archive, any other is a
// usage error that names the range, and a plain .tar takes none.
TEST(BindleCli, ArchiveLevelsAreEachFormatsOwn) {
  struct Case {
    std::string archive;
    std::string level;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"a.zip", "0", ""},
      {"a.zip", "9", ""},
      {"a.tar.gz", "1", ""},
      {"a.TGZ", "9", ""},
      {"a.tar.bz2", "1", ""},
      {"a.tar.xz", "0", ""},
      {"a.tar.zst", "19", ""},
      {"a.tzst", "1", ""},
      {"a.zip", "10", "--level 10: a .zip takes a level from 0 to 9"},
      {"a.tar.gz", "0", "--level 0: a .tar.gz takes a level from 1 to 9"},
      {"a.tbz2", "10", "--level 10: a .tar.bz2 takes a level from 1 to 9"},
      {"a.txz", "-1", "--level -1: a .tar.xz takes a level from 0 to 9"},
      {"a.tar.zst", "20", "--level 20: a .tar.zst takes a level from 1 to 19"},
      {"a.tar", "1", "--level: a .tar is not compressed, so it takes no level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive + " --level " + c.level);
    const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
    const std::string archive = f.path(c.archive);
    const Result r = runCli({"--quiet", "--level", c.level, "--archive", archive, f.path("Tiny/Tiny.xcodeproj")});
    struct stat st;
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(::lstat(archive.c_str(), &st), 0);
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "bindle-cli: " + c.refusal + " (try --help)\n");
      EXPECT_NE(::lstat(archive.c_str(), &st), 0);
    }
  }
  // The level reaches the compression: a stored zip is larger than one at level 9.
  std::map<std::string, std::uintmax_t> sizes;
  for (const std::string level : {"0", "9"}) {
    const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
    const std::string archive = f.path("a.zip");
    ASSERT_EQ(runCli({"--quiet", "--level", level, "--archive", archive, f.path("Tiny/Tiny.xcodeproj")}).status, 0);
    sizes[level] = std::filesystem::file_size(archive);
  }
  EXPECT_GT(sizes["0"], sizes["9"]);
  const Result r = runCli({"--level", "3", BINDLE_FIXTURES "/app/Tiny/Tiny.xcodeproj"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "bindle-cli: --level goes with --archive (try --help)\n");
}

// A report that cannot be written stops the command before anything is copied.
TEST(BindleCli, AnUnwritableReportIsAnErrorBeforeAnythingIsCopied) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const auto before = clitest::snapshot(f.path());
  for (const std::string& report : {f.path("no/such/folder/report.json"), f.path("Tiny")}) {
    SCOPED_TRACE(report);
    const Result r = runCli({"--report", report, f.path("Tiny/Tiny.xcodeproj")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
  }
  EXPECT_EQ(clitest::changes(before, clitest::snapshot(f.path())), std::vector<std::string>{});
}

TEST(BindleCli, HelpListsEveryOptionAndVersionNamesTheCommit) {
  const Result help = runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("Usage: bindle-cli [OPTIONS] [PATH...]\n"), std::string::npos) << help.out;
  // The last two entries are numbers the help text has to mention, not options.
  for (const char* option : {"--tree", "-n,--dry-run", "--report FILE", "-q,--quiet", "-v,--verbose", "--refresh",
                             "-j,--jobs N", "--archive FILE", "--json FILE", "-h,--help", "--version", "130", "143"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(runCli({"-h"}).out, help.out);

  const Result version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  const std::string prefix = "bindle-cli " BINDLE_VERSION " (commit ";
  ASSERT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
  // Leaves room for the closing ")\n" after the prefix. Without it the length computed for commit
  // could wrap below zero and take in the wrong text.
  ASSERT_GE(version.out.size(), prefix.size() + 2);
  EXPECT_EQ(version.out.substr(version.out.size() - 2), ")\n");
  const std::string commit = version.out.substr(prefix.size(), version.out.size() - prefix.size() - 2);
  // Accepts the word unknown or at least seven lowercase hex digits. A six-digit hash, capitals or
  // a suffix after the hash would fail.
  EXPECT_TRUE(commit == "unknown" ||
              (commit.size() >= 7 && commit.find_first_not_of("0123456789abcdef") == std::string::npos))
      << commit;
}

TEST(BindleCli, AnUnwritableStandardOutputIsAFailure) {
  // On Linux /dev/full opens normally but fails writes with "no space left", which imitates a full
  // disk. Other systems may lack it, hence the skip.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  // The empty second argument leaves the working folder unchanged. The third becomes the program's
  // standard output, so run.out stays empty and the message has to be looked for in run.err.
  const Result run = runCli({f.path("Tiny/Tiny.xcodeproj")}, "", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("could not write"), std::string::npos) << run.err;

  const Result json = runCli({"--json", BINDLE_FIXTURES "/app/plain.plist"}, "", "/dev/full");
  EXPECT_EQ(json.status, 1);
}

TEST(BindleCli, ADoubleDashEndsTheOptions) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const Result r = runCli({"--", "--tree"}, f.path());
  EXPECT_EQ(r.status, 1);
  // After "--" the word --tree is an ordinary relative path, joined to the working folder. It has
  // no project extension, so nothing is added to it.
  EXPECT_EQ(r.out, "\nCouldn't Open Project: " + f.path("--tree"));
}

// Every real project file opens through --tree without a crash. Each is copied into a package
// of its own first: a run also gathers, and the corpus folder must never be written to.
TEST(BindleCli, EveryCorpusFileOpensThroughTheTree) {
  const fs::path corpus = BINDLE_CORPUS;
  if (!fs::is_directory(corpus)) BINDLE_CORPUS_ABSENT("no corpus at " << corpus);
  testsupport::TempFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  int opened = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pbxproj") continue;
    const fs::path package = fs::path(scratch.path()) / entry.path().stem() / "Project.xcodeproj";
    fs::create_directories(package);
    fs::copy_file(entry.path(), package / "project.pbxproj");
    const Result r = runCli({"--tree", package.string()});
    SCOPED_TRACE(entry.path().filename().string());
    // 0, or 1 where a referenced file is not on this machine; never a signal.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    EXPECT_EQ(r.out.rfind("PBXArchive { archiveVersion = 1 }\n  PBXProject { projectDirPath = ", 0), 0u)
        << r.out.substr(0, 200);
    ++opened;
  }
  EXPECT_EQ(opened, 18);
}

// What a newcomer types first: a folder for a package, a slip in a name, a terminal, a pipe
// cut short by its reader. Each case: the arguments (run in the fixture copy), the status,
// the first line on standard error and the output's first bytes.
TEST(BindleCli, FirstCommandsSayWhatTheyOpenedAndEndAsExpected) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  const std::string root = f.path();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string firstErrLine;  // "" for nothing on standard error
    std::string outStart;      // what standard output begins with; "-" for nothing at all
    bool stdoutTerminal = false;
    bool closedStdout = false;
  };
  const std::string notAPackage =
      ": is a folder, not a project package (.xcodeproj, .xcode or .pbproj) or project.pbxproj";
  const Case cases[] = {
      {"a folder with one package opens it",
       {"-n", "Tiny"},
       0,
       "bindle-cli: " + root + "/Tiny: opening Tiny.xcodeproj, the project package in this folder",
       "\n" + root + "/Tiny/main.c"},
      {"a folder with several packages lists them",
       {"-n", "."},
       1,
       "bindle-cli: " + root +
           ": is a folder with 4 project packages; open one of them: ArrayTop.pbproj, NoProjectFile.xcode, "
           "NotPlist.xcodeproj, OtherRoot.xcodeproj",
       "\nCouldn't Open Project: " + root},
      {"a folder with no package",
       {"-n", "Plain"},
       1,
       "bindle-cli: " + root + "/Plain" + notAPackage,
       "\nCouldn't Open Project: " + root + "/Plain"},
      {"a slip in a package name names the close one",
       {"-n", "Tiny/Tiyn.xcodeproj"},
       1,
       "bindle-cli: " + root + "/Tiny/Tiyn.xcodeproj: not found; did you mean " + root + "/Tiny/Tiny.xcodeproj?",
       "\nCouldn't Open Project: " + root + "/Tiny/Tiyn.xcodeproj"},
      {"the name without its extension",
       {"-n", "Tiny/Tiny"},
       1,
       "bindle-cli: " + root + "/Tiny/Tiny: not found; did you mean " + root + "/Tiny/Tiny.xcodeproj?",
       "\nCouldn't Open Project: " + root + "/Tiny/Tiny"},
      {"a name close to nothing",
       {"-n", "Tiny/Elsewhere.xcodeproj"},
       1,
       "bindle-cli: " + root + "/Tiny/Elsewhere.xcodeproj: not found",
       "\nCouldn't Open Project: " + root + "/Tiny/Elsewhere.xcodeproj"},
      {"--tree cut short by its reader ends quietly", {"--tree", "Tiny/Tiny.xcodeproj"}, 0, "", "-", false, true},
      {"--json cut short by its reader ends quietly",
       {"--json", "Tiny/Tiny.xcodeproj/project.pbxproj"},
       0,
       "",
       "-",
       false,
       true},
      {"a gather keeps going and says once that the log is lost",
       {"-n", "Tiny/Tiny.xcodeproj"},
       1,
       "bindle-cli: could not write the output log to standard output: Broken pipe",
       "-",
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clitest::Invocation inv;
    inv.args = c.args;
    inv.cwd = root;
    inv.stdoutTerminal = c.stdoutTerminal;
    inv.closedStdout = c.closedStdout;
    const Result r = runCli(inv);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::vector<std::string> errLines = clitest::lines(r.err);
    if (c.firstErrLine.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      ASSERT_FALSE(errLines.empty());
      EXPECT_EQ(errLines.front(), c.firstErrLine);
      EXPECT_EQ(std::count(errLines.begin(), errLines.end(), c.firstErrLine), 1) << r.err;
    }
    if (c.outStart == "-") {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    }
  }
}

// The log is byte for byte what the window shows, with no line feed at its end; a terminal
// gets one after it, so that the prompt starts a line of its own.
TEST(BindleCli, ATerminalGetsAFinalLineFeedAndAPipeTheLogAsItIs) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  clitest::Invocation inv;
  inv.args = {"-n", f.path("Tiny/Tiny.xcodeproj")};
  const Result piped = runCli(inv);
  inv.stdoutTerminal = true;
  const Result terminal = runCli(inv);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(terminal.status, 0);
  ASSERT_FALSE(piped.out.empty());
  EXPECT_NE(piped.out.back(), '\n');
  EXPECT_EQ(terminal.out, piped.out + "\n");
}

// The report is written under a temporary name and moved into place: a link planted at its
// name is replaced, its target untouched; a report whose writing fails fails the command.
TEST(BindleCli, TheReportNeverWritesThroughALinkAndItsFailureIsTheCommands) {
  const testsupport::FixtureCopy f(BINDLE_FIXTURES "/app");
  testsupport::TempFolder elsewhere;
  const std::string victim = elsewhere.write("victim", "do not touch");
  fs::create_symlink(victim, f.path("r.json"));
  const Result linked = runCli({"-n", "--report", f.path("r.json"), f.path("Tiny/Tiny.xcodeproj")});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(clitest::readFile(victim), "do not touch");
  EXPECT_FALSE(fs::is_symlink(f.path("r.json")));
  EXPECT_NE(clitest::readFile(f.path("r.json")).find("\"exitStatus\": 0"), std::string::npos);

  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  const Result full = runCli({"-n", "--report", "/dev/full", f.path("Tiny/Tiny.xcodeproj")});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("bindle-cli: could not write the report to /dev/full: No space left on device"),
            std::string::npos)
      << full.err;
}
