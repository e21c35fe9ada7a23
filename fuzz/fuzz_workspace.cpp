// Feeds arbitrary bytes to the workspace reader, as a workspace inside a project package so
// every location kind resolves; checks the document it returns holds together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/Workspace.h"

namespace {

// Absolute and normal: no empty, "." or ".." component, no trailing "/".
bool isNormalAbsolute(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  if (path.back() == '/') return false;
  const std::string slashed = path + "/";
  return slashed.find("//") == std::string::npos && slashed.find("/./") == std::string::npos &&
         slashed.find("/../") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const formats::WorkspaceDocument document = formats::readWorkspace("/w/App.xcodeproj/project.xcworkspace", text);
  if (document.problem) {
    if (!document.fileRefs.empty() || !document.groups.empty()) __builtin_trap();
    if (document.problem->reason.empty()) __builtin_trap();
    return 0;
  }
  for (std::size_t i = 0; i < document.groups.size(); ++i) {
    const auto& group = document.groups[i];
    if (group.parent && *group.parent >= i) __builtin_trap();
  }
  for (const auto& ref : document.fileRefs) {
    const auto& location = ref.location;
    // A location names a path or says why not, never both.
    if (location.path.has_value() == location.notCollected.has_value()) __builtin_trap();
    if (location.path && !isNormalAbsolute(*location.path)) __builtin_trap();
    // The enclosing groups run outermost first, each the parent of the next.
    for (std::size_t i = 0; i < ref.groups.size(); ++i) {
      if (ref.groups[i] >= document.groups.size()) __builtin_trap();
      const auto parent = document.groups[ref.groups[i]].parent;
      if (i == 0 ? parent.has_value() : parent != ref.groups[i - 1]) __builtin_trap();
    }
  }
  return 0;
}
