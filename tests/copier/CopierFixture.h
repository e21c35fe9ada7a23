// Helpers for the listing and copy tests: project files written from text, paths of the
// scratch folder put into expected lines, and one open-file run with its log recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "support/LogCapture.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace copiertest {

namespace fs = std::filesystem;

using testsupport::RecordingLog;

// A whole project file: a PBXProject root "ROOT" whose main group is "MAIN", with `objects`
// (the main group among them) as the objects table.
inline std::string projectText(std::string_view objects) {
  return testsupport::projectFileText(
      "\t\tROOT = {isa = PBXProject; buildStyles = (); targets = (); mainGroup = MAIN; };\n" + std::string(objects),
      "ROOT", "38");
}

// `text` with every "$P" replaced by `projectFolder` and every "$Q" by its parent.
inline std::string expand(std::string text, const std::string& projectFolder) {
  const std::string parent = fs::path(projectFolder).parent_path().string();
  for (auto [key, value] : {std::pair<std::string_view, const std::string&>{"$P", projectFolder},
                            std::pair<std::string_view, const std::string&>{"$Q", parent}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

inline std::vector<std::string> expand(std::vector<std::string> texts, const std::string& projectFolder) {
  for (std::string& t : texts) t = expand(std::move(t), projectFolder);
  return texts;
}

// One open-file run of the package, with a fresh delegate whose log is recorded.
struct OpenedRun {
  RecordingLog log;
  ZQBindleAppDelegate delegate;
  explicit OpenedRun(const std::string& package) {
    delegate.textView = &log;
    delegate.applicationOpenFile(package);
  }
};

}  // namespace copiertest
