// The listing and the needed files of the old-format project files (every group and file
// reference carries a "refType") stay byte for byte what they were when recorded in
// tests/fixtures/golden. Each project is listed as if its package were /golden/NAME/NAME.xcodeproj,
// so the recorded text does not depend on where the sources lie.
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
#include "platform/PropertyList.h"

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

TEST(ListingRegression, OldFormatProjectsListAndCollectExactlyAsRecorded) {
  const fs::path golden = fs::path(BINDLE_FIXTURES) / "golden";
  const char* out = std::getenv("BINDLE_GOLDEN_OUT");
  int corpusFiles = 0;
  for (const OldProject& project : oldProjects()) {
    SCOPED_TRACE(project.name);
    corpusFiles += project.name.size() == 2;
    copiertest::QuietSystemLog quiet;
    const std::string folder = "/golden/" + project.name;
    copiertest::RecordingLog log;
    ZQBindleAppDelegate delegate;
    delegate.textView = &log;
    delegate.pbxArchive = PBXArchive::initWithDictionary(platform::dictionaryWithContentsOfFile(project.projectFile),
                                                         folder + "/" + project.name + ".xcodeproj");
    delegate.printFilePathsInProject(folder);
    ASSERT_TRUE(delegate.neededFiles.has_value());
    const std::string listing = log.text();
    const std::string needed = neededText(*delegate.neededFiles);

    if (out) {
      fs::create_directories(out);
      std::ofstream(fs::path(out) / (project.name + ".listing"), std::ios::binary) << listing;
      std::ofstream(fs::path(out) / (project.name + ".needed"), std::ios::binary) << needed;
      continue;
    }
    ASSERT_TRUE(fs::exists(golden / (project.name + ".listing")));
    EXPECT_EQ(listing, readFile(golden / (project.name + ".listing")));
    EXPECT_EQ(needed, readFile(golden / (project.name + ".needed")));
  }
  if (corpusFiles == 0) GTEST_SKIP() << "no corpus at " << BINDLE_CORPUS << "; only the fixtures were checked";
  EXPECT_EQ(corpusFiles, 12);
}

}  // namespace
