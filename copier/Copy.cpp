// The copy of the needed files and the project package into the gathered folder.
//
// The gathered folder is P/(last component of P) for the project folder P. The copy never
// writes outside it, never copies it into itself, never overwrites anything and never
// follows a symbolic link back into a folder that it is still copying.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "copier/Copier.h"
#include "copier/LexicalPath.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

constexpr std::string_view kSeparator = "\n\n--------------------\n";
constexpr std::string_view kDestFolder = "\nDest Folder: ";
constexpr std::string_view kCopiedFile = "\nCopied File: ";
constexpr std::string_view kCouldntCopy = "\nCouldn't Copy: ";

// A folder as the file system knows it, whatever path (or link) leads to it.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> identityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FolderIdentity{st.st_dev, st.st_ino};
}

// What one copy run knows beyond its arguments.
struct CopyRun {
  // The gathered folder, left out wherever a copied folder contains it.
  std::optional<FolderIdentity> gatheredFolder;
  // The folder that the current top-level copy created, left out for the same reason when
  // the source encloses its own destination.
  std::optional<FolderIdentity> topTarget;
  // The source folders being copied, outermost first: a link to one of them is a loop.
  std::vector<FolderIdentity> openFolders;
  // Folders that this run made only to hold a needed entry, and the needed entries it copied,
  // by their lexically normal paths. A needed folder copied later (the package, when the
  // project names a file inside it) goes on into such a folder instead of failing on this
  // run's own work, and leaves out the entries already copied there. What an earlier run or
  // the user left in the gathered folder is still never written into.
  std::unordered_set<std::string> foldersMadeForEntries;
  std::unordered_set<std::string> copiedEntries;
};

bool isFilteredFile(const std::string& name) {
  if (name == ".DS_Store") return true;
  const std::string ext = platform::pathExtension(name);
  return ext == "mode2" || ext == "pbxuser";
}

std::optional<std::string> copyFolder(CopyRun& run, const std::string& source, const std::string& target,
                                      const FolderIdentity& identity);

// copyPath with the run's state: copies one file or folder with everything in it. Absent when
// done or left out by a filter; otherwise the path at which the copy failed.
std::optional<std::string> copyPath(CopyRun& run, const std::string& source, const std::string& target) {
  const std::string name = platform::lastPathComponent(source);
  // Nearly every entry is a plain file that copies at once; its kind is asked only when the
  // copy did not happen, which saves a stat per file. The platform's copy refuses anything
  // but a regular file before it creates anything, writes a temporary beside target and
  // moves it into place only when complete and only when target still does not exist.
  const bool mayBeFiltered = isFilteredFile(name);
  if (!mayBeFiltered && platform::copyFileAtPath(source, target)) return std::nullopt;
  // Inside a folder that goes on into this run's own folder, an entry copied already as a
  // needed entry of its own is done.
  if (!run.openFolders.empty() && run.copiedEntries.contains(lexicallyNormal(target))) return std::nullopt;

  bool isDirectory = false;
  if (!platform::fileExistsAtPath(source, isDirectory)) return source;
  if (!isDirectory) {
    if (mayBeFiltered) return std::nullopt;
    return target;
  }

  if (name == ".svn") return std::nullopt;
  std::optional<FolderIdentity> identity = identityOf(source);
  if (!identity) return source;
  if (*identity == run.gatheredFolder || *identity == run.topTarget) {
    // Inside a copy the folder is simply left out; asked for by itself, nothing can be copied.
    if (run.openFolders.empty()) return target;
    return std::nullopt;
  }

  if (std::find(run.openFolders.begin(), run.openFolders.end(), *identity) != run.openFolders.end()) {
    // Following this would copy the enclosing folder into itself without end. A link keeps
    // its target text; anything else that loops (a bind mount) cannot be copied.
    std::optional<std::string> linkText = platform::readLink(source);
    if (linkText && platform::createSymbolicLink(*linkText, target)) return std::nullopt;
    return target;
  }
  return copyFolder(run, source, target, *identity);
}

std::optional<std::string> copyFolder(CopyRun& run, const std::string& source, const std::string& target,
                                      const FolderIdentity& identity) {
  if (!platform::createDirectoryAtPath(target) && !run.foldersMadeForEntries.contains(lexicallyNormal(target))) {
    return target;
  }
  if (run.openFolders.empty()) run.topTarget = identityOf(target);

  // An unreadable folder would otherwise be reported as copied while holding nothing.
  std::optional<std::vector<std::string>> entries = platform::contentsOfDirectoryAtPath(source);
  if (!entries) return source;

  run.openFolders.push_back(identity);
  std::optional<std::string> failure;
  for (const std::string& entry : *entries) {
    failure = copyPath(run, platform::stringByAppendingPathComponent(source, entry),
                       platform::stringByAppendingPathComponent(target, entry));
    if (failure) break;
  }
  run.openFolders.pop_back();
  return failure;
}

// True when something other than a folder stands at `folder`, or when the folder holds the
// project's own files: a needed entry or the package lies in it or is it.
bool holdsProjectFiles(const std::string& folder, const std::string& projectFolder,
                       const std::vector<std::string>& needed, const std::string& package) {
  bool isDirectory = false;
  if (!platform::fileExistsAtPath(folder, isDirectory)) return false;
  if (!isDirectory) return true;
  const LexicalFolder inside(folder);
  if (inside.contains(package)) return true;
  return std::any_of(needed.begin(), needed.end(), [&](const std::string& partial) {
    return inside.contains(ZQPartialPaths::stringByCombiningWithPartialPath(projectFolder, partial));
  });
}

// The gathered folder of the project folder P: P joined with its own last component. Current
// projects often keep their sources in a folder of that very name beside the package; the
// copy then goes to "<name> (gathered)" (or "<name> (gathered 2)", ...) instead, so that
// nothing is ever written among the project's own files.
std::string gatheredFolderOf(const std::string& projectFolder, const std::vector<std::string>& needed,
                             const std::string& package) {
  const std::string name = platform::lastPathComponent(projectFolder);
  std::string folder = platform::stringByAppendingPathComponent(projectFolder, name);
  for (int n = 1; holdsProjectFiles(folder, projectFolder, needed, package); ++n) {
    const std::string suffix = n == 1 ? " (gathered)" : " (gathered " + std::to_string(n) + ")";
    folder = platform::stringByAppendingPathComponent(projectFolder, name + suffix);
  }
  return folder;
}

// ensureFolderExists, recording each folder it made in `made` when given: every missing
// folder of path, from the top down.
void ensureFolderExists(const std::string& path, std::unordered_set<std::string>* made) {
  if (platform::fileExistsAtPath(path)) return;
  std::string accumulated;
  for (const std::string& component : platform::pathComponents(path)) {
    if (component == "/") {
      accumulated.assign(1, '/');
    } else {
      if (!accumulated.empty() && accumulated.back() != '/') accumulated.push_back('/');
      accumulated.append(component);
    }
    if (!platform::fileExistsAtPath(accumulated) && platform::createDirectoryAtPath(accumulated) && made) {
      made->insert(lexicallyNormal(accumulated));
    }
  }
}

}  // namespace

void copyFilesInProject(const CopyInputs& inputs, OutputLog& log) {
  log.append(kSeparator);

  const std::string& projectFolder = inputs.projectFolder;
  const std::vector<std::string>& needed = inputs.neededFiles;
  const std::string& package = inputs.projectPackage;
  const std::string gathered = gatheredFolderOf(projectFolder, needed, package);
  const LexicalFolder inside(gathered);

  std::string destination = gathered;
  const auto upwards = static_cast<std::size_t>(ZQPathCombiningExtensions::maxUpwardsDepth(needed));
  const std::vector<std::string> levels = platform::pathComponents(projectFolder);
  const std::size_t levelCount = levels.size();

  platform::createDirectoryAtPath(destination);
  // Unsigned on purpose: with more upward steps than levels the start wraps past the end and
  // no level is added.
  for (std::size_t i = levelCount - upwards; i < levelCount; ++i) {
    if (destination.empty() || destination.back() != '/') destination.push_back('/');
    destination.append(levels[i]);
    if (inside.contains(destination)) platform::createDirectoryAtPath(destination);
  }
  log.append(kDestFolder);
  log.append(destination);

  CopyRun run;
  run.gatheredFolder = identityOf(gathered);
  // Folders known to exist in this run: most needed files share their folder with the one
  // before, and each check would otherwise cost a stat of the folder.
  std::unordered_set<std::string> knownFolders;

  auto report = [&log](const std::optional<std::string>& failure, const std::string& target) {
    if (failure) {
      log.append(kCouldntCopy);
      log.append(*failure);
    } else {
      log.append(kCopiedFile);
      log.append(target);
    }
  };

  for (const std::string& partial : needed) {
    const std::string target = ZQPartialPaths::stringByCombiningWithPartialPath(destination, partial);
    if (!inside.contains(target)) {
      report(target, target);
      continue;
    }
    const std::string source = ZQPartialPaths::stringByCombiningWithPartialPath(projectFolder, partial);
    std::string folder = platform::stringByDeletingLastPathComponent(target);
    if (knownFolders.find(folder) == knownFolders.end()) {
      ensureFolderExists(folder, &run.foldersMadeForEntries);
      knownFolders.insert(std::move(folder));
    }
    run.topTarget.reset();
    const std::optional<std::string> failure = copyPath(run, source, target);
    if (!failure) run.copiedEntries.insert(lexicallyNormal(target));
    report(failure, target);
  }

  const std::string target =
      platform::stringByAppendingPathComponent(destination, platform::lastPathComponent(package));
  if (!inside.contains(target)) {
    report(target, target);
    return;
  }
  run.topTarget.reset();
  report(copyPath(run, package, target), target);
}

std::optional<std::string> copyPath(const std::string& source, const std::string& toPath, const CopyInputs* inputs) {
  CopyRun run;
  if (inputs) {
    run.gatheredFolder =
        identityOf(gatheredFolderOf(inputs->projectFolder, inputs->neededFiles, inputs->projectPackage));
  }
  return copyPath(run, source, toPath);
}

void ensureFolderExists(const std::string& path) { ensureFolderExists(path, nullptr); }

}  // namespace copier
