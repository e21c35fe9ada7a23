// The listing: an indented line per group and file reference in the output log, and the
// needed files, relative to the project folder, in walk order.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "copier/Copier.h"
#include "copier/LexicalPath.h"
#include "copier/ListingState.h"
#include "model/PBXArchive.h"
#include "model/PBXFileReference.h"
#include "model/PBXFileSystemSynchronizedRootGroup.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "model/RefType.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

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

bool isProjectPackage(const std::string& path) {
  const std::string extension = platform::pathExtension(path);
  return extension == "xcodeproj" || extension == "xcode" || extension == "pbproj";
}

// Where an entry lies: a path, or a path inside a folder that the project does not contain
// (a named source tree such as SDKROOT), written "$(SDKROOT)/...", which is never collected.
struct Place {
  std::string path;
  bool outside = false;
};

// What one listing shares across the projects it walks.
struct Listing {
  const copier::ListingInputs& inputs;
  std::vector<std::string>& needed;
  copier::ListingState& state;
  // Needed files are relative to the main project folder, whichever project names them.
  std::string mainFolder;
  // The project files walked so far, by lexical and by real path.
  std::unordered_set<std::string> walkedProjects;
};

// The project being walked: its archive resolves "Relative to Project" and "Relative to
// Build Product".
struct WalkContext {
  Listing& listing;
  const PBXArchive& archive;
};

Place placeOf(const plist::PlistRef& pathValue, const ReferenceResolution& resolution, const Place& enclosing,
              const PBXArchive& archive) {
  const std::string_view partial = plist::stringValue(pathValue).value_or(std::string_view());
  if (resolution.namedSourceTree) return {"$(" + *resolution.namedSourceTree + ")/" + std::string(partial), true};
  const std::string& refType = resolution.refType;
  if (refType == "Relative to Enclosing Group") {
    return {ZQPartialPaths::stringByCombiningWithPartialPath(enclosing.path, partial), enclosing.outside};
  }
  if (refType == "Relative to Project") {
    return {ZQPartialPaths::stringByCombiningWithPartialPath(archive.projectFolderPath(), partial), false};
  }
  if (refType == "Relative to Build Product") {
    return {ZQPartialPaths::stringByCombiningWithPartialPath(archive.buildProductPath(), partial), false};
  }
  return {std::string(partial), false};
}

// The walk of one group: the public recursivelyPrintFilesInGroup with the walk's state (the
// project being walked, whether the group lies outside it, and the nesting level).
void recursivelyPrintFilesInGroup(WalkContext& context, const PBXGroup& group, const Place& at, int level);

// One line with the entry's full path, and the entry collected unless it lies outside the
// project or below an excluding group.
void listEntry(Listing& listing, const Place& place, bool collect = true) {
  listing.inputs.log.append(*listing.state.indentationPrefix);
  listing.inputs.log.append(place.path);
  if (collect && !place.outside && listing.state.exclusionDepth <= 0) {
    listing.needed.push_back(ZQPartialPaths::stringBySubtractingBasePath(place.path, listing.mainFolder));
  }
}

// True the first time a project file is reached in this listing.
bool markWalked(Listing& listing, const std::string& projectFile) {
  std::vector<std::string> keys{copier::lexicallyNormal(projectFile)};
  if (std::optional<std::string> real = platform::realPath(projectFile)) keys.push_back(*std::move(real));
  bool fresh = true;
  for (const std::string& key : keys) fresh = !listing.walkedProjects.contains(key) && fresh;
  listing.walkedProjects.insert(keys.begin(), keys.end());
  return fresh;
}

// The project's main group, its children resolved against `folder`, then its local Swift
// packages, each one line at the current indentation and collected as a folder.
void walkProject(Listing& listing, const PBXArchive& archive, const PBXProject& project, const std::string& folder,
                 int level) {
  WalkContext context{listing, archive};
  // A main group of another class (the placeholder for a missing one) has no children.
  if (const auto* mainGroup = dynamic_cast<const PBXGroup*>(project.mainGroup().get())) {
    recursivelyPrintFilesInGroup(context, *mainGroup, {folder, false}, level);
  }

  const plist::PlistValue* packages = project.objectData() ? project.objectData()->find("packageReferences") : nullptr;
  if (!packages || !packages->isArray()) return;
  for (std::size_t i = 0; i < packages->size(); ++i) {
    const plist::PlistRef package = archive.objectDataForID(plist::share(project.objectData(), &packages->at(i)));
    if (plist::stringValue(plist::valueForKey(package, "isa")) != "XCLocalSwiftPackageReference") continue;
    const std::optional<std::string_view> relativePath =
        plist::stringValue(plist::valueForKey(package, "relativePath"));
    if (!relativePath) continue;
    const std::string path =
        ZQPartialPaths::stringByCombiningWithPartialPath(archive.projectFolderPath(), *relativePath);
    // A package folder that the group tree names too (dragged into the navigator) is listed
    // again but gathered once: a second copy could only fail on the first one.
    const std::string partial = ZQPartialPaths::stringBySubtractingBasePath(path, listing.mainFolder);
    const std::vector<std::string>& needed = listing.needed;
    const bool collected = std::find(needed.begin(), needed.end(), partial) != needed.end();
    listEntry(listing, {path, false}, !collected);
  }
}

// Reads the project inside the package at `package` and walks it one level deeper, once per
// listing; a project that cannot be read gets one line saying so.
void walkSubProject(Listing& listing, const std::string& package, int level) {
  const std::string projectFile = platform::stringByAppendingPathComponent(package, "project.pbxproj");
  // Sub-projects nest the walk as groups do, so the same bound holds for them.
  if (level >= PBXArchive::kMaxInflationDepth) {
    platform::NSLog("Ooops. Sub-project %@ lies deeper than %@ nested groups; it is not listed.", projectFile,
                    std::to_string(PBXArchive::kMaxInflationDepth));
    return;
  }
  if (!markWalked(listing, projectFile)) return;
  std::string& prefix = *listing.state.indentationPrefix;
  prefix.push_back('\t');
  const std::shared_ptr<PBXArchive> archive =
      listing.inputs.openSubProject ? listing.inputs.openSubProject(projectFile, package) : nullptr;
  const auto* project = archive ? dynamic_cast<const PBXProject*>(archive->rootObject().get()) : nullptr;
  if (project) {
    walkProject(listing, *archive, *project, archive->projectFolderPath(), level + 1);
  } else {
    listing.inputs.log.append(prefix);
    listing.inputs.log.append("Couldn't read sub-project: ");
    listing.inputs.log.append(projectFile);
  }
  prefix.pop_back();
}

// `level` counts the groups open above `group`'s children, sub-projects included: the
// listing's recursion is bounded by it, since shared nodes let groups nest deeper than any
// one inflation reached.
void recursivelyPrintFilesInGroup(WalkContext& context, const PBXGroup& group, const Place& at, int level) {
  Listing& listing = context.listing;
  copier::ListingState& state = listing.state;
  std::string& prefix = *state.indentationPrefix;

  const std::int32_t count = group.count();
  for (std::int32_t i = 0; i < count; ++i) {
    const std::shared_ptr<ProjectNode> child = group.objectAtIndex(i);
    // A version group is one entry, its model bundle, whatever it holds; so it is asked for
    // before any other group.
    if (const auto* version = dynamic_cast<const XCVersionGroup*>(child.get())) {
      listEntry(listing, placeOf(version->path(), referenceResolution(version->storedRefType(), version->sourceTree()),
                                 at, context.archive));
    } else if (const auto* subgroup = dynamic_cast<const PBXGroup*>(child.get())) {
      const Place place =
          placeOf(subgroup->path(), referenceResolution(subgroup->storedRefType(), subgroup->sourceTree()), at,
                  context.archive);
      const std::optional<std::string_view> name = plist::stringValue(subgroup->name());
      listing.inputs.log.append(prefix);
      if (name) listing.inputs.log.append(*name);
      if (level >= PBXArchive::kMaxInflationDepth) {
        platform::NSLog("Ooops. Group %@ lies deeper than %@ nested groups; its contents are not listed.",
                        subgroup->name(), std::to_string(PBXArchive::kMaxInflationDepth));
        continue;
      }
      const bool excluding = isExcludingName(name);
      prefix.push_back('\t');
      if (excluding) ++state.exclusionDepth;
      recursivelyPrintFilesInGroup(context, *subgroup, place, level + 1);
      if (excluding) --state.exclusionDepth;
      prefix.pop_back();
    } else if (const auto* file = dynamic_cast<const PBXFileReference*>(child.get())) {
      const Place place =
          placeOf(file->path(), referenceResolution(file->storedRefType(), file->sourceTree()), at, context.archive);
      listEntry(listing, place);
      // A relative full path (an absolute reference whose path is relative) names no place
      // on disk that the project decides, so it is not read.
      if (!place.outside && place.path.starts_with('/') && isProjectPackage(place.path)) {
        walkSubProject(listing, place.path, level);
      }
    } else if (const auto* synchronized = dynamic_cast<const PBXFileSystemSynchronizedRootGroup*>(child.get())) {
      listEntry(listing, placeOf(synchronized->path(), referenceResolution(nullptr, synchronized->sourceTree()), at,
                                 context.archive));
    }
  }
}

}  // namespace

namespace {

// A listing of `archive`, with the indentation prefix created at its first use and the main
// project counted as walked.
Listing startListing(const copier::ListingInputs& inputs, std::vector<std::string>& needed) {
  copier::ListingState& state = copier::listingState();
  if (!state.indentationPrefix) state.indentationPrefix = "\n";
  Listing listing{inputs, needed, state, inputs.archive.projectFolderPath(), {}};
  markWalked(listing, platform::stringByAppendingPathComponent(inputs.archive.projectPath(), "project.pbxproj"));
  return listing;
}

}  // namespace

namespace copier {

std::vector<std::string> printFilePathsInProject(const ListingInputs& inputs, const std::string& folder) {
  std::vector<std::string> needed;
  const auto* project = dynamic_cast<const PBXProject*>(inputs.archive.rootObject().get());
  if (!project) return needed;
  Listing listing = startListing(inputs, needed);
  walkProject(listing, inputs.archive, *project, folder, 0);
  return needed;
}

void recursivelyPrintFilesInGroup(const ListingInputs& inputs, const PBXGroup& group, const std::string& atPath,
                                  std::vector<std::string>& neededFiles) {
  Listing listing = startListing(inputs, neededFiles);
  WalkContext context{listing, inputs.archive};
  recursivelyPrintFilesInGroup(context, group, {atPath, false}, 0);
}

}  // namespace copier
