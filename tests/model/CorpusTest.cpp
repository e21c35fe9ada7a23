// Every real project file of the corpus loads with every object of its table reached and
// inflated as the class its "isa" names, and the browser shows no placeholder for any kind
// that Xcode writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ModelTestSupport.h"
#include "model/PBXProject.h"
#include "support/Corpus.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// The corpus's files, by name; each is skipped where the corpus is absent.
const char* const kCorpusFiles[] = {
    "01-apple-oss-distributions-gcc3-gcc3.pbproj.pbxproj",
    "02-apple-oss-distributions-mDNSResponder-mDNSResponder.pbproj.pbxproj",
    "03-apple-oss-distributions-mDNSResponder-DNS_Service_Browser.pbproj.pbxproj",
    "04-apple-oss-distributions-mDNSResponder-mDNSResponder.pbproj.pbxproj",
    "05-apple-oss-distributions-mDNSResponder-DNS-SD.xcode.pbxproj",
    "06-cebix-macemu-BasiliskII.pbproj.pbxproj",
    "07-cebix-macemu-BasiliskII.xcode.pbxproj",
    "08-tcltk-tk-Wish.pbproj.pbxproj",
    "09-tcltk-tk-Wish.pbproj.pbxproj",
    "10-tcltk-tk-Wish.xcode.pbxproj",
    "11-apple-oss-distributions-JavaScriptCore-JavaScriptCore.pbproj.pbxproj",
    "12-apple-oss-distributions-JavaScriptCore-JavaScriptCore.pbproj.pbxproj",
    "13-apple-oss-distributions-mDNSResponder-mDNSResponder.xcodeproj.pbxproj",
    "14-Automattic-simplenote-ios-Simplenote.xcodeproj.pbxproj",
    "15-Whisky-App-Whisky-Whisky.xcodeproj.pbxproj",
    "16-CodeEditApp-CodeEdit-CodeEdit.xcodeproj.pbxproj",
    "17-yonaskolb-XcodeGen-SPM.xcodeproj.pbxproj",
    "18-apple-oss-distributions-JavaScriptCore-JavaScriptCore.xcodeproj.pbxproj",
};

// Every kind that Xcode writes today or wrote before, as spelled in "isa". Written out here
// rather than read from the registry, so that a class dropped from it fails the test.
const std::set<std::string> kKinds = {
    "PBXProject",
    "PBXGroup",
    "PBXVariantGroup",
    "XCVersionGroup",
    "PBXFileReference",
    "PBXFolderReference",
    "PBXFrameworkReference",
    "PBXApplicationReference",
    "PBXExecutableFileReference",
    "PBXLibraryReference",
    "PBXBundleReference",
    "PBXZipArchiveReference",
    "PBXReferenceProxy",
    "PBXFileSystemSynchronizedRootGroup",
    "PBXFileSystemSynchronizedBuildFileExceptionSet",
    "PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet",
    "PBXNativeTarget",
    "PBXAggregateTarget",
    "PBXLegacyTarget",
    "PBXApplicationTarget",
    "PBXFrameworkTarget",
    "PBXToolTarget",
    "PBXLibraryTarget",
    "PBXBundleTarget",
    "PBXBuildPhase",
    "PBXHeadersBuildPhase",
    "PBXFrameworksBuildPhase",
    "PBXResourcesBuildPhase",
    "PBXSourcesBuildPhase",
    "PBXRezBuildPhase",
    "PBXShellScriptBuildPhase",
    "PBXCopyFilesBuildPhase",
    "PBXJavaArchiveBuildPhase",
    "PBXAppleScriptBuildPhase",
    "PBXBuildFile",
    "PBXBuildRule",
    "PBXBuildStyle",
    "PBXTargetDependency",
    "PBXContainerItemProxy",
    "XCConfigurationList",
    "XCBuildConfiguration",
    "XCRemoteSwiftPackageReference",
    "XCLocalSwiftPackageReference",
    "XCSwiftPackageProductDependency",
};

struct CorpusFile {
  const char* file;
};

void PrintTo(const CorpusFile& c, std::ostream* out) { *out << c.file; }

// "01-apple-oss-distributions-gcc3-gcc3.pbproj.pbxproj" -> "F01_apple_oss_distributions_gcc3_gcc3_pbproj".
std::string testName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string name = "F" + fs::path(info.param.file).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

struct Loaded {
  plist::PlistRef dict;
  std::shared_ptr<PBXArchive> archive;
  std::vector<std::string> log;
};

class Corpus : public ::testing::TestWithParam<CorpusFile> {
 protected:
  // The file loaded, or nothing (the test skipped) where the corpus is absent.
  std::optional<Loaded> load() {
    const fs::path path = fs::path(BINDLE_CORPUS) / GetParam().file;
    if (!fs::is_regular_file(path)) return std::nullopt;
    testsupport::LogCapture log;
    Loaded loaded;
    loaded.dict = plist::dictionaryWithContentsOfFile(path.string());
    EXPECT_NE(loaded.dict, nullptr);
    loaded.archive = PBXArchive::initWithDictionary(loaded.dict, "/projects/P/P.xcodeproj");
    loaded.log = log.entries();
    return loaded;
  }
};

#define LOAD_OR_SKIP(loaded)                                                                           \
  std::optional<Loaded> loaded = load();                                                               \
  if (!loaded) BINDLE_CORPUS_ABSENT("no corpus file " << (fs::path(BINDLE_CORPUS) / GetParam().file)); \
  ASSERT_NE(loaded->dict, nullptr)

TEST_P(Corpus, EveryObjectIsReachedAsTheClassItsIsaNames) {
  LOAD_OR_SKIP(loaded);
  const plist::PlistRef objects = plist::valueForKey(loaded->dict, "objects");
  ASSERT_NE(dynamic_cast<const PBXProject*>(loaded->archive->rootObject().get()), nullptr);

  // Each node once, through the browser operations; the root by the ID the file gives it.
  std::set<std::string> reached{std::string(*plist::stringValue(plist::valueForKey(loaded->dict, "rootObject")))};
  std::unordered_set<const ProjectNode*> seen;
  std::vector<std::shared_ptr<ProjectNode>> pending{loaded->archive->rootObject()};
  int absentReferences = 0;
  while (!pending.empty()) {
    auto node = std::move(pending.back());
    pending.pop_back();
    ASSERT_NE(node, nullptr);
    if (!seen.insert(node.get()).second) continue;
    for (std::int32_t i = 0; i < node->count(); ++i) pending.push_back(node->objectAtIndex(i));
    if (node->className() == "PropertyRow") continue;  // a stored value, not an object
    const std::optional<std::string_view> id = plist::stringValue(node->objectID());
    if (!node->objectData()) {
      // Only a build file of a package product leaves a key that is always read absent.
      EXPECT_FALSE(id.has_value()) << *id;
      EXPECT_EQ(node->className(), "PBXDummyObject");
      ++absentReferences;
      continue;
    }
    const std::string isa(plist::stringValue(plist::valueForKey(node->objectData(), "isa")).value_or("(none)"));
    EXPECT_TRUE(kKinds.contains(isa)) << isa;
    EXPECT_EQ(node->className(), isa) << (id ? *id : "the root");
    if (id) {
      EXPECT_EQ(node->objectData(), modeltest::object(loaded->dict, *id)) << *id;
      reached.insert(std::string(*id));
    }
  }

  std::set<std::string> all;
  for (std::size_t i = 0; i < objects->size(); ++i) all.insert(std::string(objects->keyAt(i)));
  EXPECT_EQ(reached, all) << "every object of the table is reached, and nothing else";
  int packageBuildFiles = 0;
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const plist::PlistValue& object = objects->valueAt(i);
    if (plist::stringValue(object.find("isa")) == "PBXBuildFile" && !object.find("fileRef")) ++packageBuildFiles;
  }
  EXPECT_EQ(absentReferences, packageBuildFiles);
  for (const std::string& e : loaded->log) EXPECT_EQ(e.find("refers to itself"), std::string::npos) << e;
}

// The browser's rows as the window and `--tree` show them, every row expanded, and the
// placeholders among them counted by their stored "isa".
void countPlaceholderRows(const BrowserItem& item, std::unordered_set<const BrowserItem*>& ancestors,
                          std::map<std::string, int>& byIsa, int& rows) {
  ++rows;
  if (const auto* node = dynamic_cast<const ProjectNode*>(&item); node && node->className() == "PBXDummyObject") {
    ++byIsa[plist::describe(plist::valueForKey(node->objectData(), "isa"))];
  }
  if (!ancestors.insert(&item).second) return;
  for (std::int32_t i = 0; i < item.count(); ++i) {
    if (auto child = item.objectAtIndex(i)) countPlaceholderRows(*child, ancestors, byIsa, rows);
  }
  ancestors.erase(&item);
}

TEST_P(Corpus, NoRowIsAPlaceholderForAKindXcodeWrites) {
  LOAD_OR_SKIP(loaded);
  std::map<std::string, int> placeholdersByIsa;
  std::unordered_set<const BrowserItem*> ancestors;
  int rows = 0;
  countPlaceholderRows(*loaded->archive, ancestors, placeholdersByIsa, rows);
  EXPECT_GT(rows, static_cast<int>(plist::valueForKey(loaded->dict, "objects")->size()));
  for (const std::string& kind : kKinds) {
    EXPECT_EQ(placeholdersByIsa[kind], 0) << kind;
  }
  // The only placeholders are those of absent references, which name no kind.
  placeholdersByIsa.erase("(null)");
  for (const std::string& kind : kKinds) placeholdersByIsa.erase(kind);
  EXPECT_EQ(placeholdersByIsa, (std::map<std::string, int>{}));
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn([] {
                           std::vector<CorpusFile> files;
                           for (const char* file : kCorpusFiles) files.push_back({file});
                           return files;
                         }()),
                         testName);

}  // namespace
