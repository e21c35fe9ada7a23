#include "platform/PathUtilities.h"

#include <limits>

namespace platform {
namespace {

// True when `path` is in the form fixSlashes brings it to already.
bool slashesFixed(std::string_view path) {
  return (path.size() <= 1 || path.back() != '/') && path.find("//") == std::string_view::npos;
}

// Collapses every run of "/" into one and drops a trailing "/", except for "/" itself: the
// form Foundation brings a path to before taking it apart.
std::string fixSlashes(std::string_view path) {
  // Nearly every path is in that form already: one copy.
  if (slashesFixed(path)) return std::string(path);
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Start of the last component of a fixed path (no runs of "/", no trailing "/" unless "/").
std::size_t startOfLastComponent(std::string_view fixed) {
  if (fixed == "/") return 0;
  std::size_t slash = fixed.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string lastPathComponent(std::string_view path) {
  if (slashesFixed(path)) return std::string(path.substr(startOfLastComponent(path)));
  std::string fixed = fixSlashes(path);
  return fixed.substr(startOfLastComponent(fixed));
}

std::string pathExtension(std::string_view path) {
  std::string name = lastPathComponent(path);
  std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension; ".." has none either.
  if (dot == std::string::npos || dot == 0 || name == "..") return {};
  return name.substr(dot + 1);
}

std::string stringByAppendingPathComponent(std::string_view path, std::string_view component) {
  std::string joined;
  joined.reserve(path.size() + component.size() + 1);
  joined.append(path);
  if (!path.empty() && !component.empty()) joined.push_back('/');
  joined.append(component);
  if (slashesFixed(joined)) return joined;
  return fixSlashes(joined);
}

std::string stringByDeletingLastPathComponent(std::string_view path) {
  std::string fixed = fixSlashes(path);
  if (fixed.empty() || fixed == "/") return fixed;
  std::size_t start = startOfLastComponent(fixed);
  if (start == 0) return {};   // one relative component
  if (start == 1) return "/";  // one component below the root
  fixed.resize(start - 1);
  return fixed;
}

std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  if (path.front() == '/') out.emplace_back("/");
  std::size_t pos = 0;
  while (pos < path.size()) {
    while (pos < path.size() && path[pos] == '/') ++pos;
    if (pos == path.size()) break;
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    out.emplace_back(path.substr(pos, end - pos));
    pos = end;
  }
  // Foundation reports a trailing "/" as a last component of its own.
  if (path.size() > 1 && path.back() == '/') out.emplace_back("/");
  return out;
}

std::int32_t intValue(std::string_view s) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  // Accumulate as a magnitude, saturating just past the 32-bit range so that long digit runs
  // cannot overflow the 64-bit accumulator.
  std::int64_t magnitude = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (magnitude <= kMax + 1) magnitude = magnitude * 10 + (s[i] - '0');
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > kMax) return static_cast<std::int32_t>(kMax);
  if (value < kMin) return static_cast<std::int32_t>(kMin);
  return static_cast<std::int32_t>(value);
}

std::int32_t intValue(const std::optional<std::string>& s) { return s ? intValue(*s) : 0; }

bool isProjectPackagePath(std::string_view path) {
  // pathExtension's reading, on views: the listing asks this of every file it lists.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = path == "/" || slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension == "xcode" || extension == "pbproj" || extension == "xcodeproj";
}

}  // namespace platform
