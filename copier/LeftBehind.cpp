// What the gather leaves behind: the files and folders below each project folder that no
// collected entry covers, so a user can see what the gathered copy lacks.
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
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

// How deep below a project folder the walk goes.
constexpr int kMaxWalkDepth = 256;

struct Finder {
  // Collected sources, lexically normal: the listing's own strings where they are so already
  // (nearly always), the few others made normal in `normalized`.
  std::unordered_set<std::string_view> covered;
  std::deque<std::string> normalized;
  std::unordered_set<std::string> ancestors;  // folders above a collected source
  std::string gathered;
  std::vector<LeftBehind> found;

  // Packages are gathered whole or not at all: the workspace's own always is.
  static bool isPackage(const std::string& name) {
    return platform::isProjectPackagePath(name) || isWorkspacePackagePath(name);
  }

  // Links are neither followed nor counted because of lstat, and a folder that cannot be read, or
  // lies more than 64 levels down, adds 0.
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

  // Records the folders above `source` that the walk can reach: those below the outermost
  // project folder that holds it, at most as deep as the walk goes. The set stays linear in
  // the size of the listing, whatever the depth of a path (a path of 65,536 components has
  // 65,536 ancestors, whose lengths add up to its length squared).
  void addAncestors(const std::string& source, const std::vector<std::string>& folders) {
    const std::string* base = nullptr;
    for (const std::string& folder : folders) {
      if (folder != source && LexicalFolder(folder).contains(source) && (!base || folder.size() < base->size())) {
        base = &folder;
      }
    }
    if (!base) return;
    // The walk's deepest level below base, cut from the source: one '/' per level.
    std::size_t end = base->size() == 1 ? 0 : base->size();
    for (int level = 0; level <= kMaxWalkDepth + 1 && end != std::string::npos; ++level) {
      end = source.find('/', end + 1);
    }
    std::string up =
        end == std::string::npos ? platform::stringByDeletingLastPathComponent(source) : source.substr(0, end);
    for (; up.size() > base->size(); up = platform::stringByDeletingLastPathComponent(up)) {
      if (!ancestors.insert(up).second) break;
    }
  }

  void walk(const std::string& folder, int depth) {
    if (depth > kMaxWalkDepth) return;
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
  std::vector<std::string> folders;
  for (const std::string& f : listing.projectFolders) folders.push_back(lexicallyNormal(f));
  if (folders.empty()) folders.push_back(lexicallyNormal(projectFolder));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  finder.covered.reserve(listing.entries.size());
  for (const NeededEntry& entry : listing.entries) {
    if (!entry.collect) continue;
    const std::string* source = &entry.source;
    if (entry.source.empty() || !isNormalAbsolutePath(entry.source)) {
      source = &finder.normalized.emplace_back(lexicallyNormal(
          entry.source.empty() ? ZQPartialPaths::stringByCombiningWithPartialPath(projectFolder, entry.partialPath)
                               : entry.source));
    }
    finder.addAncestors(*source, folders);
    finder.covered.insert(*source);
  }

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
