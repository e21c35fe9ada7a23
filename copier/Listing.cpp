// The listing: an indented line per group and file reference in the output log, and the
// needed files, relative to the project folder, in walk order.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ZQBindleAppDelegate.h"
#include "copier/ListingState.h"
#include "model/PBXFileReference.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "paths/ZQPartialPaths.h"

namespace copier {

ListingState& listingState() {
  static ListingState state;
  return state;
}

}  // namespace copier

namespace {

bool isExcludingName(const std::optional<std::string_view>& name) {
  return name && (*name == "Frameworks" || *name == "Products");
}

// The full path of a group or file reference from its path and refType name.
std::string fullPathOf(const platform::PlistRef& pathValue, const std::string& refType,
                       const std::string& enclosingPath, const PBXArchive& archive) {
  const std::string_view partial = platform::stringValue(pathValue).value_or(std::string_view());
  if (refType == "Relative to Enclosing Group") {
    return ZQPartialPaths::stringByCombiningWithPartialPath(enclosingPath, partial);
  }
  if (refType == "Relative to Project") {
    return ZQPartialPaths::stringByCombiningWithPartialPath(archive.projectFolderPath(), partial);
  }
  if (refType == "Relative to Build Product") {
    return ZQPartialPaths::stringByCombiningWithPartialPath(archive.buildProductPath(), partial);
  }
  return std::string(partial);
}

}  // namespace

void ZQBindleAppDelegate::printFilePathsInProject(const std::string& folder) {
  neededFiles.emplace();
  if (!pbxArchive) return;
  const auto* project = dynamic_cast<const PBXProject*>(pbxArchive->rootObject().get());
  if (!project) return;
  // A main group of another class (the placeholder for a missing one) has no children.
  if (const auto* mainGroup = dynamic_cast<const PBXGroup*>(project->mainGroup().get())) {
    recursivelyPrintFilesInGroup(*mainGroup, folder);
  }
}

void ZQBindleAppDelegate::recursivelyPrintFilesInGroup(const PBXGroup& group, const std::string& atPath) {
  if (!pbxArchive) return;
  if (!neededFiles) neededFiles.emplace();
  copier::ListingState& state = copier::listingState();
  if (!state.indentationPrefix) state.indentationPrefix = "\n";
  std::string& prefix = *state.indentationPrefix;

  const std::int32_t count = group.count();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::shared_ptr<ProjectNode> child = group.objectAtIndex(i);
    if (const auto* subgroup = dynamic_cast<const PBXGroup*>(child.get())) {
      const std::string fullPath = fullPathOf(subgroup->path(), subgroup->refType(), atPath, *pbxArchive);
      const std::optional<std::string_view> name = platform::stringValue(subgroup->name());
      appendToLog(prefix);
      if (name) appendToLog(*name);
      const bool excluding = isExcludingName(name);
      prefix.push_back('\t');
      if (excluding) ++state.exclusionDepth;
      recursivelyPrintFilesInGroup(*subgroup, fullPath);
      if (excluding) --state.exclusionDepth;
      prefix.pop_back();
    } else if (const auto* file = dynamic_cast<const PBXFileReference*>(child.get())) {
      std::string fullPath = fullPathOf(file->path(), file->refType(), atPath, *pbxArchive);
      appendToLog(prefix);
      appendToLog(fullPath);
      if (state.exclusionDepth <= 0) {
        neededFiles->push_back(
            ZQPartialPaths::stringBySubtractingBasePath(fullPath, pbxArchive->projectFolderPath()));
      }
    }
  }
}
