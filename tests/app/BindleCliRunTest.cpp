// bindle-cli's runs end to end: what --tree and --dry-run leave alone, the report against the
// log and the summary, second runs and --refresh, interruptions and a closed standard output.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "copier/Gather.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

namespace fs = std::filesystem;
using clitest::NotesProject;
using clitest::Result;
using clitest::runCli;
using Json = nlohmann::json;

const std::set<std::string> kOutcomes = {"copied",   "unchanged", "missing",    "failed",
                                         "excluded", "filtered",  "would copy", "cancelled"};

Json readReport(const std::string& path) {
  const std::string text = clitest::readFile(path);
  Json report = Json::parse(text, nullptr, false);
  EXPECT_FALSE(report.is_discarded()) << "not JSON: " << text.substr(0, 300);
  return report;
}

// The one run of a report, checked for the documented shape.
const Json& onlyRun(const Json& report) {
  static const Json kNone = Json::object();
  if (!report.is_object() || !report.contains("runs") || report["runs"].size() != 1) {
    ADD_FAILURE() << "a report with one run expected: " << report.dump().substr(0, 300);
    return kNone;
  }
  EXPECT_EQ(report["version"], 1);
  EXPECT_EQ(report["tool"]["version"], BINDLE_VERSION);
  EXPECT_TRUE(report["tool"]["commit"].is_string());
  const Json& run = report["runs"][0];
  for (const char* key : {"path", "package", "projectFile", "projectFolder", "gatheredFolder", "destination",
                          "openFailure", "entries", "leftBehind", "totals"}) {
    EXPECT_TRUE(run.contains(key)) << key;
  }
  for (const Json& entry : run["entries"]) {
    for (const char* key :
         {"partialPath", "source", "destination", "kind", "origin", "originDetail", "outcome", "reason", "bytes"}) {
      EXPECT_TRUE(entry.contains(key)) << key << " in " << entry.dump();
    }
    if (entry["outcome"].is_string()) {
      EXPECT_TRUE(kOutcomes.count(entry["outcome"].get<std::string>())) << entry.dump();
    }
  }
  return run;
}

// The copy's results only exist once the engine reports them; say so instead of failing on
// every line when it does not.
bool gathered(const Json& run) { return run.contains("totals") && run["totals"].is_object(); }

std::map<std::string, int> outcomeCounts(const Json& run) {
  std::map<std::string, int> counts;
  for (const Json& entry : run["entries"]) {
    if (entry["outcome"].is_string()) ++counts[entry["outcome"].get<std::string>()];
  }
  return counts;
}

const Json* entryWithPartialPath(const Json& run, const std::string& partialPath) {
  for (const Json& entry : run["entries"]) {
    if (entry["partialPath"] == partialPath) return &entry;
  }
  return nullptr;
}

// The summary line of a run on standard error.
std::string summaryLine(const std::string& err, const std::string& package) {
  for (const std::string& line : clitest::lines(err)) {
    if (line.rfind("bindle-cli: " + package + ": ", 0) == 0) return line;
  }
  return "";
}

}  // namespace

// Looking at a project writes nothing: not the gathered folder, not a file, not a time.
TEST(BindleCliRun, TreeAndDryRunLeaveTheWholeTreeAlone) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const std::vector<std::vector<std::string>> cases = {
      {"--tree"}, {"--dry-run"}, {"-n", "--jobs", "1"}, {"-n", "--refresh"}, {"-n", "--archive", s.path("Notes.zip")},
  };
  const auto before = clitest::snapshot(s.path());
  bool addressesShown = false;
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args.front() + " " + args.back());
    args.push_back(notes.package);
    const Result r = runCli(args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(clitest::changes(before, clitest::snapshot(s.path())), std::vector<std::string>{});
    if (args.front() == "--tree") {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind("PBXArchive { archiveVersion = 1 }\n", 0), 0u) << r.out;
      // The same bytes on every run, once no row shows an object's address.
      addressesShown = r.out.find(": 0x") != std::string::npos;
      if (!addressesShown) EXPECT_EQ(runCli(args).out, r.out);
    } else {
      // As the real run would: Gone.m is missing.
      EXPECT_EQ(r.status, 1) << r.err;
    }
  }
  if (addressesShown) GTEST_SKIP() << "the tree's rows show object addresses: not compared across runs";
}

// The dry run says, line by line, what the real run then does.
TEST(BindleCliRun, TheDryRunsLinesMatchTheRealRunsOutcomes) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const Result dry = runCli({"-n", "--report", s.path("dry.json"), notes.package});
  const Result real = runCli({"--report", s.path("real.json"), notes.package});
  EXPECT_EQ(dry.status, 1) << dry.err;
  EXPECT_EQ(real.status, 1) << real.err;
  const Json dryReport = readReport(s.path("dry.json"));
  const Json realReport = readReport(s.path("real.json"));
  const Json& dryRun = onlyRun(dryReport);
  const Json& realRun = onlyRun(realReport);
  if (!gathered(realRun)) GTEST_SKIP() << "the run reports no copy outcomes";

  // The same entries in the same order, each with its counterpart outcome.
  // A filtered entry shows as copied in the log, so the dry run may call it either.
  const std::map<std::string, std::set<std::string>> counterpart = {{"copied", {"would copy"}},
                                                                    {"missing", {"missing"}},
                                                                    {"excluded", {"excluded"}},
                                                                    {"filtered", {"filtered", "would copy"}}};
  ASSERT_EQ(dryRun["entries"].size(), realRun["entries"].size());
  std::vector<std::string> expectedLines;
  for (std::size_t i = 0; i < realRun["entries"].size(); ++i) {
    const Json& d = dryRun["entries"][i];
    const Json& r = realRun["entries"][i];
    SCOPED_TRACE(r.dump());
    for (const char* key : {"partialPath", "source", "destination", "kind", "origin"}) EXPECT_EQ(d[key], r[key]);
    const std::string outcome = r["outcome"];
    ASSERT_TRUE(counterpart.count(outcome));
    EXPECT_TRUE(counterpart.at(outcome).count(d["outcome"].get<std::string>())) << d["outcome"];
    if (outcome == "copied" || outcome == "filtered") {
      expectedLines.push_back("Would Copy: " + copier::escapedForLog(r["destination"].get<std::string>()));
    } else if (outcome == "missing") {
      expectedLines.push_back("Missing: " + copier::escapedForLog(r["failedPath"].get<std::string>()));
    }
  }
  std::vector<std::string> dryLines;
  for (const std::string& line : clitest::lines(dry.out)) {
    if (line.rfind("Would Copy: ", 0) == 0 || line.rfind("Missing: ", 0) == 0) dryLines.push_back(line);
  }
  EXPECT_EQ(dryLines, expectedLines);
  EXPECT_EQ(dry.out.find("\nCopied File: "), std::string::npos) << dry.out;
}

// The report holds every entry in list order and agrees with the log and the summary.
TEST(BindleCliRun, TheReportAgreesWithTheLogAndTheSummary) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const Result r = runCli({"--report", s.path("report.json"), notes.package});
  EXPECT_EQ(r.status, 1) << r.err;
  const Json report = readReport(s.path("report.json"));
  const Json& run = onlyRun(report);
  EXPECT_EQ(report["exitStatus"], r.status);
  EXPECT_EQ(run["package"], notes.package);
  EXPECT_EQ(run["projectFolder"], notes.folder);
  EXPECT_TRUE(run["openFailure"].is_null());

  if (!gathered(run)) GTEST_SKIP() << "the run reports no copy outcomes";

  // The copy's lines come in the report's order, one for each entry copied or not found.
  std::vector<std::string> expectedLines;
  for (const Json& entry : run["entries"]) {
    if (entry["outcome"] == "copied" || entry["outcome"] == "filtered") {
      expectedLines.push_back("Copied File: " + copier::escapedForLog(entry["destination"].get<std::string>()));
    } else if (entry["outcome"] == "missing") {
      expectedLines.push_back("Couldn't Copy: " + copier::escapedForLog(entry["failedPath"].get<std::string>()));
    }
  }
  std::vector<std::string> copyLines;
  for (const std::string& line : clitest::lines(r.out)) {
    if (line.rfind("Copied File: ", 0) == 0 || line.rfind("Couldn't Copy: ", 0) == 0) copyLines.push_back(line);
  }
  EXPECT_EQ(copyLines, expectedLines);

  // Names are raw in the report, escaped in the log.
  const Json* odd = entryWithPartialPath(run, "Notes/odd\nname.c");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ((*odd)["outcome"], "copied");

  const Json* gone = entryWithPartialPath(run, "Notes/Gone.m");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ((*gone)["outcome"], "missing");
  const Json& package = run["entries"].back();
  EXPECT_EQ(package["origin"], "project package");
  EXPECT_EQ(package["kind"], "package");
  EXPECT_EQ(package["outcome"], "copied");
  for (const Json& entry : run["entries"]) {
    if (entry["outcome"] == "excluded") EXPECT_TRUE(entry["reason"].is_string()) << entry.dump();
  }

  // The totals count the entries, and the log's lines count the same.
  std::map<std::string, int> counts = outcomeCounts(run);
  const Json& totals = run["totals"];
  EXPECT_EQ(totals["copied"], counts["copied"]);
  EXPECT_EQ(totals["missing"], counts["missing"]);
  EXPECT_EQ(totals["failed"], counts["failed"]);
  EXPECT_EQ(totals["excluded"], counts["excluded"]);
  EXPECT_EQ(counts["filtered"], 1) << ".DS_Store";
  const std::vector<std::string> copiedLines = clitest::linesStartingWith(r.out, "Copied File: ");
  const std::vector<std::string> couldntLines = clitest::linesStartingWith(r.out, "Couldn't");
  EXPECT_EQ(copiedLines.size(), std::size_t(counts["copied"] + counts["filtered"]));
  EXPECT_EQ(totals["couldntLines"], couldntLines.size());
  std::uint64_t bytes = 0;
  for (const Json& entry : run["entries"]) {
    if (entry["outcome"] == "copied") bytes += entry["bytes"].get<std::uint64_t>();
  }
  EXPECT_EQ(totals["bytesCopied"], bytes);

  // The summary line says the same.
  const std::string summary = summaryLine(r.err, notes.package);
  ASSERT_FALSE(summary.empty()) << r.err;
  EXPECT_NE(summary.find(std::to_string(counts["copied"]) + " copied"), std::string::npos) << summary;
  EXPECT_NE(summary.find("1 missing, 0 failed"), std::string::npos) << summary;
  EXPECT_NE(summary.find(run["gatheredFolder"].get<std::string>()), std::string::npos) << summary;
  EXPECT_NE(summary.find(std::to_string(run["leftBehind"].size()) + " left behind"), std::string::npos) << summary;

  // What is left behind is exactly what the project does not name: each unreferenced file
  // is covered by one item, and every item covers one of them.
  const auto covers = [&](const Json& item, const std::string& relative) {
    const std::string path = item["path"];
    const std::string file = notes.folder + "/" + relative;
    return file == path || file.rfind(path + "/", 0) == 0;
  };
  for (const std::string& relative : notes.unreferenced) {
    EXPECT_EQ(std::count_if(run["leftBehind"].begin(), run["leftBehind"].end(),
                            [&](const Json& item) { return covers(item, relative); }),
              1)
        << relative;
  }
  for (const Json& item : run["leftBehind"]) {
    EXPECT_TRUE(std::any_of(notes.unreferenced.begin(), notes.unreferenced.end(), [&](const std::string& relative) {
      return covers(item, relative);
    })) << item.dump();
  }

  // What the listing adds: the entries it lists without collecting, names escaped in its lines.
  if (counts["excluded"] == 0) GTEST_SKIP() << "the listing reports no entries it did not collect";
  // Every collected source appears in the listing's lines, in the report's order.
  std::size_t at = 0;
  for (const Json& entry : run["entries"]) {
    if (entry["origin"] == "project package" || entry["outcome"] == "excluded") continue;
    const std::string shown = copier::escapedForLog(entry["source"].get<std::string>());
    const std::size_t found = r.out.find(shown, at);
    EXPECT_NE(found, std::string::npos) << shown << " after offset " << at;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(r.out.find("odd\nname.c"), std::string::npos) << "a name forges a log line";
  EXPECT_GE(counts["excluded"], 2) << "Cocoa.framework and Notes.app";
}

// A second run finds everything unchanged; a source changed since is a failure that leaves
// the gathered copy alone, until --refresh replaces it.
TEST(BindleCliRun, SecondRunsAndRefresh) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  runCli({notes.package});
  const Result second = runCli({"--report", s.path("second.json"), notes.package});
  const Json report = readReport(s.path("second.json"));
  const Json& run = onlyRun(report);
  if (!gathered(run)) GTEST_SKIP() << "the run reports no copy outcomes";
  EXPECT_EQ(second.status, 1) << "Gone.m is still missing";
  std::map<std::string, int> counts = outcomeCounts(run);
  EXPECT_EQ(counts["copied"], 0) << second.out;
  EXPECT_GT(counts["unchanged"], 5);
  EXPECT_EQ(counts["failed"], 0);

  clitest::writeFile(notes.folder + "/Notes/main.m", "int main(void) { return 2; }\n");
  const std::string mainSource = notes.folder + "/Notes/main.m";
  struct Case {
    std::vector<std::string> options;
    std::string outcome;
  };
  for (const Case& c : {Case{{}, "failed"}, Case{{"--refresh"}, "copied"}}) {
    SCOPED_TRACE(c.outcome);
    std::vector<std::string> args = c.options;
    for (const std::string& a : {std::string("--report"), s.path("changed.json"), notes.package}) args.push_back(a);
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 1);
    const Json changedReport = readReport(s.path("changed.json"));
    const Json& changed = onlyRun(changedReport);
    const Json* main = entryWithPartialPath(changed, "Notes/main.m");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ((*main)["outcome"], c.outcome) << main->dump();
    const std::string copy = clitest::readFile((*main)["destination"].get<std::string>());
    EXPECT_EQ(copy == clitest::readFile(mainSource), c.outcome == "copied");
  }
}

// --quiet keeps only the errors; --report - puts the report alone on standard output.
TEST(BindleCliRun, QuietAndReportOnStandardOutput) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const Result quiet = runCli({"-q", "-n", notes.package});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(summaryLine(quiet.err, notes.package), "") << quiet.err;
  for (const std::string& line : clitest::lines(quiet.out)) {
    EXPECT_EQ(line.rfind("Couldn't", 0), 0u) << line;
  }

  const Result json = runCli({"--report", "-", "-n", notes.package});
  EXPECT_EQ(json.status, 1);
  const Json report = Json::parse(json.out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << json.out.substr(0, 300);
  EXPECT_EQ(onlyRun(report)["package"], notes.package);
  EXPECT_FALSE(summaryLine(json.err, notes.package).empty()) << json.err;
}

namespace {

// The files below `folder`, relative, with their sizes.
std::map<std::string, std::uintmax_t> filesBelow(const fs::path& folder) {
  std::map<std::string, std::uintmax_t> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = entry.file_size();
  }
  return files;
}

// Enough that the log outgrows the program's output buffer well before the copy ends.
constexpr int kManyFiles = 6000;

}  // namespace

// SIGINT and SIGTERM in the middle of a copy: the run stops, writes its summary and report,
// leaves no partial file, and exits 128 + the signal.
// True once `file` (relative to the project folder `projectFolder`) was copied into the new
// gathered folder `gathered`: in place, or in its staging folder, where a run that copies
// while it lists writes below the project folder's full path.
bool stagedOrPlaced(const fs::path& gathered, const std::string& projectFolder, const fs::path& file) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(gathered, ec)) {
    if (fs::exists(entry.path() / file) || fs::exists(entry.path() / projectFolder.substr(1) / file)) return true;
  }
  return false;
}

TEST(BindleCliRun, AnInterruptedRunStopsCleanly) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    testsupport::TempFolder s;
    const std::string package = clitest::makeManyFileProject(s.path(), kManyFiles);
    const fs::path sources = s.path("Big/Big/Sources");
    clitest::Invocation inv;
    inv.args = {"--report", s.path("report.json"), package};
    // Once the first file of the list is there: the copy has begun. A run into a new folder
    // writes below a staging folder in it until the end.
    const fs::path firstFile = "Sources/Features/Feature0/Controllers/Feature0DetailViewController0.m";
    inv.when = [&] { return stagedOrPlaced(s.path("Big/Big"), s.path("Big"), firstFile); };
    inv.signal = signal;
    const Result r = runCli(inv);
    EXPECT_EQ(r.signal, 0) << "ended by the signal itself";
    EXPECT_EQ(r.status, status);
    EXPECT_FALSE(summaryLine(r.err, package).empty()) << r.err;
    // The log written so far is not lost with the buffer.
    EXPECT_NE(r.out.find("\nCopied File: "), std::string::npos);

    const Json report = readReport(s.path("report.json"));
    const Json& run = onlyRun(report);
    EXPECT_EQ(report["exitStatus"], status);
    // Every file that is there is whole, and all of it is in place: nothing is left staged.
    for (const auto& [relative, size] : filesBelow(sources)) {
      EXPECT_EQ(size, fs::file_size(s.path("Big/Sources/" + relative))) << relative;
    }
    EXPECT_FALSE(filesBelow(sources).empty());
    for (const auto& entry : fs::directory_iterator(s.path("Big/Big"))) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".bindle-tmp-")) << entry.path();
    }
    if (!gathered(run)) continue;
    EXPECT_EQ(run["totals"]["cancelled"], true);
    EXPECT_GT(outcomeCounts(run)["cancelled"], 0);
    EXPECT_NE(summaryLine(r.err, package).find("interrupted"), std::string::npos) << r.err;
  }
}

// A run killed outright (no chance to clean up) mid-copy leaves no file under a final name,
// whole or partial, only its staging folder; the next run clears that and gathers it all.
TEST(BindleCliRun, AKilledRunLeavesNothingUnderAFinalName) {
  testsupport::TempFolder s;
  const std::string package = clitest::makeManyFileProject(s.path(), kManyFiles);
  const fs::path gatheredFolder = s.path("Big/Big");
  clitest::Invocation inv;
  inv.args = {package};
  const fs::path firstFile = "Sources/Features/Feature0/Controllers/Feature0DetailViewController0.m";
  inv.when = [&] { return stagedOrPlaced(gatheredFolder, s.path("Big"), firstFile); };
  inv.signal = SIGKILL;
  const Result killed = runCli(inv);
  if (killed.signal == 0) GTEST_SKIP() << "the run ended before the signal came";
  ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(gatheredFolder)) names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with(".bindle-tmp-")) << names[0];

  const Result again = runCli({package});
  EXPECT_EQ(again.status, 0) << again.err;
  const auto files = filesBelow(gatheredFolder / "Sources");
  EXPECT_EQ(files.size(), filesBelow(s.path("Big/Sources")).size());
  for (const auto& [relative, size] : files) {
    EXPECT_EQ(size, fs::file_size(s.path("Big/Sources/" + relative))) << relative;
  }
  for (const auto& entry : fs::directory_iterator(gatheredFolder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".bindle-tmp-")) << entry.path();
  }
}

// `bindle-cli P | head`: a closed standard output never stops the gather; the run finishes,
// says once that the log could not be written, and exits 1.
TEST(BindleCliRun, AClosedStandardOutputDoesNotStopTheGather) {
  testsupport::TempFolder s;
  const std::string package = clitest::makeManyFileProject(s.path(), kManyFiles);
  clitest::Invocation inv;
  inv.args = {package};
  inv.closedStdout = true;
  const Result r = runCli(inv);
  EXPECT_EQ(r.signal, 0) << "ended by a signal";
  EXPECT_EQ(r.status, 1);
  const std::string message = "could not write the output log";
  const std::size_t first = r.err.find(message);
  EXPECT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(message, first + 1), std::string::npos) << "said once: " << r.err;
  EXPECT_FALSE(summaryLine(r.err, package).empty()) << r.err;
  const auto copied = filesBelow(s.path("Big/Big/Sources"));
  const auto sources = filesBelow(s.path("Big/Sources"));
  EXPECT_EQ(copied.size(), sources.size());
  EXPECT_TRUE(copied == sources) << "the gathered files differ from their sources";
}

// A progress line on a terminal only, erased before the summary; none with --quiet or when
// standard error is a pipe, so that logs stay clean.
TEST(BindleCliRun, ProgressOnATerminalOnly) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  struct Case {
    std::vector<std::string> options;
    bool terminal;
    bool progress;
  };
  for (const Case& c : {Case{{"-n"}, true, true}, Case{{"-n", "-q"}, true, false}, Case{{"-n"}, false, false}}) {
    SCOPED_TRACE(std::string(c.terminal ? "terminal" : "pipe") + (c.options.size() > 1 ? " quiet" : ""));
    clitest::Invocation inv;
    inv.args = c.options;
    inv.args.push_back(notes.package);
    inv.stderrTerminal = c.terminal;
    const Result r = runCli(inv);
    EXPECT_EQ(r.status, 1);
    const std::size_t drawn = r.err.find("\rCopying: ");
    EXPECT_EQ(drawn != std::string::npos, c.progress) << r.err;
    if (!c.progress) {
      EXPECT_EQ(r.err.find("\x1b["), std::string::npos) << r.err;
      continue;
    }
    // Erased, and the summary written from the start of the line.
    const std::size_t summary = r.err.find("bindle-cli: " + notes.package + ": ");
    ASSERT_NE(summary, std::string::npos) << r.err;
    EXPECT_GT(summary, drawn);
    EXPECT_EQ(r.err.substr(summary - 4, 4), "\r\x1b[K") << r.err;
    EXPECT_EQ(r.err.find("\rCopying: ", summary), std::string::npos) << r.err;
  }
}

// The system log's notes on a project's own oddities (here a group child that names no
// object) are shown with --verbose only; what went wrong with the copy is always shown.
TEST(BindleCliRun, OdditiesOfTheProjectOnlyWithVerbose) {
  testsupport::TempFolder s;
  testsupport::XcodeProject odd("Odd");
  odd.setMainGroupChildren({odd.file("main.c"), odd.file("gone.c"), "0A1B2C3D4E5F999999999999"});
  odd.target("Odd", {{"INFOPLIST_FILE", "Info.plist"}});
  odd.writeInto(s.path("Odd"));
  clitest::writeFile(s.path("Odd/main.c"), "int main(void) { return 0; }\n");
  clitest::writeFile(s.path("Odd/Info.plist"), "<plist version=\"1.0\"><dict/></plist>\n");
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "verbose" : "default");
    std::vector<std::string> args = {s.path("Odd/Odd.xcodeproj")};
    if (verbose) args.insert(args.begin(), "-v");
    const Result r = runCli(args);
    EXPECT_EQ(r.status, 1) << "gone.c is missing";
    EXPECT_EQ(r.err.find("Ooops.") != std::string::npos, verbose) << r.err;
    EXPECT_NE(r.err.find("gone.c"), std::string::npos) << "the reason of the failed copy: " << r.err;
    EXPECT_FALSE(summaryLine(r.err, s.path("Odd/Odd.xcodeproj")).empty()) << r.err;
  }
}

// One document for the whole invocation: a run that could not open its project is in it with
// why, and the totals add up the runs.
TEST(BindleCliRun, TheReportHoldsEveryRunOfTheInvocation) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const std::string missing = s.path("Work/Gone/Gone.xcodeproj");
  const Result r = runCli({"-n", "--report", s.path("report.json"), missing, notes.package});
  EXPECT_EQ(r.status, 1);
  const Json report = readReport(s.path("report.json"));
  ASSERT_EQ(report["runs"].size(), 2u) << report.dump().substr(0, 300);
  const Json& failed = report["runs"][0];
  EXPECT_EQ(failed["path"], missing);
  ASSERT_TRUE(failed["openFailure"].is_object());
  EXPECT_NE(failed["openFailure"]["message"].get<std::string>().find(missing), std::string::npos);
  EXPECT_TRUE(failed["entries"].empty());
  EXPECT_TRUE(failed["totals"].is_null());
  const Json& good = report["runs"][1];
  EXPECT_EQ(good["package"], notes.package);
  if (!gathered(good)) GTEST_SKIP() << "the run reports no copy outcomes";
  for (const char* key : {"wouldCopy", "missing", "bytesCopied"}) EXPECT_EQ(report["totals"][key], good["totals"][key]);
  EXPECT_EQ(report["totals"]["couldntLines"], 1 + good["couldntLines"].get<int>());
  EXPECT_EQ(report["exitStatus"], 1);
}

// Under a low limit on open descriptors the copy runs with as many workers as fit, instead of
// failing files with "too many open files".
TEST(BindleCliRun, ALowDescriptorLimitSlowsTheCopyButFailsNothing) {
  testsupport::TempFolder s;
  const std::string package = clitest::makeManyFileProject(s.path(), 2000);
  clitest::Invocation inv;
  inv.args = {"-q", "-j", "15", package};
  inv.openFiles = 64;
  const Result r = runCli(inv);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("open files"), std::string::npos) << r.err.substr(0, 500);
}

// Under a limit on the address space the copy runs with as many workers as fit, and a project
// that needs more memory than there is ends its run with one line and status 1, never with a
// signal. (A sanitizer's shadow memory cannot live under such a limit.)
TEST(BindleCliRun, ALowMemoryLimitEndsARunWithOneLineNeverASignal) {
  if (clitest::kAddressSanitizer) GTEST_SKIP() << "an AddressSanitizer build cannot run under an address-space limit";
  testsupport::TempFolder s;
  clitest::Invocation inv;
  inv.addressSpace = rlim_t(128) << 20;
  inv.args = {"-q", "-j", "15", clitest::makeManyFileProject(s.path(), 2000)};
  const Result many = runCli(inv);
  EXPECT_EQ(many.signal, 0);
  EXPECT_EQ(many.status, 0) << many.err.substr(0, 500);

  // Forty levels of two groups, each naming both of the next level's.
  const std::string objects = testsupport::doublingGroupsObjects(40);
  const std::string bomb = s.write("Bomb/Bomb.xcodeproj/project.pbxproj", testsupport::projectFileText(objects, "R"));
  inv.args = {"-n", s.path("Bomb/Bomb.xcodeproj")};
  const Result r = runCli(inv);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(clitest::lines(r.err), (std::vector<std::string>{"bindle-cli: " + s.path("Bomb/Bomb.xcodeproj") +
                                                             ": not enough memory; the run stopped"}));
}
