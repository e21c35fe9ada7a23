/*
 * Sorts shell patterns into literal sets, suffixes and globs, then uses them to decide which
 * listed entries stay out of a copy. The constructor does the sorting once, and matches() tries
 * the cheap lookups before it falls back to fnmatch. applyExcludePatterns() turns each collected
 * entry into a path relative to the project folder, tests the folders above it through a cache,
 * then the entry itself, and writes the result into the listing. PatternExclusion reads those
 * marks back, so it has to be built after that pass over the same listing.
 */
#include "copier/Exclude.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "copier/LexicalPath.h"
#include "copier/Reasons.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

// A backslash counts too: a quoted character has to go through fnmatch, since a literal comparison
// would keep the backslash.
bool hasWildcard(std::string_view text) { return text.find_first_of("*?[\\") != std::string_view::npos; }

bool globMatches(const std::string& pattern, std::string_view text, int flags) {
  // fnmatch wants a terminated string; names and paths are short.
  thread_local std::string subject;
  // The buffer is reused by the next call on this thread, so its capacity is kept and no pointer
  // into it may outlive the call.
  subject.assign(text);
  return ::fnmatch(pattern.c_str(), subject.c_str(), flags) == 0;
}

}  // namespace

ExcludeRule::ExcludeRule(const std::vector<std::string>& patterns) {
  for (const std::string& given : patterns) {
    std::string_view p = given;
    bool folderOnly = false;
    while (!p.empty() && p.back() == '/') {
      folderOnly = true;
      p.remove_suffix(1);
    }
    bool anchored = false;
    // Loops so that mixed prefixes go as well: "/./Docs" becomes "Docs". A leading "../" matches
    // neither test and stays.
    while (p.starts_with("./") || p.starts_with('/')) {
      anchored = true;
      p.remove_prefix(p.front() == '/' ? 1 : 2);
    }
    if (p.empty() || p == ".") continue;  // names nothing
    Set& set = folderOnly ? folders_ : any_;
    ++patterns_;
    // After stripping, "/Docs" has no slash left; only the anchored flag keeps it from matching a
    // Docs at any depth.
    if (anchored || p.find('/') != std::string_view::npos) {
      hasPathPatterns_ = true;
      // A literal path is compared as the walk writes paths: lexically normal.
      if (!hasWildcard(p)) {
        set.paths.insert(lexicallyNormal(p));
      } else {
        set.pathGlobs.emplace_back(p);
      }
    } else if (!hasWildcard(p)) {
      set.names.emplace(p);
    } else if (p.size() > 1 && p.front() == '*' && !hasWildcard(p.substr(1))) {
      set.nameSuffixes.emplace_back(p.substr(1));
    } else {
      set.nameGlobs.emplace_back(p);
    }
  }
}

bool ExcludeRule::Set::matchesName(std::string_view name) const {
  if (!names.empty() && names.contains(name)) return true;
  for (const std::string& suffix : nameSuffixes) {
    if (name.ends_with(suffix)) return true;
  }
  for (const std::string& glob : nameGlobs) {
    if (globMatches(glob, name, 0)) return true;
  }
  return false;
}

bool ExcludeRule::Set::matchesPath(std::string_view path) const {
  if (!paths.empty() && paths.contains(path)) return true;
  for (const std::string& glob : pathGlobs) {
    if (globMatches(glob, path, FNM_PATHNAME)) return true;
  }
  return false;
}

bool ExcludeRule::matchesName(std::string_view name, bool folder) const {
  return any_.matchesName(name) || (folder && folders_.matchesName(name));
}

bool ExcludeRule::matches(std::string_view name, std::string_view relativePath, bool folder) const {
  if (matchesName(name, folder)) return true;
  if (!hasPathPatterns_) return false;
  return any_.matchesPath(relativePath) || (folder && folders_.matchesPath(relativePath));
}

std::string projectRelativePath(std::string_view source, std::string_view projectFolder) {
  if (source == projectFolder) return ".";
  const std::string_view folder = projectFolder == "/" ? std::string_view() : projectFolder;
  // The slash test stops "/w/PX" from passing as something inside "/w/P".
  if (source.size() > folder.size() && source.starts_with(folder) && source[folder.size()] == '/') {
    return std::string(source.substr(folder.size() + 1));
  }
  // The folders the two share, whole components only; then one "../" for each of the
  // project folder's levels below them.
  std::size_t common = 0;
  for (std::size_t i = 0; i <= folder.size() && i <= source.size(); ++i) {
    const bool folderEnds = i == folder.size() || folder[i] == '/';
    const bool sourceEnds = i == source.size() || source[i] == '/';
    // Moves only where both paths end a component. For "/w/P" and "/w/PX/c" it stays at 2, the
    // slash after "/w", which gives "../PX/c".
    if (folderEnds && sourceEnds) common = i;
    if (i == folder.size() || i == source.size() || folder[i] != source[i]) break;
  }
  std::string relative;
  for (std::size_t i = common; i < folder.size(); ++i) {
    if (folder[i] == '/') relative += "../";
  }
  if (common < source.size()) relative.append(source.substr(common + 1));
  // A source above the folder leaves a slash at the end: "/w" seen from "/w/P/Q" gives "../../",
  // returned as "../..".
  if (relative.ends_with('/')) relative.pop_back();
  return relative;
}

bool isPackageDocument(std::string_view name) {
  return name == "project.pbxproj" || name == "contents.xcworkspacedata";
}

PatternExclusion::PatternExclusion(const std::vector<std::string>& patterns, const ListingResult& listing,
                                   std::string folder)
    : rule(patterns), projectFolder(lexicallyNormal(folder)) {
  for (const NeededEntry& entry : listing.entries) {
    if (entry.excludedReason == reason::kExcludedByPattern) leftOutEntries.insert(lexicallyNormal(entry.source));
  }
}

std::size_t applyExcludePatterns(ListingResult& listing, const ExcludeRule& rule, const std::string& projectFolder,
                                 const std::string& projectPackage) {
  if (rule.empty()) return 0;
  const std::string folder = lexicallyNormal(projectFolder);
  const std::string package = projectPackage.empty() ? std::string() : lexicallyNormal(projectPackage);
  const std::string packageRelative = package.empty() ? std::string() : projectRelativePath(package, folder);
  const auto nameOf = [](std::string_view path) { return path.substr(path.rfind('/') + 1); };
  const auto parentOf = [](std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  };
  // Entries share their folders: whether a folder, or one above it, is left out is found
  // once for each folder. Steps above the project folder ("..") name no folder.
  std::unordered_map<std::string, bool, StringHash, std::equal_to<>> folders;
  const auto folderLeftOut = [&](auto& self, std::string_view relative) -> bool {
    if (relative.empty()) return false;
    if (const auto it = folders.find(relative); it != folders.end()) return it->second;
    const std::string_view name = nameOf(relative);
    // The parent is asked first, so the recursion climbs until the path is empty. Without the ".."
    // test a pattern like "*" would match the step itself, and without the package test
    // "*.xcodeproj" would take everything inside the package.
    const bool leftOut = self(self, parentOf(relative)) ||
                         (name != ".." && relative != packageRelative && rule.matches(name, relative, true));
    folders.emplace(relative, leftOut);
    return leftOut;
  };

  std::size_t marked = 0;
  for (NeededEntry& entry : listing.entries) {
    // An entry that is already not collected keeps its own reason and isn't counted.
    if (!entry.collect) continue;
    std::string source = entry.source.starts_with('/') ? entry.source : folder + "/" + entry.partialPath;
    if (!isNormalAbsolutePath(source)) source = lexicallyNormal(source);
    // This comes before the folder test, so the package and its document stay even when a folder
    // above them matches.
    if (!package.empty() && source.starts_with(package) &&
        (source.size() == package.size() || (parentOf(source) == package && isPackageDocument(nameOf(source))))) {
      continue;
    }
    const std::string relative = projectRelativePath(source, folder);
    bool leftOut = folderLeftOut(folderLeftOut, parentOf(relative));
    if (!leftOut && relative != packageRelative) {
      const std::string_view name = nameOf(source);
      leftOut = rule.matches(name, relative, false);
      // The file system is asked only when treating the entry as a folder would change the answer.
      // lstat doesn't follow a link, so a link to a folder isn't matched as one; if the call
      // fails, the entry stays collected.
      if (!leftOut && rule.matches(name, relative, true)) {
        struct stat st;
        leftOut = ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
    }
    if (!leftOut) continue;
    entry.collect = false;
    entry.excludedReason = reason::kExcludedByPattern;
    ++marked;
  }
  return marked;
}

}  // namespace copier
