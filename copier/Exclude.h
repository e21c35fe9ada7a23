// What --exclude leaves out: shell patterns matched against a name and against the path
// relative to the project folder, compiled once so that a walk of a hundred thousand files
// pays a hash lookup or two for each.
//
// The rule, one pattern at a time (the same for needed entries and for what lies inside a
// copied folder):
//   - A pattern without "/" matches a name at any depth: "*.mov", "Fixtures", ".env*".
//   - A pattern with "/" matches the whole path relative to the project folder, where "*",
//     "?" and "[...]" never match a "/": "Tests/Fixtures", "Sources/*/Generated",
//     "../Shared/Big*" (a path above the project folder keeps its "../" steps).
//   - A leading "/" or "./" anchors a pattern to the project folder: "/Docs" and "./Docs"
//     are only the Docs at the top.
//   - A trailing "/" matches folders only: "Vendor/", "Tests/Fixtures/". A link is not a
//     folder, even one to a folder.
//   - Whatever lies inside a folder that matches is left out with it.
// Matching is fnmatch(3) without flags for a name and with FNM_PATHNAME for a path: "*"
// matches a leading "." as well, and "\" quotes the character after it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "copier/Gather.h"

namespace copier {

// A hash of strings that also finds by string_view, without making a string of it.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

class ExcludeRule {
 public:
  ExcludeRule() = default;
  explicit ExcludeRule(const std::vector<std::string>& patterns);

  // No pattern: nothing is ever left out.
  bool empty() const { return patterns_ == 0; }
  // True when some pattern is matched against paths (a walk can skip building them).
  bool hasPathPatterns() const { return hasPathPatterns_; }

  // True when the item named `name` at `relativePath` (relative to the project folder,
  // lexically normal) is left out; `folder`: whether it is a folder.
  bool matches(std::string_view name, std::string_view relativePath, bool folder) const;
  // The same, for a name alone (a path pattern can match only when asked with its path).
  bool matchesName(std::string_view name, bool folder) const;

 private:
  // The patterns of one kind of item: those for anything, or for folders only.
  struct Set {
    StringSet names;                        // literal names
    std::vector<std::string> nameSuffixes;  // "*.mov": ".mov"
    std::vector<std::string> nameGlobs;     // any other name pattern
    StringSet paths;                        // literal paths
    std::vector<std::string> pathGlobs;     // any other path pattern
    bool matchesName(std::string_view name) const;
    bool matchesPath(std::string_view path) const;
  };
  Set any_;
  Set folders_;
  std::size_t patterns_ = 0;
  bool hasPathPatterns_ = false;
};

// The path of `source` (absolute, lexically normal) relative to `projectFolder` (the same),
// with a "../" for each level it lies above: "/w/P/a/b" in "/w/P" is "a/b", "/w/S/c" is
// "../S/c", "/w/P" itself is ".".
std::string projectRelativePath(std::string_view source, std::string_view projectFolder);

// Marks every collected entry of `listing` that the rule leaves out (its own path or a folder
// above it matches) as not collected, "excluded by pattern"; the project package
// `projectPackage` and the project file inside it are never left out. Returns how many it
// marked. The listing's lines stay as they are.
std::size_t applyExcludePatterns(ListingResult& listing, const ExcludeRule& rule, const std::string& projectFolder,
                                 const std::string& projectPackage);

// What a gather's walk inside copied folders needs of the patterns: the compiled rule, the
// project folder (lexically normal) its paths are relative to, and the sources of the needed
// entries it left out already, so that one met again inside a copied folder counts once.
struct PatternExclusion {
  PatternExclusion(const std::vector<std::string>& patterns, const ListingResult& listing, std::string folder);
  ExcludeRule rule;
  std::string projectFolder;
  StringSet leftOutEntries;
};

// True for the project package's own document, which no pattern leaves out of the package's
// copy: "project.pbxproj" in a project package, "contents.xcworkspacedata" in a workspace.
bool isPackageDocument(std::string_view name);

}  // namespace copier
