// The listing and the needed files of the old-format project files (every group and file
// reference carries a "refType") stay byte for byte what they were when recorded in
// tests/fixtures/golden as NAME.listing and NAME.needed, before the reference kinds of old
// project files (PBXFrameworkReference and the like) had classes of their own. They were
// re-recorded, on purpose, where the listing gained something: the files named by build
// settings after the group tree, full paths in their lexically normal form, entries in the
// system no longer collected, and control characters in names escaped. Each project is
// listed as if its package were /golden/NAME/NAME.xcodeproj, so the recorded text does not
// depend on where the sources lie.
//
// Read with those kinds turned back into unknown classes, every project lists exactly as
// recorded. Read as it is, a project that holds such references lists what
// NAME.with-reference-kinds.* records: the recorded lines in their order, with the lines of
// those references among them.
//
// With BINDLE_GOLDEN_OUT set to a folder, the test writes what the current code lists there
// instead of comparing, for a reviewed re-recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "copier/CopierFixture.h"
#include "model/PBXArchive.h"
#include "plist/PropertyList.h"
#include "support/Corpus.h"

namespace {

namespace fs = std::filesystem;

struct OldProject {
  std::string name;  // the golden files' stem
  std::string projectFile;
};

std::vector<OldProject> oldProjects() {
  std::vector<OldProject> projects;
  const fs::path corpus = BINDLE_CORPUS;
  if (fs::is_directory(corpus)) {
    for (const auto& entry : fs::directory_iterator(corpus)) {
      const std::string file = entry.path().filename().string();
      if (entry.path().extension() != ".pbxproj" || file.size() < 3) continue;
      const int number = std::atoi(file.substr(0, 2).c_str());
      if (number >= 1 && number <= 12) projects.push_back({file.substr(0, 2), entry.path().string()});
    }
  }
  const std::string fixtures = BINDLE_FIXTURES;
  projects.push_back({"Legacy", fixtures + "/model/Legacy.pbproj/project.pbxproj"});
  projects.push_back({"App", fixtures + "/app/App.XCODEPROJ/project.pbxproj"});
  projects.push_back({"OtherRoot", fixtures + "/app/OtherRoot.xcodeproj/project.pbxproj"});
  projects.push_back({"Shared", fixtures + "/app/Shared/Shared.xcodeproj/project.pbxproj"});
  projects.push_back({"Tiny", fixtures + "/app/Tiny/Tiny.xcodeproj/project.pbxproj"});
  projects.push_back({"Sample", std::string(BINDLE_SOURCE_DIR) + "/samples/Tools/App/App.xcodeproj/project.pbxproj"});
  return projects;
}

// One needed file per line, with "\" and line feeds escaped so that any path fits on one.
std::string neededText(const std::vector<std::string>& needed) {
  std::string text;
  for (const std::string& path : needed) {
    for (char c : path) {
      if (c == '\\') {
        text += "\\\\";
      } else if (c == '\n') {
        text += "\\n";
      } else {
        text += c;
      }
    }
    text += '\n';
  }
  return text;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kReferenceKinds[] = {
    "PBXFolderReference",  "PBXFrameworkReference", "PBXApplicationReference", "PBXExecutableFileReference",
    "PBXLibraryReference", "PBXBundleReference",    "PBXZipArchiveReference"};

// The project text with each old reference kind renamed to a class that nobody registers.
std::string withoutReferenceKinds(std::string text) {
  for (const char* kind : kReferenceKinds) {
    const std::string from = std::string("isa = ") + kind + ";";
    const std::string to = std::string("isa = Unregistered") + kind + ";";
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

struct Listed {
  std::string listing;
  std::string needed;
};

Listed listProject(const plist::PlistRef& dict, const std::string& name) {
  testsupport::QuietLog quiet;
  const std::string folder = "/golden/" + name;
  copiertest::RecordingLog log;
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  delegate.pbxArchive = PBXArchive::initWithDictionary(dict, folder + "/" + name + ".xcodeproj");
  delegate.printFilePathsInProject(folder);
  EXPECT_TRUE(delegate.neededFiles.has_value());
  return {log.text(), delegate.neededFiles ? neededText(*delegate.neededFiles) : ""};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    all.push_back(text.substr(start, end - start));
  }
  all.push_back(text.substr(start));
  return all;
}

// Whether every line of `part` appears in `whole`, in the same order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& line : whole) {
    if (at < part.size() && part[at] == line) ++at;
  }
  return at == part.size();
}

TEST(ListingRegression, OldFormatProjectsListAndCollectExactlyAsRecorded) {
  const fs::path golden = fs::path(BINDLE_FIXTURES) / "golden";
  const char* out = std::getenv("BINDLE_GOLDEN_OUT");
  int corpusFiles = 0;
  for (const OldProject& project : oldProjects()) {
    SCOPED_TRACE(project.name);
    corpusFiles += project.name.size() == 2;
    const std::string text = readFile(project.projectFile);
    const Listed masked = listProject(plist::propertyListFromString(withoutReferenceKinds(text)), project.name);
    const Listed asItIs = listProject(plist::propertyListFromString(text), project.name);
    const bool hasKinds = masked.listing != asItIs.listing || masked.needed != asItIs.needed;

    if (out) {
      testsupport::writeFile(fs::path(out) / (project.name + ".listing"), masked.listing);
      testsupport::writeFile(fs::path(out) / (project.name + ".needed"), masked.needed);
      if (hasKinds) {
        testsupport::writeFile(fs::path(out) / (project.name + ".with-reference-kinds.listing"), asItIs.listing);
        testsupport::writeFile(fs::path(out) / (project.name + ".with-reference-kinds.needed"), asItIs.needed);
      }
      continue;
    }
    ASSERT_TRUE(fs::exists(golden / (project.name + ".listing")));
    const std::string recordedListing = readFile(golden / (project.name + ".listing"));
    const std::string recordedNeeded = readFile(golden / (project.name + ".needed"));
    EXPECT_EQ(masked.listing, recordedListing);
    EXPECT_EQ(masked.needed, recordedNeeded);

    const fs::path kindsListing = golden / (project.name + ".with-reference-kinds.listing");
    EXPECT_EQ(hasKinds, fs::exists(kindsListing));
    if (!hasKinds) continue;
    EXPECT_EQ(asItIs.listing, readFile(kindsListing));
    EXPECT_EQ(asItIs.needed, readFile(golden / (project.name + ".with-reference-kinds.needed")));
    // The references of the old kinds only add lines.
    EXPECT_TRUE(isSubsequence(lines(recordedListing), lines(asItIs.listing)));
    EXPECT_TRUE(isSubsequence(lines(recordedNeeded), lines(asItIs.needed)));
  }
  if (corpusFiles == 0) BINDLE_CORPUS_ABSENT("no corpus at " << BINDLE_CORPUS << "; only the fixtures were checked");
  EXPECT_EQ(corpusFiles, 12);
}

}  // namespace
