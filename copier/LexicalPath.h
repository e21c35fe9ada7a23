// Paths read with their "." and ".." components resolved on the characters alone, for
// deciding whether a destination lies inside a folder before anything is created there.
#pragma once

#include <string>
#include <string_view>

namespace copier {

// "/a/./b/../c" -> "/a/c"; "/a//b/" -> "/a/b"; "/.." -> "/"; "a/../../b" -> "../b"; "" -> ".".
std::string lexicallyNormal(std::string_view path);

// True when `path` is absolute and lexically normal already: no "", "." or ".." parts and
// no final "/". "/" and "/a/b" yes; "/a/b/", "/a//b", "/a/./b", "a/b" no. Most planned
// destinations are, and need no second normalisation.
bool isNormalAbsolutePath(std::string_view path);

// True when `path`, absolute or relative, has no "." or ".." part and no doubled "/"; a
// final "/" and the empty path are accepted. "a/b", "/a/b/" and "" yes; "a//b", "./a",
// "a/.." no. The listing shows such paths exactly as written.
bool hasNoDotOrEmptyParts(std::string_view path);

// The path as a run works from it, whatever the spelling it was given in: made absolute
// against the working folder, lexically normal, and with the folder that holds its last
// component resolved through links where that folder exists. "./App.xcodeproj/" in /w/D,
// "../D/App.xcodeproj" in /w/E and "/w/Link/App.xcodeproj" with Link -> D all give
// "/w/D/App.xcodeproj". The last component itself is kept as written. "" gives the working
// folder.
std::string normalizedAbsolutePath(std::string_view path);

// A folder against which destinations are checked.
class LexicalFolder {
 public:
  explicit LexicalFolder(std::string_view folder);

  // True when path, resolved lexically, is the folder itself or lies below it:
  // "/p/App/App" contains "/p/App/App/x/../y" but not "/p/App/App/../x" or "/p/App/Apps".
  bool contains(std::string_view path) const;

 private:
  std::string normal_;
};

}  // namespace copier
