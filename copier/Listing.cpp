// The listing: an indented line per group and file reference in the output log, and every
// listed entry, collected or not, with its path relative to the main project folder, its
// full path and where it came from, in walk order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "copier/Copier.h"
#include "copier/Gather.h"
#include "copier/LexicalPath.h"
#include "copier/Reasons.h"
#include "formats/FileText.h"
#include "formats/PackageManifest.h"
#include "formats/Xcconfig.h"
#include "formats/XcconfigSettings.h"
#include "model/NodeRegistry.h"
#include "model/PBXArchive.h"
#include "model/PBXDummyObject.h"
#include "model/PBXFileReference.h"
#include "model/PBXFileSystemSynchronizedRootGroup.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "model/RefType.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"
#include "platform/Units.h"

namespace {

using copier::EntryOrigin;
using copier::NeededEntry;

bool isExcludingName(const std::optional<std::string_view>& name) {
  return name && (*name == "Frameworks" || *name == "Products");
}

std::string depthBoundText() {
  return " (nested deeper than " + std::to_string(PBXArchive::kMaxInflationDepth) + " groups)";
}

// A full path as the listing shows it: lexically normal, keeping a final "/" (the folder of a
// group without a path) and an empty path as they are, so that paths that are normal already
// are shown, and collected, exactly as written.
std::string shownPath(const std::string& path) {
  if (copier::hasNoDotOrEmptyParts(path)) return path;
  std::string normal = copier::lexicallyNormal(path);
  if (path.back() == '/' && normal.back() != '/') normal.push_back('/');
  return normal;
}

// The folder of the machine's own that holds `path` ("/usr", "/Applications/Xcode.app"), or
// nothing. What lies below one is listed but never gathered.
std::optional<std::string_view> systemFolderOf(std::string_view path) {
  for (const std::string_view folder : {"/System", "/Library", "/usr", "/Developer", "/etc", "/dev", "/proc", "/sys"}) {
    if (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/')) return folder;
  }
  constexpr std::string_view kApplications = "/Applications/";
  if (!path.starts_with(kApplications)) return std::nullopt;
  const std::size_t end = path.find('/', kApplications.size());
  const std::string_view bundle = path.substr(kApplications.size(), end - kApplications.size());
  if (!bundle.starts_with("Xcode") || !bundle.ends_with(".app")) return std::nullopt;
  return path.substr(0, end);
}

bool liesIn(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

// Whether `source` lies in the system. A project kept in such a folder (/usr/local/src/App)
// is the user's own, so the system folder that holds the main project folder does not count.
bool isInTheSystem(std::string_view source, std::string_view mainFolder) {
  const std::optional<std::string_view> folder = systemFolderOf(source);
  return folder && !liesIn(mainFolder, *folder);
}

// The number of folder levels of an absolute, normal folder: "/p/App" has 2, "/" has 0.
std::int32_t folderLevels(std::string_view folder) {
  std::int32_t levels = 0;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] != '/' && (i == 0 || folder[i - 1] == '/')) ++levels;
  }
  return levels;
}

// Where an entry lies: a path, or a place that the project does not decide, which is listed
// and never collected, for `unreachable`: a named source tree such as SDKROOT, written
// "$(SDKROOT)/...", or a build setting with a variable left in it.
struct Place {
  std::string path;
  std::string unreachable;  // empty: a path the project decides
};

// What one listing shares across the projects it walks.
struct Listing {
  Listing(const copier::ListingInputs& listingInputs, copier::ListingResult& listingResult, std::string folder)
      : inputs(listingInputs), result(listingResult), mainFolder(std::move(folder)) {}

  const copier::ListingInputs& inputs;
  copier::ListingResult& result;
  // Tells the observer of the entry just listed.
  void told() const {
    if (inputs.observer) inputs.observer->entryListed(result.entries.size() - 1, result.entries.back());
  }
  // The walk's position: a line feed and one tab per open group level below the main group,
  // and how many groups named "Frameworks" or "Products" enclose it. Every walk undoes its
  // own changes.
  struct {
    std::string indentationPrefix = "\n";
    std::int32_t exclusionDepth = 0;
  } state;
  // Partial paths are relative to the main project folder, whichever project names them.
  std::string mainFolder;
  std::int32_t mainLevels = 0;
  // The project files walked so far, by lexical and by real path.
  std::unordered_set<std::string> walkedProjects;
  // A workspace's projects may name one file each: it is gathered once.
  bool collectOnce = false;
  // The local package folders whose manifests were read, by lexical path.
  std::unordered_set<std::string> walkedPackages;
  // The full paths collected so far, as (hash, entry) pairs in hash order: a local package or
  // a build setting that names one of them again is listed but not collected twice. Brought
  // up to date only when such an entry asks, since most projects have few.
  std::vector<std::pair<std::size_t, std::size_t>> collectedIndex;
  std::size_t indexedEntries = 0;
  std::size_t sortedIndex = 0;
  // The file references met in the group trees, by their object data, each with the entry it
  // was listed as: a base configuration file among them is in the tree already, at the place
  // its groups gave it.
  std::vector<std::pair<const plist::PlistValue*, std::size_t>> treeReferences;
  std::optional<std::unordered_map<const plist::PlistValue*, std::size_t>> treeReferenceIndex;

  bool wasCollected(const std::string& source) {
    const std::vector<NeededEntry>& entries = result.entries;
    // The entries since the last question are hashed into an unsorted tail, which is merged
    // into the sorted part only once it has grown, so that each question costs little.
    for (; indexedEntries < entries.size(); ++indexedEntries) {
      const NeededEntry& entry = entries[indexedEntries];
      if (entry.collect) collectedIndex.emplace_back(std::hash<std::string>{}(entry.source), indexedEntries);
    }
    const auto sortedEnd = collectedIndex.begin() + static_cast<std::ptrdiff_t>(sortedIndex);
    if (collectedIndex.size() - sortedIndex > 256) {
      std::sort(sortedEnd, collectedIndex.end());
      std::inplace_merge(collectedIndex.begin(), sortedEnd, collectedIndex.end());
      sortedIndex = collectedIndex.size();
    }
    const std::size_t hash = std::hash<std::string>{}(source);
    const auto matches = [&](const std::pair<std::size_t, std::size_t>& item) {
      return item.first == hash && entries[item.second].source == source;
    };
    const auto sorted = collectedIndex.begin() + static_cast<std::ptrdiff_t>(sortedIndex);
    for (auto it = std::lower_bound(collectedIndex.begin(), sorted, std::pair<std::size_t, std::size_t>(hash, 0));
         it != sorted && it->first == hash; ++it) {
      if (matches(*it)) return true;
    }
    return std::any_of(sorted, collectedIndex.end(), matches);
  }
  // The entry a file reference of the group trees was listed as; nullptr for another one.
  const copier::NeededEntry* treeEntry(const plist::PlistValue* reference) {
    if (!treeReferenceIndex) treeReferenceIndex.emplace();
    for (const auto& [met, entry] : treeReferences) treeReferenceIndex->emplace(met, entry);
    treeReferences.clear();
    const auto it = treeReferenceIndex->find(reference);
    return it == treeReferenceIndex->end() ? nullptr : &result.entries[it->second];
  }
  // Why entries are not collected while the exclusion depth is above 0: the outermost
  // excluding group's name.
  std::string exclusionReason;
  // Groups and references walked so far, against kMaxListedItems; once past it the walk
  // stops, with one "Couldn't List" line.
  std::size_t walkedItems = 0;
  bool stopped = false;
};

// The project being walked: its archive and folders resolve "Relative to Project" and
// "Relative to Build Product", and its entries carry its origin.
struct WalkContext {
  Listing& listing;
  const PBXArchive& archive;
  std::string projectFolder;
  std::string buildFolder;
  EntryOrigin origin = EntryOrigin::GroupTree;
  std::string originDetail;  // a sub-project's project file
  // The object data of the groups open above the current position, outermost first.
  std::vector<const plist::PlistValue*> openGroups;
};

WalkContext contextFor(Listing& listing, const PBXArchive& archive, std::string projectFolder, EntryOrigin origin,
                       std::string originDetail) {
  std::string buildFolder = platform::stringByAppendingPathComponent(projectFolder, "build");
  return {listing, archive, std::move(projectFolder), std::move(buildFolder), origin, std::move(originDetail), {}};
}

Place placeOf(const plist::PlistRef& pathValue, const ReferenceResolution& resolution, const Place& enclosing,
              const WalkContext& context) {
  const std::string_view partial = plist::stringValue(pathValue).value_or(std::string_view());
  if (resolution.namedSourceTree) {
    const std::string tree = "$(" + *resolution.namedSourceTree + ")";
    return {tree + "/" + std::string(partial), "in the source tree " + tree};
  }
  const std::string_view refType = resolution.refType;
  if (refType == "Relative to Enclosing Group") {
    return {ZQPartialPaths::stringByCombiningWithPartialPath(enclosing.path, partial), enclosing.unreachable};
  }
  if (refType == "Relative to Project") {
    return {ZQPartialPaths::stringByCombiningWithPartialPath(context.projectFolder, partial), {}};
  }
  if (refType == "Relative to Build Product") {
    return {ZQPartialPaths::stringByCombiningWithPartialPath(context.buildFolder, partial), {}};
  }
  return {std::string(partial), {}};
}

bool hasControlCharacter(std::string_view text) {
  // Eight bytes a step: a byte below 0x20 or equal to 0x7f sets its high bit in `found`
  // (bytes from 0x80 on never do), as the listing asks this of every line.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t del = w ^ (kOnes * 0x7f);
    const std::uint64_t found = ((w - kOnes * 0x20) & ~w & kHigh) | ((del - kOnes) & ~del & kHigh);
    if (found) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7f) return true;
  }
  return false;
}

// The prefix and a name or path, its control characters escaped so that no name can forge
// a line.
void appendLine(Listing& listing, std::string_view text) {
  listing.inputs.log.append(listing.state.indentationPrefix);
  if (hasControlCharacter(text)) {
    listing.inputs.log.append(copier::escapedForLog(text));
  } else {
    listing.inputs.log.append(text);
  }
}

// A "Couldn't" line of the listing itself, one more failure of the run.
void appendCouldntLine(Listing& listing, std::string_view text) {
  appendLine(listing, text);
  ++listing.result.failures;
}

// The entry at `place`, shown as `shown`: its path relative to the main project folder and
// its full path.
NeededEntry entryAt(const Listing& listing, const Place& place, std::string shown, EntryOrigin origin,
                    std::string originDetail) {
  NeededEntry entry;
  entry.origin = origin;
  entry.originDetail = std::move(originDetail);
  if (!place.unreachable.empty()) {
    entry.partialPath = shown;
    entry.source = std::move(shown);
    entry.collect = false;
    entry.excludedReason = place.unreachable;
    return entry;
  }
  entry.partialPath = ZQPartialPaths::stringBySubtractingBasePath(shown, listing.mainFolder);
  if (!shown.starts_with('/')) {
    // A relative full path (an absolute reference whose path is relative) is copied from the
    // main project folder, as its partial path says.
    entry.source = copier::lexicallyNormal(ZQPartialPaths::stringByCombiningWithPartialPath(listing.mainFolder, shown));
  } else {
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    entry.source = std::move(shown);
  }
  return entry;
}

// One line with the entry's full path, and the entry, collected unless something keeps it
// out. `mayDuplicate`: a local package or a build setting, which is not collected again when
// the listing collected its path before.
NeededEntry& listEntry(WalkContext& context, const Place& place, EntryOrigin origin, std::string originDetail,
                       bool mayDuplicate = false) {
  Listing& listing = context.listing;
  std::string shown = shownPath(place.path);
  appendLine(listing, shown);

  NeededEntry entry = entryAt(listing, place, std::move(shown), origin, std::move(originDetail));
  if (!entry.collect) {
    // Where the project does not decide the place.
  } else if (listing.state.exclusionDepth > 0) {
    entry.collect = false;
    entry.excludedReason = listing.exclusionReason;
  } else if ((mayDuplicate || listing.collectOnce) && listing.wasCollected(entry.source)) {
    entry.collect = false;
    entry.excludedReason = "collected already";
  } else if (isInTheSystem(entry.source, listing.mainFolder)) {
    entry.collect = false;
    entry.excludedReason = "in the system";
  } else if (ZQPartialPaths::upwardsDepth(entry.partialPath) > listing.mainLevels) {
    // Its destination would climb above the root and drag every other upward entry along.
    entry.collect = false;
    entry.unplaceable = true;
    entry.excludedReason = copier::reason::kTooManyUpwardSteps;
  } else if (entry.source.find('\0') != std::string::npos) {
    // The system would read the name only up to the NUL, and copy another file.
    entry.collect = false;
    entry.unplaceable = true;
    entry.excludedReason = copier::reason::kNulInName;
  }
  listing.result.entries.push_back(std::move(entry));
  listing.told();
  return listing.result.entries.back();
}

NeededEntry& listTreeEntry(WalkContext& context, const Place& place) {
  return listEntry(context, place, context.origin, context.originDetail);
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

// The walk of one group: the public recursivelyPrintFilesInGroup with the walk's state (the
// project being walked, where the group lies, and the nesting level).
void recursivelyPrintFilesInGroup(WalkContext& context, const PBXGroup& group, const Place& at, int level);
void listBuildSettingFiles(WalkContext& context, const PBXProject& project);

// The local packages that the package in `packageFolder` names by path in its Package.swift,
// each listed one level deeper and followed in turn, once per listing. The manifest is read,
// never run; one that cannot be read names nothing.
void listPackageDependencies(WalkContext& context, const std::string& packageFolder) {
  Listing& listing = context.listing;
  if (!listing.walkedPackages.insert(packageFolder).second) return;
  const std::string manifest = platform::stringByAppendingPathComponent(packageFolder, "Package.swift");
  const formats::FileText text = formats::readFileText(manifest, formats::kPackageManifestMaxBytes);
  if (!text.text) return;
  const std::vector<std::string> paths =
      formats::resolvedDependencyPaths(formats::readPackagePathDependencies(manifest, *text.text), packageFolder);
  std::string& prefix = listing.state.indentationPrefix;
  prefix.push_back('\t');
  for (const std::string& path : paths) {
    if (listing.walkedPackages.contains(path)) continue;
    if (!platform::fileExistsAtPath(path)) {
      appendCouldntLine(listing, "Couldn't find local package: " + copier::escapedForLog(path) + " (named by " +
                                     copier::escapedForLog(manifest) + ")");
      continue;
    }
    listEntry(context, {path, {}}, EntryOrigin::LocalPackage, manifest, true);
    listPackageDependencies(context, path);
  }
  prefix.pop_back();
}

// The project's main group, its children resolved against `folder`, then its local Swift
// packages, each one line at the current indentation and collected as a folder, then the
// files that its build settings name.
void walkProject(WalkContext& context, const PBXProject& project, const std::string& folder, int level) {
  // A main group of another class (the placeholder for a missing one) has no children.
  if (const auto* mainGroup = dynamic_cast<const PBXGroup*>(project.mainGroup().get())) {
    recursivelyPrintFilesInGroup(context, *mainGroup, {folder, {}}, level);
  }

  const plist::PlistValue* packages = project.objectData() ? project.objectData()->find("packageReferences") : nullptr;
  if (packages && packages->isArray()) {
    for (std::size_t i = 0; i < packages->size(); ++i) {
      const plist::PlistRef package =
          context.archive.objectDataForID(plist::share(project.objectData(), &packages->at(i)));
      if (plist::stringValue(plist::valueForKey(package, "isa")) != "XCLocalSwiftPackageReference") continue;
      const std::optional<std::string_view> relativePath =
          plist::stringValue(plist::valueForKey(package, "relativePath"));
      if (!relativePath) continue;
      // A package folder that the group tree names too (dragged into the navigator) is
      // listed again but gathered once: a second copy could only fail on the first one.
      const NeededEntry& entry = listEntry(
          context, {ZQPartialPaths::stringByCombiningWithPartialPath(context.projectFolder, *relativePath), {}},
          EntryOrigin::LocalPackage, {}, true);
      if (entry.source.starts_with('/')) {
        const std::string packageFolder = entry.source;  // the entries may move while it is walked
        listPackageDependencies(context, packageFolder);
      }
    }
  }
  listBuildSettingFiles(context, project);
}

// Reads the project inside the package at `package` and walks it one level deeper, once per
// listing; a project that cannot be read gets one line saying so.
void walkSubProject(WalkContext& context, const std::string& package, int level) {
  Listing& listing = context.listing;
  const std::string projectFile = platform::stringByAppendingPathComponent(package, "project.pbxproj");
  std::string& prefix = listing.state.indentationPrefix;
  // Sub-projects nest the walk as groups do, so the same bound holds for them.
  if (level >= PBXArchive::kMaxInflationDepth) {
    platform::NSLog("Ooops. Sub-project %@ lies deeper than %@ nested groups; it is not listed.", projectFile,
                    std::to_string(PBXArchive::kMaxInflationDepth));
    prefix.push_back('\t');
    appendCouldntLine(listing, "Couldn't List: " + copier::escapedForLog(projectFile) + depthBoundText());
    prefix.pop_back();
    return;
  }
  if (!markWalked(listing, projectFile)) return;
  prefix.push_back('\t');
  const std::shared_ptr<PBXArchive> archive =
      listing.inputs.openSubProject ? listing.inputs.openSubProject(projectFile, package) : nullptr;
  const auto* project = archive ? dynamic_cast<const PBXProject*>(archive->rootObject().get()) : nullptr;
  if (project) {
    std::string folder = copier::lexicallyNormal(archive->projectFolderPath());
    listing.result.projectFolders.push_back(folder);
    WalkContext inner = contextFor(listing, *archive, folder, EntryOrigin::SubProject, projectFile);
    walkProject(inner, *project, folder, level + 1);
  } else {
    appendCouldntLine(listing, "Couldn't read sub-project: " + copier::escapedForLog(projectFile));
  }
  prefix.pop_back();
}

// What the archive put in place of a group or file reference that lay too deep to inflate:
// the placeholder holds the object data of a class that the listing walks. A placeholder for
// a reference back to an enclosing group (a loop) is nothing that was cut off.
bool isCutOffEntry(const WalkContext& context, const ProjectNode& child) {
  if (!dynamic_cast<const PBXDummyObject*>(&child) || !child.objectData()) return false;
  for (const plist::PlistValue* open : context.openGroups) {
    if (open == child.objectData().get()) return false;
  }
  std::optional<std::string_view> isa = plist::stringValue(child.objectData()->find("isa"));
  NodeRegistry::Factory factory = isa ? NodeRegistry::classNamed(*isa) : nullptr;
  if (!factory) {
    isa = plist::stringValue(child.objectData()->find("fallbackIsa"));
    factory = isa ? NodeRegistry::classNamed(*isa) : nullptr;
  }
  if (!factory) return false;
  const std::shared_ptr<ProjectNode> kind = factory(nullptr);
  if (dynamic_cast<const PBXGroup*>(kind.get()) && !dynamic_cast<const XCVersionGroup*>(kind.get())) {
    // A group that holds nothing leaves nothing out.
    const plist::PlistValue* children = child.objectData()->find("children");
    return children && children->size() > 0;
  }
  return dynamic_cast<const PBXFileReference*>(kind.get()) ||
         dynamic_cast<const PBXFileSystemSynchronizedRootGroup*>(kind.get()) ||
         dynamic_cast<const XCVersionGroup*>(kind.get());
}

// An entry that the depth bound keeps the listing from reaching: one "Couldn't List" line
// naming it, and the entry, listed and not collected.
void listCutOff(WalkContext& context, const std::optional<std::string_view>& name, const Place& place) {
  const std::string shown = shownPath(place.path);
  appendCouldntLine(context.listing,
                    "Couldn't List: " + copier::escapedForLog(name ? std::string(*name) : shown) + depthBoundText());
  NeededEntry entry = entryAt(context.listing, place, shown, context.origin, context.originDetail);
  entry.collect = false;
  entry.excludedReason = "nested deeper than " + std::to_string(PBXArchive::kMaxInflationDepth) + " groups";
  context.listing.result.entries.push_back(std::move(entry));
  context.listing.told();
}

// `level` counts the groups open above `group`'s children, sub-projects included: the
// listing's recursion is bounded by it, since shared nodes let groups nest deeper than any
// one inflation reached.
// True while the listing may walk one more group or reference. Groups that name one another
// more than once (forty levels, each naming the next twice) would otherwise list 2^40 paths.
bool withinListingBound(WalkContext& context) {
  Listing& listing = context.listing;
  if (listing.stopped) return false;
  if (++listing.walkedItems <= listing.inputs.maxListedItems) return true;
  listing.stopped = true;
  const std::string projectFile = context.originDetail.empty() ? platform::stringByAppendingPathComponent(
                                                                     context.archive.projectPath(), "project.pbxproj")
                                                               : context.originDetail;
  appendCouldntLine(listing, "Couldn't List: " + copier::escapedForLog(projectFile) + " (more than " +
                                 platform::formattedCount(listing.inputs.maxListedItems) +
                                 " groups and files; the listing stops here)");
  return false;
}

void recursivelyPrintFilesInGroup(WalkContext& context, const PBXGroup& group, const Place& at, int level) {
  Listing& listing = context.listing;
  auto& state = listing.state;
  std::string& prefix = state.indentationPrefix;
  context.openGroups.push_back(group.objectData().get());

  const std::int32_t count = group.count();
  for (std::int32_t i = 0; i < count && withinListingBound(context); ++i) {
    const std::shared_ptr<ProjectNode> child = group.objectAtIndex(i);
    // A version group is one entry, its model bundle, whatever it holds; so it is asked for
    // before any other group.
    if (const auto* version = dynamic_cast<const XCVersionGroup*>(child.get())) {
      listTreeEntry(
          context,
          placeOf(version->path(), referenceResolution(version->storedRefType(), version->sourceTree()), at, context));
    } else if (const auto* subgroup = dynamic_cast<const PBXGroup*>(child.get())) {
      const Place place = placeOf(subgroup->path(),
                                  referenceResolution(subgroup->storedRefType(), subgroup->sourceTree()), at, context);
      const std::optional<std::string_view> name = plist::stringValue(subgroup->name());
      // Files written by Xcode 2 and later store no "refType"; there a group without a name
      // shows its path, as Xcode shows it. Older files keep the bare line.
      const std::optional<std::string_view> shownName =
          name ? name : (subgroup->storedRefType() ? std::nullopt : plist::stringValue(subgroup->path()));
      listing.inputs.log.append(prefix);
      if (shownName) listing.inputs.log.append(copier::escapedForLog(*shownName));
      if (level >= PBXArchive::kMaxInflationDepth) {
        platform::NSLog("Ooops. Group %@ lies deeper than %@ nested groups; its contents are not listed.",
                        subgroup->name(), std::to_string(PBXArchive::kMaxInflationDepth));
        if (subgroup->count() > 0) {
          prefix.push_back('\t');
          listCutOff(context, name, place);
          prefix.pop_back();
        }
        continue;
      }
      const bool excluding = isExcludingName(name);
      prefix.push_back('\t');
      if (excluding) {
        if (state.exclusionDepth <= 0) listing.exclusionReason = "below a \"" + std::string(*name) + "\" group";
        ++state.exclusionDepth;
      }
      recursivelyPrintFilesInGroup(context, *subgroup, place, level + 1);
      if (excluding) --state.exclusionDepth;
      prefix.pop_back();
    } else if (const auto* file = dynamic_cast<const PBXFileReference*>(child.get())) {
      const Place place =
          placeOf(file->path(), referenceResolution(file->storedRefType(), file->sourceTree()), at, context);
      const NeededEntry& entry = listTreeEntry(context, place);
      listing.treeReferences.emplace_back(file->objectData().get(),
                                          static_cast<std::size_t>(&entry - listing.result.entries.data()));
      // A relative full path (an absolute reference whose path is relative) names no place
      // on disk that the project decides, so it is not read.
      if (place.unreachable.empty() && place.path.starts_with('/') && platform::isProjectPackagePath(entry.source)) {
        const std::string package = entry.source;  // the entries may move while it is walked
        walkSubProject(context, package, level);
      }
    } else if (const auto* synchronized = dynamic_cast<const PBXFileSystemSynchronizedRootGroup*>(child.get())) {
      listTreeEntry(context, placeOf(synchronized->path(), referenceResolution(nullptr, synchronized->sourceTree()), at,
                                     context));
    } else if (child && isCutOffEntry(context, *child)) {
      const plist::PlistRef& data = child->objectData();
      const Place place =
          placeOf(plist::valueForKey(data, "path"),
                  referenceResolution(plist::valueForKey(data, "refType"), plist::valueForKey(data, "sourceTree")), at,
                  context);
      listCutOff(context, plist::stringValue(plist::valueForKey(data, "name")), place);
    }
  }
  context.openGroups.pop_back();
}

}  // namespace

// Files named by build settings.
namespace {

// The settings whose value names a file that the project needs.
constexpr std::string_view kFileSettings[] = {
    "INFOPLIST_FILE", "CODE_SIGN_ENTITLEMENTS", "GCC_PREFIX_HEADER", "SWIFT_OBJC_BRIDGING_HEADER",
    "MODULEMAP_FILE", "EXPORTED_SYMBOLS_FILE",  "ORDER_FILE"};

// The variables a setting's value may use, for one target (or for the project's own
// configurations, where no target is known).
struct SettingScope {
  std::optional<std::string> targetName;
  std::optional<std::string> productName;
};

// A value with its variables expanded; `unexpanded` is the first variable that could not be,
// as written ("$(SDKROOT)").
struct Expanded {
  std::string text;
  std::string unexpanded;
};

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Expands "$(NAME)", "${NAME}" and "$NAME" through `lookup`; what it does not know (and
// anything like "$(NAME:modifier)") stays as written.
template <typename Lookup>
Expanded expandVariables(std::string_view value, const Lookup& lookup) {
  Expanded out;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '$' || i + 1 == value.size()) {
      out.text.push_back(value[i++]);
      continue;
    }
    std::size_t nameStart = i + 1;
    std::size_t nameEnd;
    std::size_t next;
    if (value[i + 1] == '(' || value[i + 1] == '{') {
      const char close = value[i + 1] == '(' ? ')' : '}';
      nameStart = i + 2;
      nameEnd = value.find(close, nameStart);
      if (nameEnd == std::string_view::npos) {
        // Never closed: the rest is no variable that can be expanded.
        out.text += value.substr(i);
        if (out.unexpanded.empty()) out.unexpanded = value.substr(i);
        break;
      }
      next = nameEnd + 1;
    } else {
      nameEnd = nameStart;
      while (nameEnd < value.size() && isNameCharacter(value[nameEnd])) ++nameEnd;
      next = nameEnd;
    }
    const std::string_view written = value.substr(i, next - i);
    if (nameEnd == nameStart && next == nameEnd) {
      out.text.push_back(value[i++]);  // a "$" that starts no variable
      continue;
    }
    if (std::optional<std::string> expansion = lookup(value.substr(nameStart, nameEnd - nameStart))) {
      out.text += *expansion;
    } else {
      out.text += written;
      if (out.unexpanded.empty()) out.unexpanded = written;
    }
    i = next;
  }
  return out;
}

// A setting's value without the white space and the quotes that some files keep around it.
std::string_view trimmedValue(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// The files that one project's build settings name, listed under one heading after its
// group tree and packages, each once.
class BuildSettingFiles {
 public:
  explicit BuildSettingFiles(WalkContext& context) : context_(context) {}
  ~BuildSettingFiles() {
    if (opened_) context_.listing.state.indentationPrefix.pop_back();
  }
  BuildSettingFiles(const BuildSettingFiles&) = delete;
  BuildSettingFiles& operator=(const BuildSettingFiles&) = delete;

  // The configurations of an XCConfigurationList, by its ID.
  void readConfigurationList(const plist::PlistRef& listID, const SettingScope& scope) {
    const plist::PlistRef list = context_.archive.objectDataForID(listID);
    const plist::PlistRef configurations = plist::valueForKey(list, "buildConfigurations");
    if (!configurations || !configurations->isArray()) return;
    for (std::size_t i = 0; i < configurations->size(); ++i) {
      const plist::PlistRef configuration =
          context_.archive.objectDataForID(plist::share(configurations, &configurations->at(i)));
      const plist::PlistRef settings = plist::valueForKey(configuration, "buildSettings");
      readSettings(settings, scope);
      readBaseConfiguration(plist::valueForKey(configuration, "baseConfigurationReference"), settings, scope);
      readAnchoredBaseConfiguration(configuration, settings, scope);
    }
  }

  void readSettings(const plist::PlistRef& settings, const SettingScope& scope) {
    if (!settings || !settings->isDictionary()) return;
    // PRODUCT_NAME is itself a setting, usually "$(TARGET_NAME)".
    std::optional<std::string> productName = scope.productName ? scope.productName : scope.targetName;
    if (const std::optional<std::string_view> own = plist::stringValue(settings->find("PRODUCT_NAME"))) {
      Expanded expanded = expandVariables(trimmedValue(*own), [&](std::string_view name) -> std::optional<std::string> {
        if (name == "TARGET_NAME") return scope.targetName;
        return std::nullopt;
      });
      productName = expanded.unexpanded.empty() ? std::optional<std::string>(std::move(expanded.text)) : std::nullopt;
    }
    for (const std::string_view key : kFileSettings) {
      const std::optional<std::string_view> value = plist::stringValue(settings->find(key));
      if (!value || trimmedValue(*value).empty()) continue;
      const Expanded expanded =
          expandVariables(trimmedValue(*value), [&](std::string_view name) -> std::optional<std::string> {
            if (name == "SRCROOT" || name == "PROJECT_DIR" || name == "SOURCE_ROOT") return context_.projectFolder;
            if (name == "TARGET_NAME") return scope.targetName;
            if (name == "PRODUCT_NAME") return productName;
            return std::nullopt;
          });
      // A relative value is relative to the project folder; one that begins with a variable
      // left unexpanded is shown as it is.
      const bool rooted = expanded.text.starts_with('/') || expanded.text.starts_with('$');
      Place place{rooted ? expanded.text
                         : ZQPartialPaths::stringByCombiningWithPartialPath(context_.projectFolder, expanded.text),
                  {}};
      if (!expanded.unexpanded.empty()) place.unreachable = "unexpanded build setting variable " + expanded.unexpanded;
      list(place, std::string(key));
    }
  }

 private:
  // A base configuration file that the group tree does not hold is resolved against the
  // project folder, where the main group's children begin; in the tree or not, the chain it
  // starts is followed.
  void readBaseConfiguration(const plist::PlistRef& referenceID, const plist::PlistRef& settings,
                             const SettingScope& scope) {
    const plist::PlistRef reference = context_.archive.objectDataForID(referenceID);
    if (!reference || !reference->isDictionary()) return;
    // One in the tree lies where its groups put it (a group's path and all), as it was listed.
    if (const NeededEntry* listed = context_.listing.treeEntry(reference.get())) {
      if (listed->source.starts_with('/')) readChainSettings(chainAt(listed->source), settings, scope);
      return;
    }
    const Place place = placeOf(
        plist::valueForKey(reference, "path"),
        referenceResolution(plist::valueForKey(reference, "refType"), plist::valueForKey(reference, "sourceTree")),
        {context_.projectFolder, {}}, context_);
    list(place, "baseConfigurationReference");
    if (place.unreachable.empty() && place.path.starts_with('/')) {
      readChainSettings(chainAt(copier::lexicallyNormal(place.path)), settings, scope);
    }
  }

  // Xcode 16 names a base configuration file inside a synchronized folder by the folder and a
  // path below it. The folder is gathered whole already, so only the chain is followed.
  void readAnchoredBaseConfiguration(const plist::PlistRef& configuration, const plist::PlistRef& settings,
                                     const SettingScope& scope) {
    const plist::PlistRef anchor =
        context_.archive.objectDataForID(plist::valueForKey(configuration, "baseConfigurationReferenceAnchor"));
    const std::optional<std::string_view> relative =
        plist::stringValue(plist::valueForKey(configuration, "baseConfigurationReferenceRelativePath"));
    if (!anchor || !anchor->isDictionary() || !relative) return;
    const Place folder = placeOf(plist::valueForKey(anchor, "path"),
                                 referenceResolution(nullptr, plist::valueForKey(anchor, "sourceTree")),
                                 {context_.projectFolder, {}}, context_);
    if (!folder.unreachable.empty() || !folder.path.starts_with('/')) return;
    readChainSettings(
        chainAt(copier::lexicallyNormal(ZQPartialPaths::stringByCombiningWithPartialPath(folder.path, *relative))),
        settings, scope);
  }

  // The chain that starts at `baseFile`, read once per project: the first time, the files it
  // includes are listed and its include problems reported. A base file that cannot be read
  // is the copy's to report.
  const formats::XcconfigChain& chainAt(const std::string& baseFile) {
    const auto [it, fresh] = chains_.try_emplace(baseFile);
    if (!fresh) return it->second;
    it->second = formats::readXcconfigChain(baseFile, &formats::readFileText);
    const formats::XcconfigChain& chain = it->second;
    for (std::size_t i = 1; i < chain.files.size(); ++i) list({chain.files[i], {}}, "#include");
    for (const formats::Problem& problem : chain.problems) {
      if (problem.named.empty()) continue;
      open();
      const bool notFollowed =
          problem.kind == formats::ProblemKind::includeCycle || problem.kind == formats::ProblemKind::tooManyFiles;
      appendCouldntLine(context_.listing,
                        std::string(notFollowed ? "Couldn't follow #include: " : "Couldn't read #include: ") +
                            copier::escapedForLog(problem.named) + " (" + problem.reason + "; included by " +
                            copier::escapedForLog(problem.path) + ", line " + std::to_string(problem.line) + ")");
    }
    return chain;
  }

  // The files that the chain's settings, under the configuration's own, name: every
  // condition variant of each file setting, with $(inherited) and variables expanded.
  void readChainSettings(const formats::XcconfigChain& chain, const plist::PlistRef& settings,
                         const SettingScope& scope) {
    if (chain.settings.empty()) return;
    formats::KeyValues own;
    if (settings && settings->isDictionary()) {
      for (std::size_t i = 0; i < settings->size(); ++i) {
        if (const std::optional<std::string_view> text = plist::stringValue(&settings->valueAt(i))) {
          own.emplace_back(std::string(settings->keyAt(i)), std::string(*text));
        }
      }
    }
    formats::KeyValues builtins{{"SRCROOT", context_.projectFolder},
                                {"PROJECT_DIR", context_.projectFolder},
                                {"SOURCE_ROOT", context_.projectFolder}};
    if (scope.targetName) builtins.emplace_back("TARGET_NAME", *scope.targetName);
    if (scope.productName) builtins.emplace_back("PRODUCT_NAME", *scope.productName);
    for (const std::string_view key : kFileSettings) {
      for (const formats::SettingValue& value : formats::valuesOfSetting(chain, key, own, builtins)) {
        const std::string_view text = trimmedValue(value.value);
        if (text.empty()) continue;
        const bool rooted = text.starts_with('/') || text.starts_with('$');
        Place place{
            rooted ? std::string(text) : ZQPartialPaths::stringByCombiningWithPartialPath(context_.projectFolder, text),
            {}};
        if (value.unexpanded) place.unreachable = "unexpanded build setting variable " + firstVariable(text);
        list(place, std::string(key));
      }
    }
  }

  // "$(SDKROOT)" in "$(SDKROOT)/usr/x": the first variable reference of a value.
  static std::string firstVariable(std::string_view text) {
    const std::size_t start = text.find('$');
    if (start == std::string_view::npos || start + 1 == text.size()) return std::string(text);
    const char open = text[start + 1];
    const std::size_t end = text.find(open == '{' ? '}' : ')', start);
    if ((open != '(' && open != '{') || end == std::string_view::npos) return std::string(text.substr(start));
    return std::string(text.substr(start, end + 1 - start));
  }

  void open() {
    if (opened_) return;
    appendLine(context_.listing, "Files named by build settings:");
    context_.listing.state.indentationPrefix.push_back('\t');
    opened_ = true;
  }

  void list(const Place& place, std::string setting) {
    if (!listed_.insert(shownPath(place.path)).second) return;
    open();
    listEntry(context_, place, EntryOrigin::BuildSettings, std::move(setting), true);
  }

  WalkContext& context_;
  bool opened_ = false;
  std::unordered_set<std::string> listed_;
  std::map<std::string, formats::XcconfigChain> chains_;
};

// Reads the build settings of the project's configurations and old build styles, then of
// every target's configurations and old settings, from the object data as stored.
void listBuildSettingFiles(WalkContext& context, const PBXProject& project) {
  const plist::PlistRef& data = project.objectData();
  if (!data || !data->isDictionary()) return;
  BuildSettingFiles files(context);
  files.readConfigurationList(plist::valueForKey(data, "buildConfigurationList"), {});
  for (const char* key : {"buildStyles", "targets"}) {
    const plist::PlistRef ids = plist::valueForKey(data, key);
    if (!ids || !ids->isArray()) continue;
    for (std::size_t i = 0; i < ids->size(); ++i) {
      const plist::PlistRef object = context.archive.objectDataForID(plist::share(ids, &ids->at(i)));
      if (!object || !object->isDictionary()) continue;
      SettingScope scope;
      if (std::string_view(key) == "targets") {
        if (auto name = plist::stringValue(object->find("name"))) scope.targetName = std::string(*name);
        if (auto name = plist::stringValue(object->find("productName"))) scope.productName = std::string(*name);
        files.readConfigurationList(plist::valueForKey(object, "buildConfigurationList"), scope);
      }
      files.readSettings(plist::valueForKey(object, "buildSettings"), scope);
    }
  }
}

}  // namespace

namespace {

// A listing of `archive`, with the main project counted as walked. The main project folder is taken as a run works from
// it, so every spelling of one project lists the same paths.
Listing startListing(const copier::ListingInputs& inputs, copier::ListingResult& result) {
  const std::string package = copier::normalizedAbsolutePath(inputs.archive.projectPath());
  Listing listing(inputs, result, platform::stringByDeletingLastPathComponent(package));
  listing.mainLevels = folderLevels(listing.mainFolder);
  result.projectFolders.push_back(listing.mainFolder);
  markWalked(listing, platform::stringByAppendingPathComponent(package, "project.pbxproj"));
  if (inputs.observer) inputs.observer->listingStarted(listing.mainFolder);
  return listing;
}

// The folder a walk starts from: the main project folder when asked for the archive's own.
std::string startFolder(const Listing& listing, const std::string& folder) {
  if (folder == listing.inputs.archive.projectFolderPath()) return listing.mainFolder;
  return folder;
}

}  // namespace

namespace copier {

// Tells the observer when the listing ends on an exception, before its result goes.
struct StopsObserver {
  copier::ListingObserver* observer;
  int exceptions = std::uncaught_exceptions();
  ~StopsObserver() {
    if (observer && std::uncaught_exceptions() > exceptions) observer->listingStopped();
  }
};

ListingResult listWorkspace(const WorkspaceListingInputs& inputs) {
  ListingResult result;
  const StopsObserver stops{inputs.observer};
  // The listing's inputs name an archive; a workspace has none, so an empty one stands in.
  const std::shared_ptr<PBXArchive> none = PBXArchive::initWithDictionary(nullptr, inputs.workspace.package);
  const ListingInputs listingInputs{*none, inputs.log, inputs.openProject, kMaxListedItems, inputs.observer};
  Listing listing(listingInputs, result, inputs.workspace.folder);
  listing.mainLevels = folderLevels(listing.mainFolder);
  listing.collectOnce = true;
  result.projectFolders.push_back(listing.mainFolder);
  if (inputs.observer) inputs.observer->listingStarted(listing.mainFolder);
  WalkContext context = contextFor(listing, *none, listing.mainFolder, EntryOrigin::Workspace, {});
  std::string& prefix = listing.state.indentationPrefix;
  for (const WorkspaceItem& item : inputs.workspace.items) {
    // A line feed and one tab per enclosing group.
    prefix.resize(1 + item.depth, '\t');
    if (item.isGroup) {
      appendLine(listing, item.name ? *item.name : item.location);
    } else if (!item.path) {
      listEntry(context, {item.location, item.notCollected}, EntryOrigin::Workspace, {});
    } else {
      // A project that another project of the workspace walked already as a sub-project is
      // listed again and gathered once.
      const NeededEntry& entry = listEntry(context, {*item.path, {}}, EntryOrigin::Workspace, {}, true);
      if (item.isProjectPackage) {
        const std::string package = entry.source;  // the entries may move while it is walked
        walkSubProject(context, package, 0);
      }
    }
  }
  return result;
}

ListingResult listProject(const ListingInputs& inputs, const std::string& folder) {
  ListingResult result;
  const StopsObserver stops{inputs.observer};
  const auto* project = dynamic_cast<const PBXProject*>(inputs.archive.rootObject().get());
  if (!project) return result;
  Listing listing = startListing(inputs, result);
  WalkContext context = contextFor(listing, inputs.archive, listing.mainFolder, EntryOrigin::GroupTree, {});
  walkProject(context, *project, startFolder(listing, folder), 0);
  return result;
}

std::vector<std::string> printFilePathsInProject(const ListingInputs& inputs, const std::string& folder) {
  return listProject(inputs, folder).neededFiles();
}

void recursivelyPrintFilesInGroup(const ListingInputs& inputs, const PBXGroup& group, const std::string& atPath,
                                  std::vector<std::string>& neededFiles) {
  ListingResult result;
  Listing listing = startListing(inputs, result);
  WalkContext context = contextFor(listing, inputs.archive, listing.mainFolder, EntryOrigin::GroupTree, {});
  recursivelyPrintFilesInGroup(context, group, {startFolder(listing, atPath), {}}, 0);
  for (std::string& path : result.neededFiles()) neededFiles.push_back(std::move(path));
}

}  // namespace copier
