// The gather's plan on tables, with no disk: which entries fit, where each goes below the
// base, which are refused and why, which lie on one another's way and which earlier entry
// covers each. Many threads plan what one thread plans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copier/Plan.h"

namespace {

using Lines = std::vector<std::string>;

struct Case {
  std::string name;
  std::string projectFolder;
  Lines needed;  // partial paths; "-x" is listed but not collected
  std::string base;
  std::string destination;  // D
  // Per entry, the package last: "relative", "relative serial", "relative serial covered:N",
  // "refused: reason", or "-" (not collected).
  Lines planned;
  Lines fitting;
};

std::vector<copier::NeededEntry> entriesOf(const Lines& needed) {
  std::vector<copier::NeededEntry> entries;
  for (const std::string& n : needed) {
    copier::NeededEntry e;
    e.collect = !n.starts_with('-');
    e.partialPath = e.collect ? n : n.substr(1);
    entries.push_back(e);
  }
  return entries;
}

Lines describe(const copier::GatherPlan& plan) {
  Lines lines;
  for (const copier::PlannedEntry& p : plan.entries) {
    if (!p.source) {
      lines.push_back("-");
    } else if (!p.run) {
      lines.push_back("refused: " + std::string(p.refusal));
    } else {
      std::string line = p.relative;
      if (p.serial) line += " serial";
      if (p.coveredBy) line += " covered:" + std::to_string(*p.coveredBy);
      lines.push_back(line);
    }
  }
  return lines;
}

const std::vector<Case> kCases = {
    {"InsideTheProjectFolder",
     "/w/App",
     {"main.c", "Sources/a.c", "-/usr/lib/x.dylib"},
     "/w/App/App",
     "/w/App/App",
     {"main.c", "Sources/a.c", "-", "App.xcodeproj"},
     {"main.c", "Sources/a.c"}},
    // One level of D for each "../" step of the deepest entry that fits, mirroring the project
    // folder's last components.
    {"UpwardStepsMirrorTheFoldersAbove",
     "/w/Tools/App",
     {"main.c", "../Shared/u.c", "../../Lib/l.c"},
     "/w/Tools/App/App",
     "/w/Tools/App/App/Tools/App",
     {"Tools/App/main.c", "Tools/Shared/u.c", "Lib/l.c", "Tools/App/App.xcodeproj"},
     {"main.c", "../Shared/u.c", "../../Lib/l.c"}},
    // An entry with more steps than the folder has levels ("/", "w", "App": three) fits
    // nowhere and moves nobody.
    {"MoreStepsThanLevelsFitNowhere",
     "/w/App",
     {"a.c", "../../../../x.c", "../b.c"},
     "/w/App/App",
     "/w/App/App/App",
     {"App/a.c", "refused: more \"../\" steps than the project folder has levels: not collectable", "b.c",
      "App/App.xcodeproj"},
     {"a.c", "../b.c"}},
    {"FromTheRootFolder", "/", {"a.c"}, "/App", "/App", {"a.c", "App.xcodeproj"}, {"a.c"}},
    // Steps inside the path that climb out of the base, or land on it, are refused there.
    {"OutsideTheBaseOrOnIt",
     "/w/App",
     {"Sub/../../x.c", "Sub/..", "ok.c"},
     "/w/App/App",
     "/w/App/App",
     {"refused: outside the gathered folder", "refused: the gathered folder itself, which is never copied into", "ok.c",
      "App.xcodeproj"},
     {"Sub/../../x.c", "Sub/..", "ok.c"}},
    // The same destination twice, and a folder with a file inside it named before and after:
    // all serial, each covered by the nearest earlier entry that holds it.
    {"OnOneAnothersWay",
     "/w/App",
     {"Res/a.png", "Res", "Res/a.png", "Res/b.png", "Other/c.c", "Resources"},
     "/w/App/App",
     "/w/App/App",
     {"Res/a.png serial", "Res serial", "Res/a.png serial covered:0", "Res/b.png serial covered:1", "Other/c.c",
      "Resources", "App.xcodeproj"},
     {"Res/a.png", "Res", "Res/a.png", "Res/b.png", "Other/c.c", "Resources"}},
};

TEST(Plan, FitsPlacesAndMarksEntriesOnOneAnothersWay) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<copier::NeededEntry> entries = entriesOf(c.needed);
    const copier::PlanInputs inputs{entries, c.projectFolder, c.projectFolder + "/App.xcodeproj"};
    const copier::GatherPlan fit = copier::fitEntries(inputs);
    EXPECT_EQ(fit.fitting, c.fitting);
    const copier::GatherPlan plan = copier::planGather(inputs, c.base);
    EXPECT_EQ(plan.destination, c.destination);
    EXPECT_EQ(describe(plan), c.planned);
    std::size_t runs = 0;
    for (const std::string& line : c.planned) runs += line == "-" || line.starts_with("refused") ? 0 : 1;
    EXPECT_EQ(plan.planned, runs);
    EXPECT_EQ(plan.sources.size(), runs - 1);  // the package is no needed source
  }
}

// A project of many entries plans in slices on several threads; the plan is the same.
TEST(Plan, ManyThreadsPlanWhatOneThreadPlans) {
  Lines needed;
  for (int i = 0; i < 30000; ++i) {
    needed.push_back(i % 997 == 0 ? "Group" + std::to_string(i % 7)
                                  : "Group" + std::to_string(i % 7) + "/f" + std::to_string(i % 5000) + ".c");
  }
  needed.push_back("../../../../../x.c");  // "/", "w", "Tools", "App": four levels
  const std::vector<copier::NeededEntry> entries = entriesOf(needed);
  copier::PlanInputs one{entries, "/w/Tools/App", "/w/Tools/App/App.xcodeproj", 1};
  copier::PlanInputs many = one;
  many.threads = 8;
  const Lines byOne = describe(copier::planGather(one, "/w/Tools/App/App"));
  EXPECT_EQ(describe(copier::planGather(many, "/w/Tools/App/App")), byOne);
  EXPECT_EQ(byOne[997], "Group3 serial");
  EXPECT_EQ(byOne.back(), "App.xcodeproj");
}

}  // namespace
