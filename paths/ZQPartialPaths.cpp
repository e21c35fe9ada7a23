#include "paths/ZQPartialPaths.h"

#include <algorithm>

namespace ZQPartialPaths {
namespace {

constexpr std::string_view kUp = "../";

}  // namespace

std::string stringBySubtractingBasePath(std::string_view path, std::string_view basePath) {
  // The project folder is never empty; an empty base shares nothing with any path, so the
  // path comes back unchanged, as it does for any base it has no folder in common with.
  if (basePath.empty()) return std::string(path);

  // The base as a folder ends with "/": compared as basePath and then that slash, unless it
  // has one already, without making the string.
  const bool addSlash = basePath.back() != '/';
  const std::size_t baseSize = basePath.size() + (addSlash ? 1 : 0);
  const auto baseAt = [&](std::size_t i) { return i < basePath.size() ? basePath[i] : '/'; };
  std::size_t same = 0;
  const std::size_t most = std::min(path.size(), basePath.size());
  while (same < most && path[same] == basePath[same]) ++same;
  if (same == basePath.size() && addSlash && same < path.size() && path[same] == '/') ++same;
  std::string_view common = path.substr(0, same);
  std::size_t lastSlash = common.rfind('/');
  if (lastSlash == std::string_view::npos) return std::string(path);

  std::size_t cut = lastSlash + 1;
  std::size_t levels = 0;
  for (std::size_t i = cut; i < baseSize; ++i) levels += baseAt(i) == '/' ? 1 : 0;
  std::string result;
  result.reserve(levels * kUp.size() + path.size() - cut);
  for (std::size_t i = 0; i < levels; ++i) result.append(kUp);
  result.append(path.substr(cut));
  return result;
}

std::string stringByCombiningWithPartialPath(std::string_view base, std::string_view partialPath) {
  if (!partialPath.empty() && partialPath.front() == '/') return std::string(partialPath);

  std::string result(base);
  if (!result.empty() && result.back() == '/') result.pop_back();

  while (partialPath.starts_with(kUp)) {
    partialPath.remove_prefix(kUp.size());
    std::size_t slash = result.rfind('/');
    // With no "/" left the result is empty: steps above the root stay at the root.
    result.resize(slash == std::string::npos ? 0 : slash);
  }
  result.reserve(result.size() + 1 + partialPath.size());
  result.push_back('/');
  result.append(partialPath);
  return result;
}

std::int32_t upwardsDepth(std::string_view path) {
  std::int32_t depth = 0;
  while (path.starts_with(kUp)) {
    path.remove_prefix(kUp.size());
    ++depth;
  }
  return depth;
}

}  // namespace ZQPartialPaths

namespace ZQPathCombiningExtensions {

std::int32_t maxUpwardsDepth(const std::vector<std::string>& paths) {
  std::int32_t deepest = 0;
  for (const std::string& path : paths) deepest = std::max(deepest, ZQPartialPaths::upwardsDepth(path));
  return deepest;
}

}  // namespace ZQPathCombiningExtensions
