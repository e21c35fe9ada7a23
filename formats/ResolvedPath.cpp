#include "formats/ResolvedPath.h"

#include <filesystem>

namespace formats {

std::string resolvedPath(std::string_view base, std::string_view relative) {
  std::filesystem::path joined(relative);
  if (!joined.is_absolute()) joined = std::filesystem::path(base) / joined;
  std::string normal = joined.lexically_normal().generic_string();
  // lexically_normal keeps a trailing separator ("a/b/"), which would make the same folder
  // two paths.
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal.empty() ? std::string(1, '.') : normal;
}

}  // namespace formats
