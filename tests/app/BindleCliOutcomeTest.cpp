// bindle-cli's outcomes over small projects laid out like the real cases that went wrong: for
// each, the log's lines, the summary, the report and the exit status agree with one another
// and with the disk, and the dry run's lines and status are the real run's, one to one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "copier/Gather.h"
#include "copier/Reasons.h"
#include "platform/PathUtilities.h"
#include "support/ProjectTree.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

using clitest::Result;
using clitest::runCli;
using Json = nlohmann::json;
using Lines = std::vector<std::string>;
using testsupport::XcodeProject;

// A project laid out for a case: the package, and what the runs are given besides.
struct Laid {
  // The path of the App.xcodeproj folder, passed as the last argument of a run.
  std::string package;
  // Options added to both the dry and the real run, so that the two stay comparable.
  Lines args;
  Lines replaced;  // partial paths a --refresh run replaces
};

// One row of the table behind CliOutcome. The layOut function is kept uncalled here and runs
// inside the test with that test's own temporary folder, so building the table touches no disk.
// The name becomes part of the test's name, so it must be unique and hold nothing but letters,
// digits and underscores.
struct Case {
  std::string name;
  std::function<Laid(testsupport::TempFolder&)> layOut;
  // Expected of the real run; the dry run is then held to whatever status the real run gave.
  int status = 0;
  Lines realLines;  // lines the real run's log must hold, "$P" the project folder, "$G" the gathered folder
  Lines dryLines;   // and the dry run's
  // A piece of text that the real run's summary line on standard error must contain.
  std::string summaryHolds;
};

// The number of components of a folder: "/a/b" has 2.
std::size_t levelsOf(const std::string& folder) { return platform::pathComponents(folder).size() - 1; }

// A project W/App whose main group holds `children` (made by `build`), with `items` laid out
// in its folder.
Laid project(testsupport::TempFolder& s, const std::function<std::vector<std::string>(XcodeProject&)>& build,
             const std::vector<testsupport::TreeItem>& items, const std::string& edit = {}) {
  XcodeProject p("App");
  p.setMainGroupChildren(build(p));
  std::string text = p.text();
  // When given, `edit` must contain the marker NUL, because the three letters are cut out by
  // position. "main.cNUL.evil" becomes "main.c\000.evil" with quotes around it. The project text
  // has to hold the name unquoted, since the replacement brings its own quotes.
  if (!edit.empty()) {
    // A name the builder cannot write: `edit` as a quoted string with the escape \000 for "NUL".
    const std::string quoted =
        "\"" + edit.substr(0, edit.find("NUL")) + "\\000" + edit.substr(edit.find("NUL") + 3) + "\"";
    // Searching again from the same place ends, because the marker is gone from the replacement
    // and `edit` can no longer match there.
    for (std::size_t at = text.find(edit); at != std::string::npos; at = text.find(edit, at)) {
      text.replace(at, edit.size(), quoted);
    }
  }
  testsupport::layOut(s.path("W/App"), items);
  testsupport::layOut(s.path("W/App"), {{"f App.xcodeproj/project.pbxproj", text}});
  return {s.path("W/App/App.xcodeproj"), {}, {}};
}

// Runs the project once, then changes a.c, so that the gathered copy differs.
Laid changedSource(testsupport::TempFolder& s, bool refresh) {
  // Starts from two files so that one stays as it was: a.c shows what happens to a changed source,
  // and b.c shows an unchanged one in the same run.
  Laid laid = project(s,
                      [](XcodeProject& p) {
                        return std::vector<std::string>{p.file("a.c"), p.file("b.c")};
                      },
                      {{"f a.c", "int a;\n"}, {"f b.c", "int b;\n"}});
  // This run makes the gathered folder that the later runs meet. It has to succeed, or there would
  // be no earlier copy for a.c to differ from.
  EXPECT_EQ(runCli({"-q", laid.package}).status, 0);
  // The new text differs in length as well as in content: 11 bytes against the 7 of the first
  // version.
  testsupport::writeFile(s.path("W/App/a.c"), "int a = 2;\n");
  if (refresh) {
    // Without --refresh the differing copy counts as a failure. With it a.c is overwritten, and
    // naming it in `replaced` lets expectedLines ask for "Would Replace" where the report says
    // just "copied".
    laid.args = {"--refresh"};
    laid.replaced = {"a.c"};
  }
  return laid;
}

std::vector<Case> cases() {
  const std::string nul(copier::reason::kNulInName);
  return {
      {"AnAbsentFileInsideACopiedFolder",
       [](testsupport::TempFolder& s) {
         return project(
             s,
             [](XcodeProject& p) {
               // The folder reference brings in Source as a whole, while the second reference
               // names a file inside it that is not on the disk. Copying the folder must not hide
               // that the file is missing.
               return std::vector<std::string>{p.file("Source", "<group>", "folder"), p.file("Source/Absent.h")};
             },
             {{"f Source/Here.h", "here\n"}});
       },
       1,
       {"Copied File: $G/Source", "Couldn't Copy: $P/Source/Absent.h"},
       {"Would Copy: $G/Source", "Missing: $P/Source/Absent.h"},
       "1 missing"},
      {"AsManyUpwardStepsAsTheProjectFolderHasLevels",
       [](testsupport::TempFolder& s) {
         const std::string folder = s.path("W/App");
         std::string up;
         // For a project folder /t/W/App this gives three steps, which climb exactly to the root.
         for (std::size_t i = 0; i < levelsOf(folder); ++i) up += "../";
         testsupport::writeFile(s.path("W/up.c"), "up\n");
         return project(s,
                        [&](XcodeProject& p) {
                          // Dropping the leading slash lets the path follow the upward steps:
                          // "../../../" and "t/W/up.c" lead from /t/W/App back to /t/W/up.c.
                          return std::vector<std::string>{p.file(up + s.path("W/up.c").substr(1), "<absolute>")};
                        },
                        {});
       },
       0,
       {},
       {},
       "0 failed"},
      {"OneUpwardStepMoreThanTheProjectFolderHasLevels",
       [](testsupport::TempFolder& s) {
         const std::string folder = s.path("W/App");
         std::string up;
         // The <= adds one step more than there are levels, so /t/W/App gets four. The file exists
         // here too, so the failure comes from the extra step and not from a missing file.
         for (std::size_t i = 0; i <= levelsOf(folder); ++i) up += "../";
         testsupport::writeFile(s.path("W/up.c"), "up\n");
         return project(s,
                        [&](XcodeProject& p) {
                          return std::vector<std::string>{p.file(up + s.path("W/up.c").substr(1), "<absolute>")};
                        },
                        {});
       },
       1,
       {"Couldn't Copy: $W/up.c"},
       {"Couldn't Copy: $W/up.c"},
       "1 failed"},
      {"ANulInAName",
       [](testsupport::TempFolder& s) {
         // main.c is laid out on purpose: if the name were cut at the NUL, a real file would be
         // found and the case would wrongly succeed. The log is expected to show the NUL as the
         // four characters \x00.
         return project(
             s, [](XcodeProject& p) { return std::vector<std::string>{p.file("main.cNUL.evil")}; },
             {{"f main.c", "int main;\n"}}, "main.cNUL.evil");
       },
       1,
       {"Couldn't Copy: $P/main.c\\x00.evil"},
       {"Couldn't Copy: $P/main.c\\x00.evil"},
       "1 failed"},
      {"GroupsNestedPastTheDepthBound",
       [](testsupport::TempFolder& s) {
         return project(s,
                        [](XcodeProject& p) {
                          // Built from the inside out, so deep.c ends up below 1100 groups, with
                          // g1099 outermost. The whole chain is expected to count as one thing not
                          // listed, which alone makes the status 1, while its sibling a.c is still
                          // copied.
                          std::string inner = p.file("deep.c");
                          for (int i = 0; i < 1100; ++i)
                            inner = p.group("g" + std::to_string(i), std::nullopt, {inner});
                          return std::vector<std::string>{p.file("a.c"), inner};
                        },
                        {{"f a.c", "a\n"}});
       },
       1,
       {"Copied File: $G/a.c"},
       {"Would Copy: $G/a.c"},
       "1 not listed"},
      {"AChangedSource",
       [](testsupport::TempFolder& s) { return changedSource(s, false); },
       1,
       {"Couldn't Copy: $G/a.c", "Copied File: $G/b.c"},
       {"Differs: $G/a.c", "Unchanged: $G/b.c"},
       "1 failed (1 differs from the source: --refresh replaces it)"},
      {"AChangedSourceWithRefresh",
       [](testsupport::TempFolder& s) { return changedSource(s, true); },
       0,
       {"Copied File: $G/a.c", "Copied File: $G/b.c"},
       {"Would Replace: $G/a.c", "Unchanged: $G/b.c"},
       "0 failed"},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages; without it the struct would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Turns a table line into the real one, so "$G/a.c" becomes the path of a.c in the gathered
// folder. $W stands for the folder that holds the project folder. Each mark is replaced once, at
// its first place, so a line should not use the same mark twice.
std::string substituted(std::string line, const std::string& w, const std::string& folder,
                        const std::string& gathered) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"$G", gathered}, {"$P", folder}, {"$W", w}}) {
    if (const std::size_t at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), value);
  }
  return line;
}

// Compares whole strings, so a line that merely starts with or contains the wanted text does not
// count.
bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The entry lines of a run's log.
Lines entryLines(const std::string& out, const Lines& marks) {
  Lines found;
  for (const std::string& line : clitest::lines(out)) {
    // No mark passed in may be the beginning of another, or a line would be collected twice and
    // the comparison with the expected lines would fail.
    for (const std::string& mark : marks) {
      if (line.rfind(mark, 0) == 0) found.push_back(line);
    }
  }
  return found;
}

// What the real run's report says each entry became, as the real run's and the dry run's
// lines would say it.
void expectedLines(const Json& run, const Lines& replaced, Lines& real, Lines& dry) {
  // The entries are const, and operator[] on a const JSON object requires the key to exist. A
  // field without a value therefore has to be in the report as null, which the is_string checks
  // below turn into an empty string or a skipped entry.
  for (const Json& e : run["entries"]) {
    // An entry with a null outcome was listed without being gathered and has no line in either
    // log.
    if (!e["outcome"].is_string()) continue;
    const std::string outcome = e["outcome"];
    const std::string destination = e["destination"].is_string() ? e["destination"].get<std::string>() : "";
    const std::string failed = e["failedPath"].is_string() ? e["failedPath"].get<std::string>() : "";
    const std::string reason = e["reason"].is_string() ? e["reason"].get<std::string>() : "";
    // The real run logs these three outcomes alike, as "Copied File". The dry run tells them
    // apart: "unchanged" is tested first, then a path in `replaced`, and what remains would be
    // copied.
    if (outcome == "copied" || outcome == "filtered" || outcome == "unchanged") {
      real.push_back("Copied File: " + copier::escapedForLog(destination));
      const bool replaces = contains(replaced, e["partialPath"].get<std::string>());
      dry.push_back((outcome == "unchanged" ? "Unchanged: "
                     : replaces             ? "Would Replace: "
                                            : "Would Copy: ") +
                    copier::escapedForLog(destination));
    } else if (outcome == "missing" || outcome == "failed") {
      // The failed path can lie on either side: the source for a missing file, as in
      // $P/Source/Absent.h, but the gathered copy when that one differs, as in $G/a.c.
      real.push_back("Couldn't Copy: " + copier::escapedForLog(failed));
      dry.push_back((outcome == "missing"                          ? "Missing: "
                     : reason == copier::reason::kExistsAndDiffers ? "Differs: "
                                                                   : "Couldn't Copy: ") +
                    copier::escapedForLog(failed));
    }
  }
}

std::size_t outcomeCount(const Json& run, const std::string& outcome) {
  std::size_t n = 0;
  // The comparison adds 1 or 0; a null outcome equals no string, so entries that were merely
  // listed are not counted.
  for (const Json& e : run["entries"]) n += e["outcome"] == outcome;
  return n;
}

class CliOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(CliOutcome, TheLogTheSummaryTheReportAndTheDiskAgree) {
  const Case& c = GetParam();
  testsupport::TempFolder s;
  const Laid laid = c.layOut(s);
  const std::string folder = s.path("W/App");
  const std::string gathered = folder + "/App";

  // The reports go beside W and not into it, so they do not change the project being gathered.
  Lines dryArgs{"-n", "--report", s.path("dry.json")};
  Lines realArgs{"--report", s.path("real.json")};
  for (const std::string& a : laid.args) {
    dryArgs.push_back(a);
    realArgs.push_back(a);
  }
  dryArgs.push_back(laid.package);
  realArgs.push_back(laid.package);
  // The dry run has to come first. After the real run the copies would exist, and lines expected
  // as "Would Copy" would read "Unchanged".
  const Result dry = runCli(dryArgs);
  const Result real = runCli(realArgs);
  EXPECT_EQ(real.status, c.status) << real.err;
  EXPECT_EQ(dry.status, real.status) << dry.err;

  // With exceptions turned off, text that is not JSON gives a discarded value, which the ASSERT
  // below catches before anything is indexed.
  const Json realReport = Json::parse(clitest::readFile(s.path("real.json")), nullptr, false);
  const Json dryReport = Json::parse(clitest::readFile(s.path("dry.json")), nullptr, false);
  ASSERT_TRUE(realReport.is_object() && dryReport.is_object());
  const Json& run = realReport["runs"][0];
  EXPECT_EQ(realReport["exitStatus"], real.status);
  EXPECT_EQ(dryReport["exitStatus"], dry.status);

  // Each entry's line in the log is what the report says it became, in list order.
  Lines realExpected, dryExpected;
  // Both lists come from the real run's report, so the dry run is measured against what really
  // happened and not against its own report.
  expectedLines(run, laid.replaced, realExpected, dryExpected);
  EXPECT_EQ(entryLines(real.out, {"Copied File: ", "Couldn't Copy: "}), realExpected) << real.out;
  // "Copied File: " is collected although it is never expected here, so a dry run that claims to
  // have copied something fails the comparison.
  EXPECT_EQ(entryLines(dry.out, {"Would Copy: ", "Would Replace: ", "Unchanged: ", "Differs: ", "Missing: ",
                                 "Couldn't Copy: ", "Copied File: "}),
            dryExpected)
      << dry.out;
  // The comparison above would still hold if report and log were wrong in the same way; the lines
  // written out in the table are independent of both.
  for (const std::string& line : c.realLines) {
    EXPECT_TRUE(contains(clitest::lines(real.out), substituted(line, s.path("W"), folder, gathered))) << line << "\n"
                                                                                                      << real.out;
  }
  for (const std::string& line : c.dryLines) {
    EXPECT_TRUE(contains(clitest::lines(dry.out), substituted(line, s.path("W"), folder, gathered))) << line << "\n"
                                                                                                     << dry.out;
  }

  // The totals count every entry's outcome, and every failure of the run: the exit status is
  // 1 exactly when they hold one.
  const Json& totals = run["totals"];
  for (const char* outcome : {"copied", "unchanged", "missing", "failed"}) {
    EXPECT_EQ(totals[outcome], outcomeCount(run, outcome)) << outcome;
  }
  // Groups that were not listed have no missing or failed entry to show for them, so they must be
  // added for the nested-groups case to agree with its status of 1.
  const std::size_t failures = totals["missing"].get<std::size_t>() + totals["failed"].get<std::size_t>() +
                               totals["notListed"].get<std::size_t>();
  EXPECT_EQ(failures > 0, real.status == 1);
  // Falls back to an empty text when no summary line was printed, so the checks below fail with a
  // message instead of calling front() on an empty list.
  const std::string summary = clitest::linesStartingWith(real.err, "bindle-cli: " + laid.package + ": ").empty()
                                  ? ""
                                  : clitest::linesStartingWith(real.err, "bindle-cli: " + laid.package + ": ").front();
  EXPECT_NE(summary.find(std::to_string(totals["copied"].get<std::size_t>()) + " copied ("), std::string::npos)
      << summary;
  EXPECT_NE(summary.find(std::to_string(totals["missing"].get<std::size_t>()) + " missing, " +
                         std::to_string(totals["failed"].get<std::size_t>()) + " failed"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find(c.summaryHolds), std::string::npos) << summary;

  // On the disk: what is copied is there; what failed or is missing is not.
  for (const Json& e : run["entries"]) {
    if (!e["destination"].is_string() || !e["outcome"].is_string()) continue;
    struct stat st;
    // lstat does not follow links, so a copied link counts as there even when its target does not
    // exist.
    const bool there = ::lstat(e["destination"].get<std::string>().c_str(), &st) == 0;
    const std::string outcome = e["outcome"];
    // A "failed" entry is not checked, because its destination may rightly exist: in
    // AChangedSource the copy from the first run is still in place.
    if (outcome == "copied" || outcome == "unchanged") EXPECT_TRUE(there) << e.dump();
    if (outcome == "missing") EXPECT_FALSE(there) << e.dump();
  }
}

// cases() is called while the tests are being registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Fixtures, CliOutcome, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A NUL in a name never makes the name before it the entry: main.c stays out of the copy.
TEST(CliOutcomeNul, TheNameBeforeTheNulIsNotGathered) {
  testsupport::TempFolder s;
  const Laid laid = project(
      s, [](XcodeProject& p) { return std::vector<std::string>{p.file("main.cNUL.evil")}; },
      {{"f main.c", "int main;\n"}}, "main.cNUL.evil");
  const Result r = runCli({"--report", s.path("r.json"), laid.package});
  EXPECT_EQ(r.status, 1) << r.err;
  struct stat st;
  // main.c does exist in the project folder, so its absence from the gathered folder shows that
  // the name was not cut short.
  EXPECT_NE(::lstat(s.path("W/App/App/main.c").c_str(), &st), 0);
  const Json report = Json::parse(clitest::readFile(s.path("r.json")), nullptr, false);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report.at("runs").at(0).at("entries").at(0).at("reason"), std::string(copier::reason::kNulInName))
      << report.dump();
}

// A big .tar.xz interrupted while a file is being compressed: the log's cancel line, the
// summary, the report and the disk all say that no archive was written, and nothing counts
// as copied.
TEST(CliOutcomeCancel, AnInterruptedTarXzSaysNoArchiveWasWritten) {
  testsupport::TempFolder s;
  // 24 MiB of bytes that hardly compress, used for two files, keep the compressor busy long enough
  // for the signal to arrive in the middle.
  std::string noise(24 << 20, '\0');
  // Any start but zero works, since shifting and XOR would leave zero at zero and the files would
  // compress to almost nothing. A fixed start gives the same bytes on each run.
  std::uint64_t x = 88172645463325252ull;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  const Laid laid =
      project(s, [](XcodeProject& p) { return std::vector<std::string>{p.file("Data", "<group>", "folder")}; },
              {{"f Data/a.bin", noise}, {"f Data/b.bin", noise}});
  const std::string archive = s.path("out.tar.xz");
  clitest::Invocation inv;
  inv.args = {"--report", s.path("r.json"), "--archive", archive, laid.package};
  const auto start = std::chrono::steady_clock::now();
  // The signal is due half a second after the start. The run must still be at work by then; one
  // that had already finished would not end with status 130.
  inv.when = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500); };
  inv.signal = SIGINT;
  const Result r = runCli(inv);

  // 130 is the shell's convention for a process ended by SIGINT: 128 plus signal number 2.
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_TRUE(r.out.ends_with(" entries copied, so no archive was written")) << r.out;
  // Being interrupted is not a failure of any one entry, so no entry may be logged as one.
  EXPECT_EQ(r.out.find("Couldn't Copy: "), std::string::npos) << r.out;
  const Lines summary = clitest::linesStartingWith(r.err, "bindle-cli: " + laid.package + ": ");
  // Stops the test unless there is exactly one summary line, which also makes the use of
  // summary[0] below valid.
  ASSERT_EQ(summary.size(), 1u) << r.err;
  EXPECT_NE(summary[0].find("0 copied (0 B), "), std::string::npos) << summary[0];
  EXPECT_TRUE(summary[0].ends_with("; the run was cancelled, so no archive was written")) << summary[0];
  const Json report = Json::parse(clitest::readFile(s.path("r.json")), nullptr, false);
  ASSERT_TRUE(report.is_object());
  const Json& run = report.at("runs").at(0);
  EXPECT_EQ(run.at("notWritten"), "the run was cancelled, so no archive was written");
  EXPECT_EQ(run.at("totals").at("copied"), 0);
  // The entries are counted as well as the total, so neither can claim a copy that went into an
  // archive that does not exist.
  EXPECT_EQ(outcomeCount(run, "copied"), 0u);
  struct stat st;
  // Nothing may be left under the archive's name, not even a partly written file.
  EXPECT_NE(::lstat(archive.c_str(), &st), 0);
}

}  // namespace
