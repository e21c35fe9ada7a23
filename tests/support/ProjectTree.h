// Project trees for tests, laid out the way real projects are: a package with its project
// file and the files its references name around it (ProjectTree), or any tree from a short
// table of files, folders and links (TreeItem); and snapshots of everything below a folder so
// a test can tell exactly what a run changed.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace testsupport {

struct ProjectTree {
  // The package, relative to the folder it is laid out in: "Tools/App/App.xcodeproj".
  std::string package;
  // The whole text of its project.pbxproj.
  std::string projectFile;
  // Files around it, relative to the same folder, each written with its own path as contents
  // so that a copy of it can be told apart from another file's.
  std::vector<std::string> files = {};
  // Empty folders, likewise.
  std::vector<std::string> folders = {};
};

// Writes `tree` into `folder`; returns the package's full path.
inline std::string layOut(const TempFolder& folder, const ProjectTree& tree) {
  folder.write(tree.package + "/project.pbxproj", tree.projectFile);
  for (const std::string& file : tree.files) folder.write(file, file);
  for (const std::string& empty : tree.folders) folder.makeFolder(empty);
  return folder.path(tree.package);
}

// One line of a tree: "f path" with contents, "l path" with the link's target text, "d path".
struct TreeItem {
  std::string line;
  std::string value;
};

// Lays out the items below `root`, making every folder on the way.
inline void layOut(const std::string& root, const std::vector<TreeItem>& items) {
  namespace fs = std::filesystem;
  for (const TreeItem& item : items) {
    const char kind = item.line.at(0);
    const fs::path path = fs::path(root) / item.line.substr(2);
    if (kind == 'f') {
      writeFile(path, item.value);
    } else {
      fs::create_directories(kind == 'd' ? path : path.parent_path());
      if (kind == 'l') ::symlink(item.value.c_str(), path.c_str());
    }
  }
}

// Everything below `root`, links not followed: path -> "d", "f <mode> <contents>" (contents
// cut at 200 bytes, with the size after them), "l <target>" or "other". With `times`, a file's
// modification time is part of it too, so that one rewritten with the same bytes is a change
// (for checking that a run wrote nothing at all).
enum class SnapshotTimes { Left, Included };
inline std::map<std::string, std::string> snapshot(const std::string& root, SnapshotTimes times = SnapshotTimes::Left) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      all[rel] = "l " + fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      all[rel] = "d";
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes(std::istreambuf_iterator<char>(in), {});
      char mode[16];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      const std::string time = times == SnapshotTimes::Included
                                   ? std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " "
                                   : std::string();
      all[rel] =
          std::string("f ") + mode + " " + time + bytes.substr(0, 200) + " (" + std::to_string(bytes.size()) + ")";
    } else {
      all[rel] = "other";
    }
  }
  return all;
}

// The entries of `after` that are new or differ from `before`, and those gone, as lines.
inline std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::vector<std::string> lines;
  for (const auto& [path, what] : after) {
    auto it = before.find(path);
    if (it == before.end()) {
      lines.push_back("+ " + path);
    } else if (it->second != what) {
      lines.push_back("~ " + path);
    }
  }
  for (const auto& [path, what] : before) {
    if (!after.contains(path)) lines.push_back("- " + path);
  }
  return lines;
}

}  // namespace testsupport
