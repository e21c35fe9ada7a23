// bindle-cli --exclude, --exclude-from, --list and -0 end to end: what the patterns leave out
// of the gathered folder, the summary and the report; the list on standard output alone,
// nothing written; a name with a line feed; and a list piped into tar holding what
// --archive holds.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/CliSupport.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

namespace fs = std::filesystem;
using clitest::NotesProject;
using clitest::Result;
using clitest::runCli;
using Json = nlohmann::json;
using Lines = std::vector<std::string>;

// The paths of `text`, each ended by `end`; a last one without it is marked.
Lines split(const std::string& text, char end) {
  Lines out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1) {
    out.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) out.push_back("(unended) " + text.substr(start));
  return out;
}

Lines sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Everything below `root` relative to it (links not followed).
std::set<std::string> treeOf(const std::string& root) {
  std::set<std::string> out;
  for (const auto& [path, what] : clitest::snapshot(root)) out.insert(path);
  return out;
}

TEST(BindleCliExclude, PatternsFromTheCommandLineAndAFileLeaveOutEntriesAndWhatFoldersHold) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  // Comments, an empty line and CRLF line ends, as a file written on another system has them.
  const std::string patterns = clitest::writeFile(
      s.path("exclude.txt"), "# recorded media and the like\r\n*.png\r\n\r\nBase.lproj/\r\n../Shared/*\r\n");
  const std::string report = s.path("report.json");
  const Result r = runCli({"--exclude-from", patterns, "--exclude", "seed.json", "--report", report, notes.package});
  EXPECT_EQ(r.status, 1) << r.err;  // Gone.m is missing

  const std::string gathered = notes.folder + "/Notes (gathered)";
  const std::set<std::string> tree = treeOf(gathered);
  // With nothing above the project folder gathered, the gathered folder holds the project
  // folder's contents directly.
  for (const char* gone : {"Resources/icon.png", "Resources/data/seed.json", "Notes/Base.lproj/MainMenu.xib",
                           "Notes/Base.lproj", "Shared", "Notes/Shared"}) {
    EXPECT_FALSE(tree.contains(gone)) << gone;
  }
  for (const char* kept :
       {"Resources/data", "Notes/AppDelegate.m", "Notes/Info.plist", "Notes.xcodeproj/project.pbxproj"}) {
    EXPECT_TRUE(tree.contains(kept)) << kept;
  }

  // Listed as ever; not copied.
  EXPECT_NE(r.out.find(notes.folder + "/Notes/Base.lproj/MainMenu.xib\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Copied File: " + gathered + "/Notes/Base.lproj"), std::string::npos);
  EXPECT_NE(r.err.find(" failed, 4 excluded by pattern in "), std::string::npos) << r.err;

  const Json doc = Json::parse(clitest::readFile(report), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  std::map<std::string, Json> reasons;
  for (const Json& entry : doc["runs"][0]["entries"]) reasons[entry["partialPath"]] = entry["reason"];
  EXPECT_EQ(reasons["Notes/Base.lproj/MainMenu.xib"], "excluded by pattern");
  EXPECT_EQ(reasons["../Shared/Log.c"], "excluded by pattern");
  EXPECT_TRUE(reasons["Resources"].is_null());
  EXPECT_EQ(doc["runs"][0]["totals"]["excludedByPattern"], 4);
  EXPECT_EQ(doc["totals"]["excludedByPattern"], 4);
}

TEST(BindleCliExclude, AnExcludeFileThatIsNoListOfPatternsStopsBeforeAnything) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  clitest::writeFile(s.path("nul.txt"), std::string("*.png\nseed\0.json\n", 17));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {s.path("no-such-file"), ": No such file or directory"},
      {s.path("nul.txt"), ": line 2 holds a NUL"},
      {"/dev/zero", ": line 1 holds a NUL"},
      {s.path("Work"), ": couldn't read it"},  // a folder
  };
  const auto before = clitest::snapshot(s.path());
  for (const auto& [file, why] : cases) {
    clitest::Invocation inv;
    inv.args = {"--exclude-from", file, notes.package};
    if (!clitest::kAddressSanitizer) inv.addressSpace = rlim_t(512) << 20;
    const auto start = std::chrono::steady_clock::now();
    inv.when = [start] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(20); };
    inv.signal = SIGKILL;
    const Result r = runCli(inv);
    EXPECT_EQ(r.status, 2) << file;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bindle-cli: --exclude-from " + file + why + " (try --help)\n"), std::string::npos) << r.err;
  }
  EXPECT_EQ(clitest::changes(before, clitest::snapshot(s.path())), Lines{});
}

TEST(BindleCliList, PrintsTheSourcesAloneAndWritesNothing) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const std::string& p = notes.folder;
  const auto before = clitest::snapshot(s.path());

  const Result r = runCli({"--list", "-0", notes.package});
  EXPECT_EQ(r.status, 1) << r.err;  // Gone.m is missing, as a gather would say
  EXPECT_NE(r.err.find("Couldn't Copy " + p + "/Notes/Gone.m: missing"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": listed 11 paths to gather ("), std::string::npos) << r.err;
  const Lines listed = split(r.out, '\0');
  // Info.plist is named by the group and by a build setting: once. The clutter, the missing
  // file and what is only listed (a framework, a product) are not there; the package's own
  // files are.
  EXPECT_EQ(sorted(listed), sorted({
                                p + "/Notes/AppDelegate.h",
                                p + "/Notes/AppDelegate.m",
                                p + "/Notes/main.m",
                                p + "/Notes/odd\nname.c",
                                p + "/Notes/Info.plist",
                                p + "/Notes/Base.lproj/MainMenu.xib",
                                p + "/Resources/icon.png",
                                p + "/Resources/data/seed.json",
                                s.path("Work/Shared/Log.c"),
                                p + "/Notes.xcodeproj/project.pbxproj",
                                p + "/Notes.xcodeproj/project.xcworkspace/contents.xcworkspacedata",
                            }));
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), p + "/Notes/AppDelegate.h");  // in list order
  EXPECT_EQ(clitest::changes(before, clitest::snapshot(s.path())), Lines{});

  // One a line, with the line feed's name left out by a pattern; -q keeps the summary back.
  const Result plain = runCli({"--list", "-q", "--exclude", "odd*", "--exclude", "Resources/", notes.package});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(sorted(split(plain.out, '\n')), sorted({
                                                p + "/Notes/AppDelegate.h",
                                                p + "/Notes/AppDelegate.m",
                                                p + "/Notes/main.m",
                                                p + "/Notes/Info.plist",
                                                p + "/Notes/Base.lproj/MainMenu.xib",
                                                s.path("Work/Shared/Log.c"),
                                                p + "/Notes.xcodeproj/project.pbxproj",
                                                p + "/Notes.xcodeproj/project.xcworkspace/contents.xcworkspacedata",
                                            }));
  EXPECT_EQ(plain.err.find(" to gather ("), std::string::npos) << plain.err;
  EXPECT_EQ(clitest::changes(before, clitest::snapshot(s.path())), Lines{});
}

TEST(BindleCliList, ANameWithALineFeedIsListedOnlyWithNul) {
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  const Result r = runCli({"--list", notes.package});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("bindle-cli: " + notes.folder +
                       "/Notes/odd\\nname.c: a name with a line feed cannot be listed one a line; nothing was "
                       "listed (use -0)"),
            std::string::npos)
      << r.err;
}

TEST(BindleCliList, TheListingsOwnFailuresGoToStandardError) {
  testsupport::TempFolder s;
  testsupport::XcodeProject w("Pkg");
  w.setMainGroupChildren({w.file("main.c"), w.subProject("Sub/Sub.xcodeproj")});
  const std::string package = w.writeInto(s.path("Pkg"));
  clitest::writeFile(s.path("Pkg/main.c"), "int main(void) { return 0; }\n");
  clitest::writeFile(s.path("Pkg/Sub/Sub.xcodeproj/project.pbxproj"), "not a property list {");
  const Result r = runCli({"--list", package});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, s.path("Pkg/main.c") + "\n" + s.path("Pkg/Sub/Sub.xcodeproj/project.pbxproj") + "\n" + package +
                       "/project.pbxproj\n");
  EXPECT_NE(r.err.find("\nCouldn't read sub-project: " + s.path("Pkg/Sub/Sub.xcodeproj/project.pbxproj") + "\n"),
            std::string::npos)
      << r.err;
}

// (name, bytes) of every file below `root`, and (name, "-> target") of every link.
std::multiset<std::pair<std::string, std::string>> contentsBelow(const std::string& root) {
  std::multiset<std::pair<std::string, std::string>> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_symlink()) {
      out.emplace(name, "-> " + fs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      out.emplace(name, clitest::readFile(it->path()));
    }
  }
  return out;
}

TEST(BindleCliList, PipedIntoTarItHoldsWhatTheArchiveHolds) {
#if !defined(BINDLE_HAS_ARCHIVE)
  GTEST_SKIP() << "archive output is not built in";
#else
  if (std::system("tar --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no tar on this machine";
  testsupport::TempFolder s;
  const NotesProject notes(s.path());
  // Links kept as links (one out of the project, one dangling), and a filtered name, inside
  // the copied folder.
  const std::string outside = clitest::writeFile(s.path("outside.txt"), "not the project's\n");
  fs::create_symlink(outside, notes.folder + "/Resources/out-link");
  fs::create_symlink("/nowhere/at/all", notes.folder + "/Resources/dangling");
  clitest::writeFile(notes.folder + "/Resources/.DS_Store", "clutter");

  const std::string list = s.path("list");
  const Result listed = runCli({"--list", "-0", "--exclude", "*.json", notes.package});
  EXPECT_EQ(listed.status, 1) << listed.err;
  clitest::writeFile(list, listed.out);
  const std::string fromList = s.path("from-list.tar");
  ASSERT_EQ(std::system(("tar --null -T '" + list + "' -cf '" + fromList + "' 2>/dev/null").c_str()), 0);

  const std::string archive = s.path("Notes.tar.gz");
  const Result archived = runCli({"--archive", archive, "--exclude", "*.json", notes.package});
  EXPECT_EQ(archived.status, 1) << archived.err;
  ASSERT_TRUE(fs::exists(archive)) << archived.err;

  fs::create_directories(s.path("a"));
  fs::create_directories(s.path("b"));
  ASSERT_EQ(std::system(("tar -xf '" + fromList + "' -C '" + s.path("a") + "' 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("tar -xzf '" + archive + "' -C '" + s.path("b") + "'").c_str()), 0);
  const auto fromTar = contentsBelow(s.path("a"));
  EXPECT_EQ(fromTar, contentsBelow(s.path("b")));
  EXPECT_TRUE(fromTar.contains({"out-link", "-> " + outside}));
  EXPECT_FALSE(fromTar.contains({"seed.json", "{\"notes\": []}\n"}));
  EXPECT_TRUE(fromTar.contains({"odd\nname.c", "int odd;\n"}));
  EXPECT_FALSE(fromTar.contains({".DS_Store", "clutter"}));
#endif
}

}  // namespace
