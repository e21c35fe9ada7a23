// Gathering again: --update brings a gathered folder to exactly what a fresh gather (into
// another folder, --output) makes, after the edits people make between two hand-overs; its dry
// run says the same, line for line, and writes nothing; a cancel leaves every file old or new;
// what it removes is removed inside the gathered folder only, links as links. And --output:
// the same folder, laid out the same, wherever it is made, and never one that holds the
// project's own files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "copier/Reasons.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using Lines = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

// What the project names and how its files stand on disk.
struct Shape {
  bool greeterHeader = true;            // Sources/Greeter.h is referenced
  bool extra = false;                   // Sources/Extra.c is referenced
  std::string resources = "Resources";  // the folder reference's name
  bool notesFolder = false;             // Notes is a folder, not a file
  std::string latest = "data/v1.json";  // Resources/latest, a link inside the folder
  int saved = 0;                        // how often the project file was saved
  int mainEdits = 0;                    // how often Sources/main.c was edited
};

// W/App/App.xcodeproj with its sources, a folder reference holding a link, a file above the
// project folder (../Shared/Log.c) and a build setting's Info.plist; gathered into W/App/App,
// whose project level is App/ (one level for the "../" step).
struct Project {
  TempFolder scratch;
  std::string folder = scratch.path("W/App");
  std::string package = folder + "/App.xcodeproj";
  std::string gathered = folder + "/App";
  Shape shape;

  explicit Project(Shape initial = {}) : shape(std::move(initial)) {
    testsupport::layOut(scratch.path(), {
                                            {"f W/App/Sources/Greeter.h", "void greet(void);\n"},
                                            {"f W/App/Sources/Greeter.c", "#include \"Greeter.h\"\n"},
                                            {"f W/App/Sources/Extra.c", "int extra;\n"},
                                            {"f W/App/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n"},
                                            {"f W/Shared/Log.c", "void logLine(void) {}\n"},
                                        });
    testsupport::layOut(folder + "/" + shape.resources, {
                                                            {"f icon.png", std::string(3000, '\x89')},
                                                            {"f data/v1.json", "{\"v\": 1}\n"},
                                                            {"f data/v2.json", "{\"v\": 2}\n"},
                                                            {"l latest", shape.latest},
                                                        });
    if (shape.notesFolder) {
      scratch.write("W/App/Notes/today.txt", "today\n");
    } else {
      scratch.write("W/App/Notes", "notes\n");
    }
    writeMain();
    save();
  }

  void writeMain() const {
    scratch.write("W/App/Sources/main.c", "int main(void) { return " + std::to_string(shape.mainEdits) + "; }\n");
  }

  // Writes the project file for the shape, as Xcode does on every save.
  void save() const {
    testsupport::XcodeProject w("App");
    std::vector<std::string> sources = {w.file("main.c"), w.file("Greeter.c")};
    if (shape.greeterHeader) sources.push_back(w.file("Greeter.h", "<group>", "sourcecode.c.h"));
    if (shape.extra) sources.push_back(w.file("Extra.c"));
    w.setMainGroupChildren({w.group(std::nullopt, "Sources", sources), w.file(shape.resources, "<group>", "folder"),
                            w.file("Notes", "<group>", "text"), w.file("../Shared/Log.c")});
    w.target("App", {{"INFOPLIST_FILE", "Info.plist"}, {"CURRENT_PROJECT_VERSION", std::to_string(shape.saved)}});
    w.setProjectConfigurationList(w.configurationList({w.configuration("Debug", {}), w.configuration("Release", {})}));
    w.writeInto(folder);
  }

  struct Run {
    RunResult result;
    std::string log;
    std::vector<std::string> systemLog;
  };

  Run run(copier::GatherOptions options, const std::function<void(std::string_view)>& onAppend = {}) const {
    options.findLeftBehind = false;
    testsupport::LogCapture systemLog;
    testsupport::RecordingLog log;
    log.onAppend = onAppend;
    ZQBindleAppDelegate delegate;
    delegate.textView = &log;
    RunOptions runOptions;
    runOptions.gather = options;
    RunResult result = delegate.openFileRun(package, runOptions);
    return Run{std::move(result), log.text(), systemLog.entries()};
  }

  static copier::GatherOptions update(bool dryRun = false) {
    copier::GatherOptions options;
    options.update = true;
    options.dryRun = dryRun;
    return options;
  }

  // A fresh gather of the project as it is now into another folder: what an update must make.
  Tree fresh() const {
    TempFolder other;
    copier::GatherOptions options;
    options.outputFolder = other.path();
    const Run r = run(options);
    EXPECT_EQ(r.result.gather->summary.couldntLines, 0u) << r.log;
    return testsupport::snapshot(other.path("App"));
  }
};

// The copy report's lines after the separator, each "Mark: path".
Lines reportLines(const std::string& log) {
  Lines out;
  const std::size_t start = log.find("\n--------------------\n");
  std::string line;
  for (char c : log.substr(start == std::string::npos ? 0 : start)) {
    if (c == '\n') {
      if (line.find(": ") != std::string::npos && !line.starts_with("Dest Folder")) out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (line.find(": ") != std::string::npos) out.push_back(line);
  return out;
}

// A dry run's lines as the run writes them: "Would Copy", "Would Replace" and "Unchanged" are
// "Copied File" lines, "Would Remove" a "Removed" line.
Lines asRunLines(Lines lines) {
  for (std::string& line : lines) {
    for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"Would Copy: ", "Copied File: "},
                                   {"Would Replace: ", "Copied File: "},
                                   {"Unchanged: ", "Copied File: "},
                                   {"Would Remove: ", "Removed: "}}) {
      if (line.starts_with(from)) line = std::string(to) + line.substr(from.size());
    }
  }
  return lines;
}

Lines linesStartingWith(const Lines& lines, std::string_view prefix) {
  Lines out;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

struct EditCase {
  std::string name;
  Shape before;
  std::function<void(Project&)> edit;
  Lines removed;  // below the gathered folder
};

std::ostream& operator<<(std::ostream& out, const EditCase& c) { return out << c.name; }

class UpdateAfterEdit : public ::testing::TestWithParam<EditCase> {};

// Gather, edit, then the dry run and the update: the update's folder is the fresh gather's,
// byte for byte and link for link; the dry run wrote nothing and said what the update did.
TEST_P(UpdateAfterEdit, MakesWhatAFreshGatherMakes) {
  const EditCase& c = GetParam();
  Project p(c.before);
  const Project::Run first = p.run({});
  ASSERT_EQ(first.result.gather->summary.couldntLines, 0u) << first.log;
  c.edit(p);

  const Tree before = testsupport::snapshot(p.gathered, testsupport::SnapshotTimes::Included);
  const Project::Run dry = p.run(Project::update(true));
  EXPECT_EQ(testsupport::snapshot(p.gathered, testsupport::SnapshotTimes::Included), before) << "a dry run writes";

  const Project::Run real = p.run(Project::update());
  EXPECT_EQ(testsupport::snapshot(p.gathered), p.fresh()) << real.log;

  EXPECT_EQ(asRunLines(reportLines(dry.log)), reportLines(real.log)) << dry.log << "\n----\n" << real.log;
  Lines removed;
  for (const std::string& path : c.removed) removed.push_back(p.gathered + "/" + path);
  EXPECT_EQ(linesStartingWith(reportLines(real.log), "Removed: "), removed);
  const copier::GatherSummary& d = dry.result.gather->summary;
  const copier::GatherSummary& r = real.result.gather->summary;
  EXPECT_EQ(d.removed, removed.size());
  EXPECT_EQ(r.removed, removed.size());
  EXPECT_EQ(d.couldntLines, 0u);
  EXPECT_EQ(r.couldntLines, 0u);
  EXPECT_EQ(r.failed + r.missing, 0u);

  // Once up to date, another update changes nothing.
  const Tree updated = testsupport::snapshot(p.gathered, testsupport::SnapshotTimes::Included);
  const Project::Run again = p.run(Project::update());
  EXPECT_EQ(again.result.gather->summary.copied, 0u) << again.log;
  EXPECT_EQ(again.result.gather->summary.removed, 0u) << again.log;
  EXPECT_EQ(testsupport::snapshot(p.gathered, testsupport::SnapshotTimes::Included), updated);
}

INSTANTIATE_TEST_SUITE_P(Edits, UpdateAfterEdit,
                         ::testing::Values(EditCase{"ASourceChanges",
                                                    {},
                                                    [](Project& p) {
                                                      ++p.shape.mainEdits;
                                                      p.writeMain();
                                                    },
                                                    {}},
                                           EditCase{"TheProjectFileIsSaved",
                                                    {},
                                                    [](Project& p) {
                                                      ++p.shape.saved;
                                                      p.save();
                                                    },
                                                    {}},
                                           EditCase{"AReferenceIsRemoved",
                                                    {},
                                                    [](Project& p) {
                                                      p.shape.greeterHeader = false;
                                                      p.save();
                                                    },
                                                    {"App/Sources/Greeter.h"}},
                                           EditCase{"AReferenceIsAdded",
                                                    {},
                                                    [](Project& p) {
                                                      p.shape.extra = true;
                                                      p.save();
                                                    },
                                                    {}},
                                           EditCase{"AFolderIsRenamed",
                                                    {},
                                                    [](Project& p) {
                                                      fs::rename(p.folder + "/Resources", p.folder + "/Assets");
                                                      p.shape.resources = "Assets";
                                                      p.save();
                                                    },
                                                    {"App/Resources"}},
                                           EditCase{"AFileBecomesAFolder",
                                                    {},
                                                    [](Project& p) {
                                                      fs::remove(p.folder + "/Notes");
                                                      p.scratch.write("W/App/Notes/today.txt", "today\n");
                                                    },
                                                    {}},
                                           EditCase{"AFolderBecomesAFile",
                                                    Shape{.notesFolder = true},
                                                    [](Project& p) {
                                                      fs::remove_all(p.folder + "/Notes");
                                                      p.scratch.write("W/App/Notes", "notes\n");
                                                    },
                                                    {}},
                                           EditCase{"ALinkInsideACopiedFolderIsRetargeted",
                                                    {},
                                                    [](Project& p) {
                                                      fs::remove(p.folder + "/Resources/latest");
                                                      fs::create_symlink("data/v2.json",
                                                                         p.folder + "/Resources/latest");
                                                    },
                                                    {}},
                                           EditCase{
                                               "AFileInsideACopiedFolderGoes",
                                               {},
                                               [](Project& p) { fs::remove(p.folder + "/Resources/data/v1.json"); },
                                               {"App/Resources/data/v1.json"}},
                                           EditCase{"EverythingAtOnce",
                                                    {},
                                                    [](Project& p) {
                                                      ++p.shape.mainEdits;
                                                      p.writeMain();
                                                      p.shape.greeterHeader = false;
                                                      p.shape.extra = true;
                                                      fs::rename(p.folder + "/Resources", p.folder + "/Assets");
                                                      p.shape.resources = "Assets";
                                                      fs::remove(p.folder + "/Notes");
                                                      p.scratch.write("W/App/Notes/today.txt", "today\n");
                                                      ++p.shape.saved;
                                                      p.save();
                                                    },
                                                    {"App/Resources", "App/Sources/Greeter.h"}}),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// Things people put in a gathered folder by hand: without --update every run leaves them
// (and a changed source still "exists and differs"); --update removes each in one line, a
// folder once, a link as a link with its target untouched, and clutter a fresh gather leaves out.
TEST(UpdateRemoves, WhatWasPutInByHandOnlyWithUpdate) {
  Project p;
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  TempFolder outside;
  outside.write("secret/key.txt", "secret\n");
  outside.write("file.txt", "outside\n");
  const Tree outsideBefore = testsupport::snapshot(outside.path(), testsupport::SnapshotTimes::Included);
  testsupport::layOut(p.gathered, {
                                      {"f App/notes-for-build.txt", "by hand\n"},
                                      {"f App/Sources/.DS_Store", std::string(16, '\0')},
                                      {"f App/Resources/build/out.o", "object\n"},
                                      {"l App/Sources/secret", outside.path("secret")},
                                      {"l App/linked.txt", outside.path("file.txt")},
                                      {"f Stray/readme.txt", "stray\n"},
                                  });
  ++p.shape.mainEdits;
  p.writeMain();

  const Project::Run plain = p.run({});
  EXPECT_EQ(plain.result.gather->summary.removed, 0u);
  EXPECT_EQ(plain.result.gather->summary.differs, 1u) << plain.log;
  copier::GatherOptions refresh;
  refresh.refresh = true;
  const Project::Run refreshed = p.run(refresh);
  EXPECT_EQ(refreshed.result.gather->summary.removed, 0u);
  EXPECT_TRUE(fs::exists(p.gathered + "/App/notes-for-build.txt"));
  EXPECT_TRUE(fs::is_symlink(p.gathered + "/App/Sources/secret"));

  const Project::Run updated = p.run(Project::update());
  const Lines expected = {p.gathered + "/App/Resources/build",     p.gathered + "/App/Sources/.DS_Store",
                          p.gathered + "/App/Sources/secret",      p.gathered + "/App/linked.txt",
                          p.gathered + "/App/notes-for-build.txt", p.gathered + "/Stray"};
  EXPECT_EQ(linesStartingWith(reportLines(updated.log), "Removed: "), expected) << updated.log;
  std::vector<std::pair<std::string, copier::EntryKind>> items;
  for (const copier::RemovedItem& item : updated.result.gather->removed) items.emplace_back(item.path, item.kind);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, copier::EntryKind>>{{expected[0], copier::EntryKind::Folder},
                                                                           {expected[1], copier::EntryKind::File},
                                                                           {expected[2], copier::EntryKind::Link},
                                                                           {expected[3], copier::EntryKind::Link},
                                                                           {expected[4], copier::EntryKind::File},
                                                                           {expected[5], copier::EntryKind::Folder}}));
  EXPECT_EQ(testsupport::snapshot(p.gathered), p.fresh());
  EXPECT_EQ(testsupport::snapshot(outside.path(), testsupport::SnapshotTimes::Included), outsideBefore);
}

// A link planted where a folder of the copy goes, or where a file goes: the update puts the
// folder or file in its place and never writes through the link.
TEST(UpdateRemoves, ALinkWhereAFolderOrFileGoesIsReplacedNeverFollowed) {
  Project p;
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  TempFolder outside;
  outside.write("Sources/main.c", "theirs\n");
  outside.write("Log.c", "theirs\n");
  const Tree outsideBefore = testsupport::snapshot(outside.path(), testsupport::SnapshotTimes::Included);
  fs::remove_all(p.gathered + "/App/Sources");
  fs::create_symlink(outside.path("Sources"), p.gathered + "/App/Sources");
  fs::remove(p.gathered + "/Shared/Log.c");
  fs::create_symlink(outside.path("Log.c"), p.gathered + "/Shared/Log.c");
  ++p.shape.mainEdits;
  p.writeMain();

  const Project::Run dry = p.run(Project::update(true));
  const Project::Run real = p.run(Project::update());
  EXPECT_EQ(real.result.gather->summary.couldntLines, 0u) << real.log;
  EXPECT_EQ(asRunLines(reportLines(dry.log)), reportLines(real.log));
  EXPECT_EQ(testsupport::snapshot(p.gathered), p.fresh());
  EXPECT_EQ(testsupport::snapshot(outside.path(), testsupport::SnapshotTimes::Included), outsideBefore);
}

// A folder planted many levels deep goes as one item however deep it is, with nothing left
// under a temporary name.
TEST(UpdateRemoves, AFolderOfAnyDepthInOneLine) {
  Project p;
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  // Deeper than a path can name: made one level at a time.
  fs::create_directories(p.gathered + "/App/Sources/deep");
  int fd = ::open((p.gathered + "/App/Sources/deep").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 1500 && fd >= 0; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  const int bottom = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(bottom, 0);
  ::close(bottom);
  ::close(fd);
  const Project::Run r = p.run(Project::update());
  EXPECT_EQ(linesStartingWith(reportLines(r.log), "Removed: "), Lines{p.gathered + "/App/Sources/deep"}) << r.log;
  EXPECT_EQ(r.result.gather->summary.couldntLines, 0u) << r.log;
  EXPECT_EQ(testsupport::snapshot(p.gathered), p.fresh());
}

// What an update killed half-way leaves under a temporary name in the gathered folder (a
// link about to replace another, a folder moved aside) goes with the next run, a link as a link.
TEST(UpdateRemoves, WhatAKilledUpdateLeftGoesWithTheNextRun) {
  Project p;
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  TempFolder outside;
  outside.write("kept.txt", "kept\n");
  const Tree outsideBefore = testsupport::snapshot(outside.path(), testsupport::SnapshotTimes::Included);
  fs::create_symlink(outside.path("kept.txt"), p.gathered + "/.bindle-tmp-1-1");
  fs::create_symlink(outside.path(), p.gathered + "/.bindle-tmp-1-2");
  testsupport::writeFile(p.gathered + "/.bindle-tmp-1-3/Sources/old.c", "old\n");
  const Project::Run r = p.run({});
  EXPECT_EQ(r.result.gather->summary.couldntLines, 0u) << r.log;
  for (const char* name : {".bindle-tmp-1-1", ".bindle-tmp-1-2", ".bindle-tmp-1-3"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(p.gathered + "/" + name))) << name;
  }
  EXPECT_EQ(testsupport::snapshot(outside.path(), testsupport::SnapshotTimes::Included), outsideBefore);
}

// A missing source keeps its last good copy: the update reports it as the run always does,
// fails, and removes nothing of it; an unreadable sub-project's files likewise stay.
TEST(UpdateRemoves, NeverTheLastCopyOfAnEntryThatFailed) {
  Project p;
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  fs::remove(p.folder + "/Sources/Greeter.c");
  fs::remove_all(p.folder + "/Resources");
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    const Project::Run r = p.run(Project::update(dryRun));
    EXPECT_EQ(r.result.gather->summary.missing, 2u) << r.log;
    EXPECT_EQ(r.result.gather->summary.couldntLines, 2u);
    EXPECT_EQ(r.result.gather->summary.removed, 0u) << r.log;
  }
  EXPECT_TRUE(fs::exists(p.gathered + "/App/Sources/Greeter.c"));
  EXPECT_TRUE(fs::exists(p.gathered + "/App/Resources/data/v1.json"));
}

// A folder of the gathered folder's name that holds things but no project package is somebody
// else's folder: an update removes nothing from it and writes nothing into it.
TEST(UpdateRefuses, AFolderThatIsNoGatheredFolder) {
  Project p;
  TempFolder other;
  other.write("App/Documents/letter.txt", "Dear ...\n");
  other.write("App/App/Sources/keep.c", "mine\n");
  const Tree before = testsupport::snapshot(other.path(), testsupport::SnapshotTimes::Included);
  copier::GatherOptions options = Project::update();
  options.outputFolder = other.path();
  for (const bool dryRun : {true, false}) {
    options.dryRun = dryRun;
    const Project::Run r = p.run(options);
    EXPECT_EQ(r.result.gather->summary.removed, 0u);
    EXPECT_GE(r.result.gather->summary.couldntLines, 1u);
    EXPECT_NE(r.result.gather->notWritten.find(copier::reason::kNotAGatheredFolder), std::string::npos)
        << r.result.gather->notWritten;
  }
  EXPECT_EQ(testsupport::snapshot(other.path(), testsupport::SnapshotTimes::Included), before);
}

// A cancel at every tenth of an update, the copy and the removals counted together: every
// file in the gathered folder is then the old one or the new one, never a part, and nothing
// is left under a temporary name; the next update finishes the job.
TEST(UpdateCancel, AtEveryTenthEveryFileIsOldOrNew) {
  Shape shape;
  Project p(shape);
  // Enough entries for ten steps: files of their own in the folder reference.
  for (int i = 0; i < 60; ++i) {
    p.scratch.write("W/App/Resources/many/r" + std::to_string(i) + ".txt", "old " + std::to_string(i) + "\n");
  }
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  const Tree old = testsupport::snapshot(p.gathered);
  TempFolder saved;
  fs::copy(p.gathered, saved.path("App"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);

  // The edit: half the files change, a third are gone, a reference goes and one comes.
  for (int i = 0; i < 60; ++i) {
    const std::string file = p.folder + "/Resources/many/r" + std::to_string(i) + ".txt";
    if (i % 3 == 0) {
      fs::remove(file);
    } else if (i % 2 == 0) {
      testsupport::writeFile(file, "new " + std::to_string(i) + " and longer\n");
    }
  }
  ++p.shape.mainEdits;
  p.writeMain();
  p.shape.greeterHeader = false;
  p.shape.extra = true;
  p.save();
  const Tree fresh = p.fresh();

  // The steps of a whole update: one line for each entry copied or found, and for each removal.
  const auto isStep = [](std::string_view text) { return text == "\nCopied File: " || text == "\nRemoved: "; };
  std::size_t steps = 0;
  {
    fs::remove_all(p.gathered);
    fs::copy(saved.path("App"), p.gathered, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    p.run(Project::update(), [&](std::string_view text) { steps += isStep(text) ? 1 : 0; });
  }
  ASSERT_GT(steps, 20u);

  for (int tenth = 1; tenth <= 9; ++tenth) {
    SCOPED_TRACE("cancelled at " + std::to_string(tenth * 10) + "%");
    fs::remove_all(p.gathered);
    fs::copy(saved.path("App"), p.gathered, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::atomic<bool> cancel{false};
    std::size_t seen = 0;
    copier::GatherOptions options = Project::update();
    options.cancel = &cancel;
    options.jobs = tenth % 2 ? 1 : 4;
    const Project::Run r = p.run(options, [&](std::string_view text) {
      if (isStep(text) && ++seen == steps * static_cast<std::size_t>(tenth) / 10) cancel = true;
    });
    EXPECT_TRUE(r.result.gather->summary.cancelled) << r.log;
    for (const auto& [path, what] : testsupport::snapshot(p.gathered)) {
      EXPECT_FALSE(fs::path(path).filename().string().starts_with(".bindle-tmp-")) << path;
      const auto inOld = old.find(path);
      const auto inFresh = fresh.find(path);
      const bool isOld = inOld != old.end() && inOld->second == what;
      const bool isNew = inFresh != fresh.end() && inFresh->second == what;
      EXPECT_TRUE(isOld || isNew) << path << ": " << what;
    }
    const Project::Run finished = p.run(Project::update());
    EXPECT_EQ(finished.result.gather->summary.couldntLines, 0u) << finished.log;
    EXPECT_EQ(testsupport::snapshot(p.gathered), fresh);
  }
}

// --output DIR: the gathered folder made there is the one made in the project folder, named
// and laid out the same, whether DIR is a link to a folder or on another file system; the
// update works there as at home.
TEST(GatherOutput, IsTheSameFolderWhereverItIsMade) {
  Project p;
  ASSERT_EQ(p.run({}).result.gather->summary.couldntLines, 0u);
  const Tree home = testsupport::snapshot(p.gathered);

  TempFolder target;
  target.makeFolder("real");
  target.link(target.path("real"), "via-link");
  struct Place {
    std::string name;
    std::string dir;
    std::string real;
  };
  std::vector<Place> places = {{"a folder that is a link", target.path("via-link"), target.path("real")}};
  // Another file system: memory, when this machine offers one the tests may write.
  std::string shm;
  // Removed however the test ends.
  struct Remover {
    const std::string& path;
    ~Remover() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  } remover{shm};
  struct stat tmp, mem;
  if (::stat("/dev/shm", &mem) == 0 && ::stat(target.path().c_str(), &tmp) == 0 && mem.st_dev != tmp.st_dev &&
      ::access("/dev/shm", W_OK) == 0) {
    shm = "/dev/shm/bindle-update-XXXXXX";
    if (::mkdtemp(shm.data())) places.push_back({"another file system", shm, shm});
  } else {
    std::fprintf(stderr, "no second file system at /dev/shm: --output there is not tested\n");
  }

  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    copier::GatherOptions options;
    options.outputFolder = place.dir;
    const Project::Run r = p.run(options);
    EXPECT_EQ(r.result.gather->summary.couldntLines, 0u) << r.log;
    EXPECT_EQ(r.result.gather->gatheredFolder, place.dir + "/App");
    EXPECT_EQ(testsupport::snapshot(place.real + "/App"), home);

    ++p.shape.saved;
    p.save();
    testsupport::writeFile(place.real + "/App/App/stray.txt", "stray\n");
    options.update = true;
    const Project::Run u = p.run(options);
    EXPECT_EQ(u.result.gather->summary.removed, 1u) << u.log;
    EXPECT_EQ(testsupport::snapshot(place.real + "/App"), p.fresh());
  }
  // The project folder's own gathered folder was never touched by those runs.
  EXPECT_EQ(testsupport::snapshot(p.gathered), home);
}

// --output where the gathered folder would be the project folder, or would hold it or its
// sources: nothing is gathered, nothing in the project changes, even with --update.
TEST(GatherOutput, NeverAFolderThatHoldsTheProjectsFiles) {
  Project p;
  // W/App as the gathered folder is the project folder itself; so it is through a link to W.
  p.scratch.link(p.scratch.path("W"), "link-to-W");
  for (const std::string& dir : {p.scratch.path("W"), p.scratch.path("link-to-W")}) {
    SCOPED_TRACE(dir);
    const Tree before = testsupport::snapshot(p.scratch.path(), testsupport::SnapshotTimes::Included);
    copier::GatherOptions options = Project::update();
    options.outputFolder = dir;
    const Project::Run r = p.run(options);
    EXPECT_EQ(r.result.gather->summary.removed, 0u);
    EXPECT_NE(r.result.gather->notWritten.find(copier::reason::kHoldsProjectFiles), std::string::npos)
        << r.result.gather->notWritten;
    EXPECT_FALSE(r.result.gather->destinationExists);
    EXPECT_EQ(testsupport::snapshot(p.scratch.path(), testsupport::SnapshotTimes::Included), before);
  }
}

// A project folder that cannot be written: nothing is gathered, the run says so instead of
// naming a gathered folder, and the dry run predicts it; --output gathers elsewhere.
TEST(GatherOutput, AReadOnlyProjectFolderGathersElsewhere) {
  if (::geteuid() == 0) GTEST_SKIP() << "run as root, folder modes do not stop writes";
  Project p;
  ::chmod(p.folder.c_str(), 0555);
  for (const bool dryRun : {true, false}) {
    copier::GatherOptions options;
    options.dryRun = dryRun;
    const Project::Run r = p.run(options);
    EXPECT_EQ(r.result.gather->notWritten,
              std::string(dryRun ? "nothing would be gathered into " : "nothing was gathered into ") + p.gathered +
                  ": permission denied");
    EXPECT_GE(r.result.gather->summary.couldntLines, 1u);
  }
  EXPECT_FALSE(fs::exists(p.gathered));
  TempFolder elsewhere;
  copier::GatherOptions options;
  options.outputFolder = elsewhere.path();
  const Project::Run r = p.run(options);
  ::chmod(p.folder.c_str(), 0755);
  EXPECT_EQ(r.result.gather->summary.couldntLines, 0u) << r.log;
  EXPECT_TRUE(r.result.gather->notWritten.empty());
  EXPECT_TRUE(fs::exists(elsewhere.path("App/App/App.xcodeproj/project.pbxproj")));
}

}  // namespace
