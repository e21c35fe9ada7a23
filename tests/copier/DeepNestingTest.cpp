// Groups that nest far deeper than any one inflation reaches: each group of the chain is
// inflated first from the project's targets list, from the bottom of the chain up, so no
// inflation nests more than a few levels, yet the main group's first child holds the whole
// chain. The listing and bindle-cli's --tree printer must stop at the bound instead of
// recursing down the chain.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "copier/CopierFixture.h"
#include "copier/Gather.h"
#include "model/PBXArchive.h"
#include "support/LogCapture.h"
#include "support/XcodeProject.h"

namespace {

constexpr int kBound = PBXArchive::kMaxInflationDepth;

// g0 holds g1 holds g2 ... g(length - 1), whose child is missing. The targets list names
// every `step`-th group, deepest first, so each inflation goes at most `step` levels down.
std::string chainProject(int length, int step) {
  std::string text = "R = {isa = PBXProject; mainGroup = M; targets = (";
  for (int i = (length - 1) / step * step; i >= 0; i -= step) text += "G" + std::to_string(i) + ",";
  text += "); };\nM = {isa = PBXGroup; children = (G0); sourceTree = \"<group>\"; };\n";
  for (int i = 0; i < length; ++i) {
    const std::string n = std::to_string(i);
    text += "G" + n + " = {isa = PBXGroup; name = g" + n + "; sourceTree = \"<group>\"; children = (G" +
            std::to_string(i + 1) + "); };\n";
  }
  return testsupport::projectFileText(text, "R");
}

TEST(DeepNesting, ListingListsTheGroupPastTheBoundButDoesNotEnterIt) {
  testsupport::QuietLog quiet;
  ZQBindleAppDelegate delegate;
  copiertest::RecordingLog log;
  delegate.textView = &log;
  delegate.pbxArchive = PBXArchive::initWithDictionary(plist::propertyListFromString(chainProject(200000, kBound / 2)),
                                                       "/p/App/App.xcodeproj");

  testsupport::LogCapture systemLog;
  delegate.printFilePathsInProject("/p/App");

  // g(k) is listed k tabs deep; g(bound) is the first one that is not entered, and a
  // "Couldn't" line one level deeper says so.
  std::string expected;
  for (int k = 0; k <= kBound; ++k)
    expected += "\n" + std::string(static_cast<std::size_t>(k), '\t') + "g" + std::to_string(k);
  expected += "\n" + std::string(kBound + 1, '\t') + "Couldn't List: g" + std::to_string(kBound) +
              " (nested deeper than " + std::to_string(kBound) + " groups)";
  EXPECT_EQ(log.text(), expected);
  EXPECT_TRUE(delegate.neededFiles->empty());
  EXPECT_EQ(systemLog.entries(),
            std::vector<std::string>{"Ooops. Group g" + std::to_string(kBound) + " lies deeper than " +
                                     std::to_string(kBound) + " nested groups; its contents are not listed."});

  // The group not entered is one failure of the run and one entry that is not collected.
  copiertest::RecordingLog again;
  delegate.textView = &again;
  class Forward final : public copier::OutputLog {
   public:
    explicit Forward(ZQBindleAppDelegate& d) : delegate_(d) {}
    void append(std::string_view text) override { delegate_.appendToLog(text); }

   private:
    ZQBindleAppDelegate& delegate_;
  } forward(delegate);
  const copier::ListingResult result = copier::listProject({*delegate.pbxArchive, forward, nullptr}, "/p/App");
  EXPECT_EQ(again.text(), expected);
  EXPECT_EQ(result.failures, 1u);
  ASSERT_EQ(result.entries.size(), 1u);
  EXPECT_FALSE(result.entries[0].collect);
  EXPECT_EQ(result.entries[0].excludedReason, "nested deeper than " + std::to_string(kBound) + " groups");
}

TEST(DeepNesting, TreePrinterShowsTheRowAtTheBoundButDoesNotExpandIt) {
  testsupport::TempFolder scratch;
  scratch.write("Deep/Deep.xcodeproj/project.pbxproj", chainProject(3 * kBound, kBound - 100));
  const std::string command =
      std::string("'") + BINDLE_CLI + "' --tree '" + scratch.path("Deep/Deep.xcodeproj") + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // The listing cannot reach the groups below the bound, and says so: the run counts a failure.
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);

  // Rows are indented two spaces per level: the archive at 0, the project at 1, the main
  // group at 2, g0 at 3, so g(bound - 3) is the main group's deepest row.
  std::size_t deepest = 0;
  bool sawBoundRow = false;
  const std::string boundRow =
      std::string(2 * static_cast<std::size_t>(kBound), ' ') + "PBXGroup { name = g" + std::to_string(kBound - 3) + ",";
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view row(out.data() + start, end - start);
    deepest = std::max(deepest, row.find_first_not_of(' ') / 2);
    sawBoundRow = sawBoundRow || row.starts_with(boundRow);
    start = end + 1;
  }
  EXPECT_EQ(deepest, static_cast<std::size_t>(kBound));
  EXPECT_TRUE(sawBoundRow);
}

}  // namespace
