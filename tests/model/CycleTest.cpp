// Objects that reach themselves, chains deeper than the inflation bound, and tearing down
// graphs whose holding chains are far longer than that bound.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "support/LogCapture.h"

using namespace modeltest;
using testsupport::LogCapture;

namespace {

std::string selfReference(std::string_view id) {
  return "Ooops. Object " + std::string(id) + " refers to itself; a placeholder stands in for the reference.";
}

const std::shared_ptr<ProjectNode>& mainGroupOf(const PBXArchive& archive) {
  return dynamic_cast<const PBXProject&>(*archive.rootObject()).mainGroup();
}

TEST(Cycles, GroupListedAmongItsOwnChildren) {
  LogCapture log;
  auto dict =
      parse(projectText("R = {isa = PBXProject; mainGroup = G;};"
                        "G = {isa = PBXGroup; name = g; children = (F, G, F);};"
                        "F = {isa = PBXFileReference; path = f.c;};",
                        "R"));
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& group = mainGroupOf(*archive);
  EXPECT_EQ(group->className(), "PBXGroup");
  ASSERT_EQ(group->count(), 3);
  const auto placeholder = group->objectAtIndex(1);
  EXPECT_EQ(placeholder->className(), "PBXDummyObject");
  EXPECT_EQ(placeholder->objectData(), object(dict, "G"));
  EXPECT_EQ(placeholder->count(), 0);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{selfReference("G"), banner(object(dict, "G")), kMultiple}));
}

TEST(Cycles, GroupReachingItselfTwoLevelsDownThenReferencedAgain) {
  LogCapture log;
  auto dict =
      parse(projectText("R = {isa = PBXProject; mainGroup = G;};"
                        "G = {isa = PBXGroup; name = g; children = (H, K);};"
                        "H = {isa = PBXGroup; name = h; children = (I);};"
                        "I = {isa = PBXGroup; name = i; children = (G);};"
                        "K = {isa = PBXGroup; name = k; children = (G, H);};",
                        "R"));
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& g = mainGroupOf(*archive);
  const auto h = g->objectAtIndex(0);
  const auto i = h->objectAtIndex(0);
  EXPECT_EQ(i->objectAtIndex(0)->className(), "PBXDummyObject");
  // The placeholder stays out of the identity map: a reference made while G is still being
  // built gets a fresh placeholder, and H (finished by then) is shared.
  const auto k = g->objectAtIndex(1);
  EXPECT_EQ(k->objectAtIndex(0)->className(), "PBXDummyObject");
  EXPECT_NE(k->objectAtIndex(0), i->objectAtIndex(0));
  EXPECT_EQ(k->objectAtIndex(1), h);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{selfReference("G"), banner(object(dict, "G")), selfReference("G"),
                                                     banner(object(dict, "G")), kMultiple}));
  // Once G is complete the identity map holds it: the browser tree ends at the placeholders.
  EXPECT_EQ(tree(*g),
            "PBXGroup { name = g, path = (null), refType = Absolute Path, sourceTree = (null) }\n"
            "  PBXGroup { name = h, path = (null), refType = Absolute Path, sourceTree = (null) }\n"
            "    PBXGroup { name = i, path = (null), refType = Absolute Path, sourceTree = (null) }\n"
            "      PBXDummyObject { objectID = G, isa = PBXGroup }\n"
            "  PBXGroup { name = k, path = (null), refType = Absolute Path, sourceTree = (null) }\n"
            "    PBXDummyObject { objectID = G, isa = PBXGroup }\n"
            "    PBXGroup { name = h, path = (null), refType = Absolute Path, sourceTree = (null) }\n"
            "      PBXGroup { name = i, path = (null), refType = Absolute Path, sourceTree = (null) }\n"
            "        PBXDummyObject { objectID = G, isa = PBXGroup }\n");
}

TEST(Cycles, TargetWhoseProductReferenceIsItself) {
  LogCapture log;
  auto archive = load(
      projectText("R = {isa = PBXProject; targets = (T);}; T = {isa = PBXNativeTarget; productReference = T;};", "R"));
  const auto& project = dynamic_cast<const PBXProject&>(*archive->rootObject());
  EXPECT_EQ(project.targetAtIndex(0)->objectAtIndex(0)->className(), "PBXDummyObject");
  ASSERT_GE(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0], selfReference("T"));
}

// A chain of groups, each the only child of the one before: G0 is the main group.
std::string groupChain(int length) {
  std::string objects = "R = {isa = PBXProject; mainGroup = G0;};";
  for (int i = 0; i < length; ++i) {
    objects += "G" + std::to_string(i) + " = {isa = PBXGroup; children = (G" + std::to_string(i + 1) + ");};";
  }
  return projectText(objects, "R");
}

TEST(InflationDepth, ChainTenTimesTheBoundIsCutAtTheBound) {
  constexpr int kBound = PBXArchive::kMaxInflationDepth;
  auto dict = parse(groupChain(10 * kBound));
  LogCapture log;
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  // The project is the first inflation under way, G0 the second: G(bound - 2) is the last
  // node that fits, and the reference to G(bound - 1) is cut.
  const std::string cutID = "G" + std::to_string(kBound - 1);
  std::shared_ptr<ProjectNode> node = mainGroupOf(*archive);
  int groups = 0;
  while (node && node->className() == "PBXGroup") {
    ++groups;
    node = node->objectAtIndex(0);
  }
  EXPECT_EQ(groups, kBound - 1);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->className(), "PBXDummyObject");
  EXPECT_EQ(node->objectData(), object(dict, cutID));
  EXPECT_EQ(log.entries(),
            (std::vector<std::string>{"Ooops. Object " + cutID + " lies deeper than " + std::to_string(kBound) +
                                          " nested references; a placeholder stands in for it.",
                                      banner(object(dict, cutID))}));
}

TEST(InflationDepth, ChainWithinTheBoundIsWhole) {
  constexpr int kLength = PBXArchive::kMaxInflationDepth - 2;
  LogCapture log;
  auto archive = load(groupChain(kLength));
  std::shared_ptr<ProjectNode> node = mainGroupOf(*archive);
  for (int i = 0; i < kLength; ++i) {
    ASSERT_EQ(node->className(), "PBXGroup") << i;
    node = node->objectAtIndex(0);
  }
  // Only the dangling end of the chain is missing.
  EXPECT_EQ(node->className(), "PBXDummyObject");
  EXPECT_EQ(log.entries(), (std::vector<std::string>{kMissing, kNullData, banner(nullptr)}));
}

// The cut object is not entered anywhere, so a later reference from a shallower place
// inflates it for real.
TEST(InflationDepth, CutObjectIsInflatedWhenReachedAgainFromAShallowerPlace) {
  constexpr int kBound = PBXArchive::kMaxInflationDepth;
  // R, then M, then G0 at depth 3: G(bound - 2) is the first one cut.
  const std::string cutID = "G" + std::to_string(kBound - 2);
  std::string objects =
      "R = {isa = PBXProject; mainGroup = M;}; M = {isa = PBXGroup; children = (G0, " + cutID + ");};";
  for (int i = 0; i < 3 * kBound; ++i) {
    objects += "G" + std::to_string(i) + " = {isa = PBXGroup; children = (G" + std::to_string(i + 1) + ");};";
  }
  auto dict = parse(projectText(objects, "R"));
  LogCapture log;
  auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
  const auto& main = mainGroupOf(*archive);
  ASSERT_EQ(main->count(), 2);
  EXPECT_EQ(main->objectAtIndex(1)->className(), "PBXGroup");
  EXPECT_EQ(main->objectAtIndex(1)->objectData(), object(dict, cutID));
  auto cut = [&](const std::string& id) {
    return "Ooops. Object " + id + " lies deeper than " + std::to_string(kBound) +
           " nested references; a placeholder stands in for it.";
  };
  // The second walk down starts at depth 3 again and is cut as far below its start.
  const std::string secondCutID = "G" + std::to_string(2 * kBound - 4);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{cut(cutID), banner(object(dict, cutID)), cut(secondCutID),
                                                     banner(object(dict, secondCutID))}));
}

// Each group is listed in the main group before the group that holds it, so inflation never
// nests more than two deep, yet G0 holds G1 holds G2 ... through the whole chain.
TEST(Teardown, HoldingChainFarLongerThanTheBoundIsReleasedWithoutDeepRecursion) {
  constexpr int kLength = 200000;
  std::string objects = "R = {isa = PBXProject; mainGroup = M;}; M = {isa = PBXGroup; children = (";
  for (int i = kLength - 1; i >= 0; --i) objects += "G" + std::to_string(i) + ",";
  objects += ");};";
  for (int i = 0; i < kLength; ++i) {
    objects += "G" + std::to_string(i) + " = {isa = PBXGroup; children = (G" + std::to_string(i + 1) + ");};";
  }
  auto dict = parse(projectText(objects, "R"));
  std::shared_ptr<ProjectNode> chainStart;
  {
    LogCapture log;
    auto archive = PBXArchive::initWithDictionary(dict, "/p/P.xcodeproj");
    const auto& main = mainGroupOf(*archive);
    ASSERT_EQ(main->count(), kLength);
    chainStart = main->objectAtIndex(kLength - 1);
    // G(length) is missing, then each group finds its child already made.
    EXPECT_EQ(log.entries().size(), 3u + (kLength - 1));
    std::shared_ptr<ProjectNode> node = chainStart;
    int depth = 0;
    while (node && node->className() == "PBXGroup") {
      ++depth;
      node = node->objectAtIndex(0);
    }
    EXPECT_EQ(depth, kLength);
  }
  // The archive is gone; the last holder of the chain lets go here.
  EXPECT_EQ(chainStart.use_count(), 1);
  chainStart.reset();
}

}  // namespace
