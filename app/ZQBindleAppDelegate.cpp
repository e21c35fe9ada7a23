#include "app/ZQBindleAppDelegate.h"

#include <utility>

#include "model/PBXProject.h"
#include "platform/PathUtilities.h"

ZQBindleAppDelegate::~ZQBindleAppDelegate() {
  // Given up one by one, in this order, before the members' own destruction.
  neededFiles.reset();
  dict.reset();
  pbxArchive.reset();
  projectPackage.reset();
}

bool ZQBindleAppDelegate::applicationOpenFile(const std::string& path) {
  openFileRun(path, RunOptions{});
  return true;
}

RunResult ZQBindleAppDelegate::openFileRun(const std::string& path, const RunOptions& options) {
  RunResult result;
  projectPackage = path;

  std::string projectFile;
  const std::string extension = platform::pathExtension(path);
  if (extension == "xcode" || extension == "pbproj" || extension == "xcodeproj") {
    projectFile = platform::stringByAppendingPathComponent(path, "project.pbxproj");
  } else {
    projectFile = path;
    projectPackage = platform::stringByDeletingLastPathComponent(path);
  }

  // The browser may still refer to the previous archive's nodes until it has reloaded, so
  // the previous values are given up only after reloadData.
  plist::PlistRef previousDict = std::exchange(dict, plist::dictionaryWithContentsOfFile(projectFile));
  std::shared_ptr<PBXArchive> previousArchive =
      std::exchange(pbxArchive, PBXArchive::initWithDictionary(dict, *projectPackage));
  if (listView) listView->reloadData();
  previousArchive.reset();
  previousDict.reset();

  // The listing needs a project's main group; any other root ends the run here.
  if (!dynamic_cast<const PBXProject*>(pbxArchive->rootObject().get())) {
    appendToLog("\nCouldn't Open Project: ");
    appendToLog(projectFile);
    result.projectFile = projectFile;
    result.openFailure = OpenFailure{OpenFailure::Kind::Other, "Couldn't Open Project: " + projectFile};
    result.couldntLines = 1;
    return result;
  }

  result.projectFile = projectFile;
  printFilePathsInProject(pbxArchive->projectFolderPath());
  result.listing = listingResult();
  if (options.listOnly) {
    result.couldntLines = result.listing.failures;
    return result;
  }
  result.gather = copier::gather(
      copier::GatherInputs{pbxArchive->projectFolderPath(), projectPackage.value_or(std::string()), result.listing},
      log_, options.gather);
  result.couldntLines = result.gather->summary.couldntLines;
  return result;
}

std::int32_t ZQBindleAppDelegate::outlineViewNumberOfChildrenOfItem(const BrowserItem* item) const {
  if (!item) return 1;
  return item->offersCount() ? item->count() : 0;
}

bool ZQBindleAppDelegate::outlineViewIsItemExpandable(const BrowserItem* item) const {
  if (!item) return true;
  return item->offersCount() && item->count() != 0;
}

std::shared_ptr<BrowserItem> ZQBindleAppDelegate::outlineViewChildOfItem(std::int32_t index,
                                                                         const BrowserItem* item) const {
  if (!item) return pbxArchive;
  if (!item->offersCount()) return nullptr;
  return item->objectAtIndex(index);
}

std::string ZQBindleAppDelegate::outlineViewObjectValueForItem(const BrowserItem* item) const {
  if (item) {
    if (std::optional<std::string> text = item->description()) return *std::move(text);
  }
  return "-";
}

copier::ListingInputs ZQBindleAppDelegate::listingInputs() const {
  return {*pbxArchive, const_cast<LogForwarder&>(log_), [](const std::string& projectFile, const std::string& package) {
            return PBXArchive::initWithDictionary(plist::dictionaryWithContentsOfFile(projectFile), package);
          }};
}

void ZQBindleAppDelegate::printFilePathsInProject(const std::string& folder) {
  neededFiles.emplace();
  if (!pbxArchive) return;
  *neededFiles = copier::printFilePathsInProject(listingInputs(), folder);
}

void ZQBindleAppDelegate::recursivelyPrintFilesInGroup(const PBXGroup& group, const std::string& atPath) {
  if (!pbxArchive) return;
  if (!neededFiles) neededFiles.emplace();
  copier::recursivelyPrintFilesInGroup(listingInputs(), group, atPath, *neededFiles);
}

// The listing as the gather takes it: every needed file a collected entry.
copier::ListingResult ZQBindleAppDelegate::listingResult() const {
  copier::ListingResult listing;
  if (neededFiles) {
    listing.entries.reserve(neededFiles->size());
    for (const std::string& partial : *neededFiles) {
      copier::NeededEntry entry;
      entry.partialPath = partial;
      listing.entries.push_back(std::move(entry));
    }
  }
  if (pbxArchive) listing.projectFolders.push_back(pbxArchive->projectFolderPath());
  return listing;
}

copier::CopyInputs ZQBindleAppDelegate::copyInputs() const {
  static const std::vector<std::string> kNone;
  return {pbxArchive->projectFolderPath(), neededFiles ? *neededFiles : kNone, projectPackage.value_or(std::string())};
}

void ZQBindleAppDelegate::copyFilesInProject() {
  if (!pbxArchive) return;
  copier::copyFilesInProject(copyInputs(), log_);
}

std::optional<std::string> ZQBindleAppDelegate::copyPath(const std::string& source, const std::string& toPath) {
  if (!pbxArchive) return copier::copyPath(source, toPath);
  const copier::CopyInputs inputs = copyInputs();
  return copier::copyPath(source, toPath, &inputs);
}

void ZQBindleAppDelegate::ensureFolderExists(const std::string& path) { copier::ensureFolderExists(path); }

void ZQBindleAppDelegate::appendToLog(std::string_view text) {
  if (textView) textView->appendString(text);
}
