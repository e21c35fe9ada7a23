/*
 * Turns the path a user gave into the package most likely meant, going by names and folder
 * listings and never reading a project. Both folder searches share one helper that filters by name
 * and by being a folder, then sorts, so the answer does not depend on the order the file system
 * lists things in. A folder's single workspace wins over its single project package. A missing
 * path is compared with the packages beside it by edit distance, and a tie gives no answer. No
 * state is kept between calls.
 */
#include "app/OpenedPath.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "copier/Copier.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace app {
namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The number of single-character edits between a and b, case ignored.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::string x = lowered(a), y = lowered(b);
  // One row of the edit table is enough: after pass i, row[j] is the distance between the first i
  // characters of x and the first j of y. `diagonal` keeps what row[j - 1] held before this pass
  // overwrote it. "Ap" against "App" ends at 1.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

std::string withoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot belongs to the name, so ".app" stays whole instead of becoming empty.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

namespace {

// The folders directly inside `folder` whose names `kind` accepts, as full paths sorted by name.
std::vector<std::string> packagesInFolder(const std::string& folder, bool (*kind)(std::string_view)) {
  std::vector<std::string> packages;
  const std::optional<std::vector<std::string>> names = platform::contentsOfDirectoryAtPath(folder);
  if (!names) return packages;
  for (const std::string& name : *names) {
    const std::string path = platform::stringByAppendingPathComponent(folder, name);
    bool isFolder = false;
    if (kind(name) && platform::fileExistsAtPath(path, isFolder) && isFolder) packages.push_back(path);
  }
  std::sort(packages.begin(), packages.end());
  return packages;
}

}  // namespace

std::vector<std::string> projectPackagesInFolder(const std::string& folder) {
  return packagesInFolder(folder, &platform::isProjectPackagePath);
}

std::vector<std::string> workspacePackagesInFolder(const std::string& folder) {
  return packagesInFolder(folder, &copier::isWorkspacePackagePath);
}

std::optional<FolderOpening> onlyPackageInFolder(const std::string& path) {
  bool isFolder = false;
  if (platform::isProjectPackagePath(path) || copier::isWorkspacePackagePath(path) ||
      !platform::fileExistsAtPath(path, isFolder) || !isFolder) {
    return std::nullopt;
  }
  if (std::vector<std::string> workspaces = workspacePackagesInFolder(path); workspaces.size() == 1) {
    FolderOpening opening{workspaces.front(), {}};
    opening.note =
        path + ": opening " + platform::lastPathComponent(opening.package) + ", the workspace in this folder";
    return opening;
  }
  // Reached with no workspace or with several, so two workspaces beside one project package still
  // open that project.
  std::vector<std::string> packages = projectPackagesInFolder(path);
  if (packages.size() != 1) return std::nullopt;
  FolderOpening opening{packages.front(), {}};
  opening.note =
      path + ": opening " + platform::lastPathComponent(opening.package) + ", the project package in this folder";
  return opening;
}

std::optional<std::string> workspacePackageOf(const std::string& path) {
  if (copier::isWorkspacePackagePath(path)) return path;
  if (platform::lastPathComponent(path) != "contents.xcworkspacedata") return std::nullopt;
  std::string package = platform::stringByDeletingLastPathComponent(path);
  if (!copier::isWorkspacePackagePath(package)) return std::nullopt;
  return package;
}

std::optional<std::string> closePackageName(const std::string& missingPath) {
  const std::string folder = platform::stringByDeletingLastPathComponent(missingPath);
  const std::string given = platform::lastPathComponent(missingPath);
  if (given.empty()) return std::nullopt;
  // Up to two edits for a long name, one for a short one: "Ap" is not a slip for "Xy".
  const std::size_t allowed = given.size() >= 6 ? 2 : 1;
  std::optional<std::string> best;
  // Starting one above the limit means only a distance within the limit can set `best`. "App"
  // against "App.xcodeproj" is 10 edits by full name but 0 without the extension, so it matches.
  std::size_t bestDistance = allowed + 1;
  bool tied = false;
  for (const std::string& package : projectPackagesInFolder(folder)) {
    const std::string name = platform::lastPathComponent(package);
    const std::size_t distance = std::min(editDistance(given, name), editDistance(given, withoutExtension(name)));
    if (distance < bestDistance) {
      best = package;
      bestDistance = distance;
      // A closer name clears a tie between worse ones.
      tied = false;
    } else if (distance == bestDistance) {
      tied = true;
    }
  }
  if (!best || tied) return std::nullopt;
  return best;
}

}  // namespace app
