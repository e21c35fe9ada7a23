// What the gather leaves behind: the files and folders below each project folder that no
// collected entry covers, so a user can see what the gathered copy lacks.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "copier/Copier.h"
#include "copier/Engine.h"
#include "copier/Gather.h"
#include "copier/LexicalPath.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

struct Finder {
  std::unordered_set<std::string> covered;    // collected sources, lexically normal
  std::unordered_set<std::string> ancestors;  // folders above a collected source
  std::string gathered;
  std::vector<LeftBehind> found;

  // Packages are gathered whole or not at all: the workspace's own always is.
  static bool isPackage(const std::string& name) {
    return platform::isProjectPackagePath(name) || isWorkspacePackagePath(name);
  }

  std::uint64_t bytesBelow(const std::string& folder, int depth) {
    std::uint64_t total = 0;
    if (depth > 64) return 0;
    if (auto names = platform::contentsOfDirectoryAtPath(folder)) {
      for (const std::string& name : *names) {
        const std::string path = platform::stringByAppendingPathComponent(folder, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
        if (S_ISDIR(st.st_mode)) total += bytesBelow(path, depth + 1);
      }
    }
    return total;
  }

  void walk(const std::string& folder, int depth) {
    if (depth > 256) return;
    std::optional<std::vector<std::string>> names = platform::contentsOfDirectoryAtPath(folder);
    if (!names) return;
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
      const std::string path = platform::stringByAppendingPathComponent(folder, name);
      if (covered.contains(path) || path == gathered) continue;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) continue;
      const bool isFolder = S_ISDIR(st.st_mode);
      if (isFolder ? isClutterFolder(name) || name == "build" || isPackage(name) : isClutterFile(name)) continue;
      if (isFolder && ancestors.contains(path)) {
        walk(path, depth + 1);
        continue;
      }
      LeftBehind item;
      item.path = path;
      item.folder = isFolder;
      item.bytes = isFolder ? bytesBelow(path, 0) : S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
      found.push_back(std::move(item));
    }
  }
};

}  // namespace

std::vector<LeftBehind> findLeftBehind(const ListingResult& listing, const std::string& projectFolder,
                                       const std::string& gatheredFolder) {
  Finder finder;
  finder.gathered = lexicallyNormal(gatheredFolder);
  for (const NeededEntry& entry : listing.entries) {
    if (!entry.collect) continue;
    std::string source = lexicallyNormal(
        entry.source.empty() ? ZQPartialPaths::stringByCombiningWithPartialPath(projectFolder, entry.partialPath)
                             : entry.source);
    for (std::string up = platform::stringByDeletingLastPathComponent(source); up.size() > 1;
         up = platform::stringByDeletingLastPathComponent(up)) {
      if (!finder.ancestors.insert(up).second) break;
    }
    finder.covered.insert(std::move(source));
  }

  std::vector<std::string> folders;
  for (const std::string& f : listing.projectFolders) folders.push_back(lexicallyNormal(f));
  if (folders.empty()) folders.push_back(lexicallyNormal(projectFolder));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // A project folder inside another one is walked with it.
    const bool nested = std::any_of(folders.begin(), folders.end(), [&](const std::string& other) {
      return other != folders[i] && LexicalFolder(other).contains(folders[i]);
    });
    if (!nested) finder.walk(folders[i], 0);
  }
  return std::move(finder.found);
}

}  // namespace copier
