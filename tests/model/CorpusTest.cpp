// Every real project file of the corpus loads, with each reachable object inflated as its
// registered class and every other as a placeholder.
#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

#include "ModelTestSupport.h"
#include "model/NodeRegistry.h"
#include "model/PBXProject.h"
#include "support/LogCapture.h"

namespace {

TEST(Corpus, EveryFileLoadsWithEachObjectAsItsClass) {
  const std::filesystem::path corpus = BINDLE_CORPUS;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pbxproj") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    testsupport::LogCapture log;
    auto dict = plist::dictionaryWithContentsOfFile(entry.path().string());
    ASSERT_NE(dict, nullptr);
    auto archive = PBXArchive::initWithDictionary(dict, "/projects/P/P.xcodeproj");
    ASSERT_NE(dynamic_cast<const PBXProject*>(archive->rootObject().get()), nullptr);

    // Each node once, through the browser operations.
    std::unordered_set<const ProjectNode*> seen;
    std::vector<std::shared_ptr<ProjectNode>> pending{archive->rootObject()};
    while (!pending.empty()) {
      auto node = std::move(pending.back());
      pending.pop_back();
      if (!node || !seen.insert(node.get()).second) continue;
      const auto isa = plist::stringValue(plist::valueForKey(node->objectData(), "isa"));
      if (!isa) {
        EXPECT_EQ(node->className(), "PBXDummyObject");  // a dangling reference
      } else if (NodeRegistry::classNamed(*isa)) {
        EXPECT_EQ(node->className(), *isa);
      } else {
        const auto fallbackIsa = plist::stringValue(plist::valueForKey(node->objectData(), "fallbackIsa"));
        const bool fallsBack = fallbackIsa && NodeRegistry::classNamed(*fallbackIsa);
        EXPECT_EQ(node->className(), fallsBack ? std::string(*fallbackIsa) : "PBXDummyObject") << *isa;
      }
      ASSERT_TRUE(node->description().has_value());
      for (std::int32_t i = 0; i < node->count(); ++i) pending.push_back(node->objectAtIndex(i));
    }
    EXPECT_GT(seen.size(), 3u);
    for (const std::string& e : log.entries()) EXPECT_EQ(e.find("refers to itself"), std::string::npos) << e;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
