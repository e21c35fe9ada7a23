// bindle-cli --update and --output end to end: the log's "Removed:" lines after the copy's,
// the dry run's "Would ..." lines, the summary's count, the exit status the dry run predicts,
// the report's removed items; the usage errors of --output; and a project folder that cannot
// be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

namespace fs = std::filesystem;
using clitest::Result;
using clitest::runCli;
using Json = nlohmann::json;

// W/Tool/Tool.xcodeproj naming Sources/main.c and Sources/util.c; gathered into W/Tool/Tool.
struct ToolProject {
  testsupport::TempFolder scratch;
  std::string folder = scratch.path("W/Tool");
  std::string package;
  std::string gathered = folder + "/Tool";

  ToolProject() {
    testsupport::XcodeProject w("Tool");
    w.setMainGroupChildren({w.group(std::nullopt, "Sources", {w.file("main.c"), w.file("util.c")})});
    w.setProjectConfigurationList(w.configurationList({w.configuration("Debug", {}), w.configuration("Release", {})}));
    package = w.writeInto(folder);
    scratch.write("W/Tool/Sources/main.c", "int main(void) { return 0; }\n");
    scratch.write("W/Tool/Sources/util.c", "int util;\n");
  }
};

std::string lastLine(const std::string& text) {
  const std::vector<std::string> lines = clitest::lines(text);
  return lines.empty() ? std::string() : lines.back();
}

TEST(BindleCliUpdate, TheDryRunSaysWhatTheUpdateDoes) {
  ToolProject t;
  ASSERT_EQ(runCli({t.package}).status, 0);
  t.scratch.write("W/Tool/Tool/stray.txt", "put here by hand\n");
  t.scratch.write("W/Tool/Sources/main.c", "int main(void) { return 1; }\n");

  // Without --update, as always: the changed file differs, nothing is removed.
  const Result plain = runCli({t.package});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(lastLine(plain.err).find("(1 differs from the source: --refresh replaces it)"), std::string::npos)
      << plain.err;
  EXPECT_EQ(lastLine(plain.err).find("removed"), std::string::npos) << plain.err;
  EXPECT_TRUE(fs::exists(t.gathered + "/stray.txt"));

  const auto before = clitest::snapshot(t.gathered);
  const Result dry = runCli({"-n", "--update", "--report", t.scratch.path("dry.json"), t.package});
  EXPECT_EQ(dry.status, 0) << dry.err;
  const Json dryReport = Json::parse(clitest::readFile(t.scratch.path("dry.json")));
  EXPECT_EQ(dryReport["runs"][0]["removed"], Json::parse(R"([{"path": ")" + t.gathered + R"(/stray.txt",
                                                             "kind": "file", "outcome": "would remove"}])"));
  EXPECT_EQ(clitest::snapshot(t.gathered), before);
  EXPECT_EQ(clitest::linesStartingWith(dry.out, "Would Replace: "),
            std::vector<std::string>{t.gathered + "/Sources/main.c"});
  EXPECT_EQ(clitest::linesStartingWith(dry.out, "Unchanged: "),
            (std::vector<std::string>{t.gathered + "/Sources/util.c", t.gathered + "/Tool.xcodeproj"}));
  EXPECT_EQ(clitest::linesStartingWith(dry.out, "Would Remove: "), std::vector<std::string>{t.gathered + "/stray.txt"});
  EXPECT_NE(lastLine(dry.err).find(", 1 would be removed in "), std::string::npos) << dry.err;

  const Result real = runCli({"--update", "--report", t.scratch.path("report.json"), t.package});
  EXPECT_EQ(real.status, 0) << real.err;
  // The removals come after every copy line.
  const std::vector<std::string> lines = clitest::lines(real.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Removed: " + t.gathered + "/stray.txt") << real.out;
  EXPECT_NE(lastLine(real.err).find(", 1 removed in "), std::string::npos) << real.err;
  EXPECT_FALSE(fs::exists(t.gathered + "/stray.txt"));
  EXPECT_EQ(clitest::readFile(t.gathered + "/Sources/main.c"), "int main(void) { return 1; }\n");

  const Json report = Json::parse(clitest::readFile(t.scratch.path("report.json")));
  const Json& run = report["runs"][0];
  EXPECT_EQ(run["removed"], Json::parse(R"([{"path": ")" + t.gathered + R"(/stray.txt", "kind": "file",
                                                "outcome": "removed"}])"));
  EXPECT_EQ(run["totals"]["removed"], 1);
  EXPECT_EQ(report["totals"]["removed"], 1);
  EXPECT_EQ(report["options"]["update"], true);

  // Up to date now: nothing more to do, and the summary says so.
  const Result again = runCli({"--update", t.package});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(lastLine(again.err).find(", 0 removed in "), std::string::npos) << again.err;
}

// A source gone from the disk fails the update as it fails any run, and the dry run says so
// with the same exit status; the last copy of it stays.
TEST(BindleCliUpdate, AMissingSourceFailsBothAndKeepsItsCopy) {
  ToolProject t;
  ASSERT_EQ(runCli({t.package}).status, 0);
  fs::remove(t.folder + "/Sources/util.c");
  const Result dry = runCli({"-n", "--update", t.package});
  const Result real = runCli({"--update", t.package});
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(real.status, 1);
  EXPECT_EQ(clitest::linesStartingWith(dry.out, "Missing: "), std::vector<std::string>{t.folder + "/Sources/util.c"});
  EXPECT_EQ(clitest::linesStartingWith(real.out, "Couldn't Copy: "),
            std::vector<std::string>{t.folder + "/Sources/util.c"});
  EXPECT_TRUE(fs::exists(t.gathered + "/Sources/util.c"));
}

TEST(BindleCliUpdate, OutputMistakesAreUsageErrors) {
  ToolProject t;
  testsupport::TempFolder other;
  t.scratch.write("V/Tool/Tool.xcodeproj/project.pbxproj", clitest::readFile(t.package + "/project.pbxproj"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& c : {
           Case{{"--output", t.package, t.package}, "lies inside a project package"},
           Case{{"--output", other.path(), t.package, t.scratch.path("V/Tool/Tool.xcodeproj")},
                "would both be gathered into a folder named Tool"},
           Case{{"--output", other.path("none"), t.package}, "no such folder"},
           Case{{"--update", "--archive", other.path("a.zip"), t.package}, "excludes"},
       }) {
    SCOPED_TRACE(c.message);
    const Result r = runCli(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(clitest::lines(r.err).size(), 1u) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(other.path()));
  EXPECT_FALSE(fs::exists(t.gathered));
}

// A read-only project folder: one line that says so and where else to gather, and a summary
// that claims no gathered folder; --output then gathers.
TEST(BindleCliUpdate, AReadOnlyProjectFolderSuggestsOutputOrArchive) {
  if (::geteuid() == 0) GTEST_SKIP() << "run as root, folder modes do not stop writes";
  ToolProject t;
  ::chmod(t.folder.c_str(), 0555);
  const Result r = runCli({t.package});
  testsupport::TempFolder other;
  const Result elsewhere = runCli({"--output", other.path(), t.package});
  ::chmod(t.folder.c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bindle-cli: the project folder " + t.folder +
                       " cannot be written; gather into another folder with --output DIR, or into an archive with "
                       "--archive FILE\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(lastLine(r.err).find(", gathered into"), std::string::npos) << r.err;
  EXPECT_NE(lastLine(r.err).find("; nothing was gathered into " + t.gathered + ": permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_TRUE(fs::exists(other.path("Tool/Sources/main.c")));
}

}  // namespace

// Leaving out the only entry above the project folder (or bringing it back) moves the whole
// copy a level up (or down): the update still knows its gathered folder by the package it
// holds at the old depth, and brings it to what a fresh gather makes.
TEST(BindleCliUpdate, AnUpdateFollowsTheLayoutWhenEntriesAboveComeAndGo) {
  testsupport::TempFolder s;
  fs::copy(std::string(BINDLE_SOURCE_DIR) + "/samples", s.path("samples"), fs::copy_options::recursive);
  const std::string folder = s.path("samples/Tools/App");
  const std::string package = folder + "/App.xcodeproj";
  const std::string gathered = folder + "/App";
  ASSERT_EQ(runCli({"-q", package}).status, 0);
  ASSERT_TRUE(fs::exists(gathered + "/Shared/util.c"));
  for (const bool withShared : {false, true}) {
    SCOPED_TRACE(withShared ? "brought back" : "left out");
    std::vector<std::string> args = {"-q", "--update"};
    if (!withShared) args.insert(args.end(), {"--exclude", "../Shared"});
    args.push_back(package);
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string fresh = s.makeFolder(withShared ? "with" : "without");
    args.erase(args.begin() + 1);
    args.insert(args.begin() + 1, {"-o", fresh});
    ASSERT_EQ(runCli(args).status, 0);
    EXPECT_EQ(testsupport::snapshot(gathered), testsupport::snapshot(fresh + "/App"));
    EXPECT_EQ(fs::exists(gathered + "/Shared/util.c"), withShared);
  }
}
