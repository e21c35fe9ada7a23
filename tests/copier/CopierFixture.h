// Helpers for the listing and copy tests: a scratch folder, project files written from text,
// a log that records each append, and a snapshot of a folder tree.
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
#include "platform/Log.h"

namespace copiertest {

namespace fs = std::filesystem;

// Each append as its own piece, so tests can check how the log was written.
class RecordingLog final : public TextStorage {
 public:
  void appendString(std::string_view text) override { pieces.emplace_back(text); }
  std::string text() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
  std::vector<std::string> pieces;
};

// Swallows system-log entries (the model reports shared references there) for one test.
class QuietSystemLog {
 public:
  QuietSystemLog() : previous_(platform::setLogSink([](std::string_view) {})) {}
  ~QuietSystemLog() { platform::setLogSink(previous_); }

 private:
  platform::LogSink previous_;
};

// A fresh folder, removed with everything in it at the end of the test. Its path has no
// links in it, so the paths that the copy reports can be compared as text.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "bindle-copier-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    root_ = fs::canonical(pattern).string();
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Folders that a test made unreadable must be opened up again to be removed.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(root_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes a file, creating its folders.
  void write(std::string_view relative, std::string_view contents) const {
    fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
  }
  void makeFolder(std::string_view relative) const { fs::create_directories(path(relative)); }
  void link(std::string_view target, std::string_view relative) const {
    fs::create_directory_symlink(std::string(target), path(relative));
  }

  // Every entry below `relative`, sorted: "d x/" for a folder, "f x = contents" for a file,
  // "l x -> target" for a symbolic link (not followed).
  std::vector<std::string> tree(std::string_view relative = "") const {
    std::vector<std::string> lines;
    const fs::path top = relative.empty() ? fs::path(root_) : fs::path(path(relative));
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = it->path().lexically_relative(top).string();
      if (it->is_symlink()) {
        lines.push_back("l " + rel + " -> " + fs::read_symlink(it->path()).string());
      } else if (it->is_directory()) {
        lines.push_back("d " + rel + "/");
      } else {
        std::ifstream in(it->path(), std::ios::binary);
        lines.push_back("f " + rel + " = " + std::string(std::istreambuf_iterator<char>(in), {}));
      }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

 private:
  std::string root_;
};

// A whole project file: a PBXProject root "ROOT" whose main group is "MAIN", with `objects`
// (the main group among them) as the objects table.
inline std::string projectText(std::string_view objects) {
  std::string text = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjectVersion = 38;\n\tobjects = {\n";
  text += "\t\tROOT = {isa = PBXProject; buildStyles = (); targets = (); mainGroup = MAIN; };\n";
  text += objects;
  text += "\t};\n\trootObject = ROOT;\n}\n";
  return text;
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
