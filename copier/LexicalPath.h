// Paths read with their "." and ".." components resolved on the characters alone, for
// deciding whether a destination lies inside a folder before anything is created there.
#pragma once

#include <string>
#include <string_view>

namespace copier {

// "/a/./b/../c" -> "/a/c"; "/a//b/" -> "/a/b"; "/.." -> "/"; "a/../../b" -> "../b"; "" -> ".".
std::string lexicallyNormal(std::string_view path);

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
