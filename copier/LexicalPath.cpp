/*
 * Gives paths one spelling by text alone, so they can be compared as strings;
 * normalizedAbsolutePath also asks the file system. LexicalFolder normalizes its folder once and
 * each queried path anew. The two predicates scan in place, building no string.
 */
#include "copier/LexicalPath.h"

#include <optional>
#include <vector>

#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace copier {

std::string lexicallyNormal(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        // Cancels by text alone: a/../../b becomes ../b. After a symbolic link, the result can
        // name another place than the file system would reach.
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // a relative path keeps the steps it cannot resolve
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }

  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal.push_back('/');
    normal.append(parts[i]);
  }
  // The result is never empty, so contains can call front() and back() on it.
  if (normal.empty()) normal.assign(1, '.');
  return normal;
}

bool isNormalAbsolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() == 1) return true;
  return path.back() != '/' && hasNoDotOrEmptyParts(path);
}

bool hasNoDotOrEmptyParts(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    // One leading or trailing slash passes, so isNormalAbsolutePath checks the last character
    // itself.
    if (part.empty() && start > 0 && end < path.size()) return false;  // "//"
    start = end + 1;
  }
  return true;
}

std::string normalizedAbsolutePath(std::string_view path) {
  const std::string normal = lexicallyNormal(platform::absolutePathFromWorkingDirectory(std::string(path)));
  if (normal == "/") return normal;
  const std::string folder = platform::stringByDeletingLastPathComponent(normal);
  // Links are resolved in the folder alone; a path that is itself a link keeps its own name.
  const std::optional<std::string> realFolder = platform::realPath(folder);
  if (!realFolder) return normal;
  return platform::stringByAppendingPathComponent(*realFolder, platform::lastPathComponent(normal));
}

LexicalFolder::LexicalFolder(std::string_view folder) : normal_(lexicallyNormal(folder)) {}

bool LexicalFolder::contains(std::string_view path) const {
  const std::string normal = lexicallyNormal(path);
  if (normal == normal_) return true;
  if (normal_ == ".") return normal != ".." && !normal.starts_with("../") && normal.front() != '/';
  if (!normal.starts_with(normal_)) return false;
  // Equal paths have returned already, so normal is longer and the index in range. Folder /a holds
  // /a/b, not /ab.
  return normal_.back() == '/' || normal[normal_.size()] == '/';
}

}  // namespace copier
