/*
 * Carries out one open-file run and serves its results to the browser, the log and the caller. A
 * run normalises the path, reads the project or the workspace's projects, swaps the browser's
 * contents, lists the files and then gathers them, unless only a listing was asked for. The stages
 * hand work on through members: the listing fills listing_ and neededFiles, and the copy reads
 * those together with gatherOptions_, destination_ and ahead_, which are set just for the length
 * of a run. That fixes the order: archive before listing, ahead_ before the listing that reports
 * to it, options before the copy.
 */
#include "app/ZQBindleAppDelegate.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "app/OpenedPath.h"
#include "app/WorkspaceItem.h"
#include "copier/Exclude.h"
#include "copier/LexicalPath.h"
#include "model/PBXProject.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

ZQBindleAppDelegate::~ZQBindleAppDelegate() {
  // Given up one by one, in this order, before the members' own destruction.
  neededFiles.reset();
  workspace.reset();
  dict.reset();
  pbxArchive.reset();
  projectPackage.reset();
}

namespace {

// Why `projectFile` (opened as `path`) gave no project, in one line that names the path.
OpenFailure openFailureOf(const std::string& path, const std::string& projectFile, const plist::ReadError& error,
                          const plist::PlistRef& dictionary) {
  using Kind = OpenFailure::Kind;
  switch (error.kind) {
    case plist::ReadError::Kind::NotFound:
      // The two paths differ only when a package was given and project.pbxproj was appended to it.
      // If the package itself exists, the file inside is what is missing, and a hint about similar
      // names would mislead.
      if (projectFile != path && platform::fileExistsAtPath(path)) {
        return {Kind::NoProjectFile, path + ": a folder without project.pbxproj"};
      }
      if (const std::optional<std::string> close = app::closePackageName(path)) {
        return {Kind::NotFound, path + ": not found; did you mean " + *close + "?"};
      }
      return {Kind::NotFound, path + ": not found"};
    case plist::ReadError::Kind::PermissionDenied:
      return {Kind::PermissionDenied, error.message()};
    case plist::ReadError::Kind::IsFolder:
      // A folder with a single workspace or a single project package was already opened by
      // onlyPackageInFolder, so what normally arrives here has several to choose from or none.
      // Three project packages give "3 project packages"; two workspaces and three packages give
      // "2 workspaces and 3 project packages".
      if (const std::vector<std::string> packages = app::projectPackagesInFolder(projectFile),
          workspaces = app::workspacePackagesInFolder(projectFile);
          packages.size() + workspaces.size() > 1) {
        std::string names;
        // Workspaces come first, in the same order as the counts in the message.
        for (const std::vector<std::string>* list : {&workspaces, &packages}) {
          for (const std::string& package : *list) {
            names += names.empty() ? "" : ", ";
            names += platform::lastPathComponent(package);
          }
        }
        const std::string counted = workspaces.empty()
                                        ? std::to_string(packages.size()) + " project packages"
                                        : std::to_string(workspaces.size()) +
                                              (workspaces.size() == 1 ? " workspace" : " workspaces") + " and " +
                                              std::to_string(packages.size()) +
                                              (packages.size() == 1 ? " project package" : " project packages");
        return {Kind::NoProjectFile, projectFile + ": is a folder with " + counted + "; open one of them: " + names};
      }
      return {Kind::NoProjectFile,
              projectFile + ": is a folder, not a project package (.xcodeproj, .xcode or .pbproj) or project.pbxproj"};
    case plist::ReadError::Kind::Empty:
      return {Kind::Empty, error.message()};
    case plist::ReadError::Kind::Syntax:
      return {Kind::NotPropertyList, projectFile + ": not a property list: line " + std::to_string(error.line) +
                                         ", column " + std::to_string(error.column) + ": " + error.reason};
    case plist::ReadError::Kind::NotDictionary:
      return {Kind::NotAProject, error.message()};
    case plist::ReadError::Kind::Other:
      return {Kind::Other, error.message()};
    // The file was read as a dictionary, so the fault lies in what it describes; the checks after
    // the switch put it into words.
    case plist::ReadError::Kind::None:
      break;
  }
  if (std::optional<std::string> problem = projectProblem(dictionary))
    return {Kind::NotAProject, projectFile + ": " + *problem};
  return {Kind::NotAProject, projectFile + ": not a project: its root object is no project"};
}

}  // namespace

void applyEnvironment(RunOptions& options, const char* jobs, const char* noTmpfile) {
  // A worker count already set in the options wins over the environment.
  if (jobs && options.gather.jobs == 0) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(jobs, &end, 10);
    // The whole text must be a number in range, otherwise it is ignored: "8" gives 8, while "",
    // "8x", "0" and "2000" change nothing. "-1" wraps to a huge value in strtoul and fails the
    // upper bound.
    if (end != jobs && *end == '\0' && n > 0 && n <= 1024) options.gather.jobs = static_cast<unsigned>(n);
  }
  // An empty value counts as unset. The switch is not part of `options`: it is set in the platform
  // layer, and nothing here turns it back on.
  if (noTmpfile && *noTmpfile && std::string_view(noTmpfile) != "0") platform::setUnnamedFilesAllowed(false);
}

bool ZQBindleAppDelegate::applicationOpenFile(const std::string& path) {
  // The result is dropped, a failure included; what remains of the run is the log text and this
  // object's members.
  openFileRun(path, RunOptions{});
  return true;
}

RunResult ZQBindleAppDelegate::openFileRun(const std::string& openedPath, const RunOptions& options) {
  RunResult result;
  // Running out of memory (or of threads) anywhere in the run ends it with one line, never the
  // process: what was written stays complete, and the next run starts afresh.
  std::string why;
  try {
    // `result` is filled in place, so whatever the steps had set before throwing, such as
    // openedPath and openNote, survives into the catch blocks. Exceptions of other types pass
    // through to the caller.
    runSteps(openedPath, options, result);
    return result;
  } catch (const std::bad_alloc&) {
    why = "not enough memory";
  } catch (const std::system_error& error) {
    why = error.what();
  }
  // A gather that went ahead and never came to copy leaves nothing behind.
  ahead_.reset();
  // An exception skips the resets at the end of finishRun, so they are repeated here. Otherwise
  // destination_ would keep pointing at an object the caller owns, and a later copy would use it.
  gatherOptions_ = {};
  destination_ = nullptr;
  gather_.reset();
  // openedPath is still empty if the failure came before the path was worked out; then the path as
  // given is named.
  const std::string path = result.openedPath.empty() ? openedPath : result.openedPath;
  appendToLog("\nCouldn't Finish: ");
  appendToLog(copier::escapedForLog(path) + " (" + why + "; the run stopped)");
  result.gather.reset();
  result.openFailure = OpenFailure{OpenFailure::Kind::Other, path + ": " + why + "; the run stopped"};
  ++result.couldntLines;
  return result;
}

void ZQBindleAppDelegate::runSteps(const std::string& openedPath, const RunOptions& options, RunResult& result) {
  // Every spelling of one project ("./App.xcodeproj", "../D/App.xcodeproj/", the project file
  // inside, a linked folder) gives the same package, project folder and gathered folder.
  std::string path = copier::normalizedAbsolutePath(openedPath);
  // A folder that holds one workspace, or else one project package, opens it.
  if (std::optional<app::FolderOpening> opening = app::onlyPackageInFolder(path)) {
    result.openNote = std::move(opening->note);
    path = std::move(opening->package);
  }
  // Recorded before any project is read, so that a failure from here on can name the path really
  // opened.
  result.openedPath = path;
  if (std::optional<std::string> package = app::workspacePackageOf(path)) {
    workspaceRun(*package, options, result);
    return;
  }
  projectPackage = path;

  std::string projectFile;
  // Both spellings end in the same pair: "/d/App.xcodeproj" gets project.pbxproj appended, and
  // "/d/App.xcodeproj/project.pbxproj" gets its parent as the package.
  if (platform::isProjectPackagePath(path)) {
    projectFile = platform::stringByAppendingPathComponent(path, "project.pbxproj");
  } else {
    projectFile = path;
    projectPackage = platform::stringByDeletingLastPathComponent(path);
  }

  plist::ReadError readError;
  plist::PlistRef loaded = plist::dictionaryWithContentsOfFile(projectFile, &readError);
  // A syntax error also goes to the system log where it always went, as FILE:LINE:COLUMN.
  if (readError.kind == plist::ReadError::Kind::Syntax) {
    platform::NSLog(std::string_view(projectFile + ":" + std::to_string(readError.line) + ":" +
                                     std::to_string(readError.column) + ": " + readError.reason));
  }
  // An archive is made even after a failed read, and the browser is switched to it before the root
  // is checked. A failed open therefore also replaces the project shown before; readError and dict
  // are kept to explain the failure.
  std::shared_ptr<PBXArchive> archive = PBXArchive::initWithDictionary(loaded, *projectPackage);
  replaceBrowserContents(std::move(loaded), std::move(archive), nullptr);

  result.projectFile = projectFile;
  // The listing needs a project's main group; any other root ends the run here.
  if (!dynamic_cast<const PBXProject*>(pbxArchive->rootObject().get())) {
    appendToLog("\nCouldn't Open Project: ");
    // A path that is not there is named as it was given, as the one-line reason names it.
    appendToLog(copier::escapedForLog(platform::fileExistsAtPath(path) ? projectFile : path));
    result.openFailure = openFailureOf(path, projectFile, readError, dict);
    result.couldntLines = 1;
    return;
  }

  result.projectFile = projectFile;
  // Must come before the listing, which takes ahead_ as its observer.
  startAhead(options);
  printFilePathsInProject(pbxArchive->projectFolderPath());
  finishRun(result, options);
}

void ZQBindleAppDelegate::replaceBrowserContents(plist::PlistRef newDict, std::shared_ptr<PBXArchive> newArchive,
                                                 std::shared_ptr<BrowserItem> newWorkspace) {
  // The browser may still refer to the previous archive's nodes until it has reloaded, so
  // the previous values are given up only after reloadData.
  plist::PlistRef previousDict = std::exchange(dict, std::move(newDict));
  std::shared_ptr<PBXArchive> previousArchive = std::exchange(pbxArchive, std::move(newArchive));
  std::shared_ptr<BrowserItem> previousWorkspace = std::exchange(workspace, std::move(newWorkspace));
  if (listView) listView->reloadData();
  previousWorkspace.reset();
  previousArchive.reset();
  previousDict.reset();
}

void ZQBindleAppDelegate::startAhead(const RunOptions& options) {
  // Dropped first, so that a run which cannot go ahead does not inherit the start of an earlier
  // one.
  ahead_.reset();
  // Only a run that gathers, into the folder it chooses itself.
  if (options.listOnly || options.destination || !projectPackage) return;
  ahead_ = copier::GatherAhead::start(*projectPackage, options.gather);
}

void ZQBindleAppDelegate::finishRun(RunResult& result, const RunOptions& options) {
  // The patterns need the first project folder as their base, hence the check for an empty
  // listing. Refreshing neededFiles afterwards keeps it in step with listing_, so listingResult
  // still returns listing_ itself and the gather already started stays usable.
  if (!options.gather.excludePatterns.empty() && !listing_.projectFolders.empty() && neededFiles) {
    // The needed entries the patterns leave out stay listed, no longer collected.
    copier::applyExcludePatterns(listing_, copier::ExcludeRule(options.gather.excludePatterns),
                                 listing_.projectFolders.front(), projectPackage.value_or(std::string()));
    *neededFiles = listing_.neededFiles();
  }
  if (options.listOnly) {
    ahead_.reset();
    result.listing = listing_;
    result.couldntLines = result.listing.failures;
    return;
  }
  // copyFilesInProject takes no arguments, so the run's settings reach it through these members.
  // They are cleared after it, so a copy called on its own between runs uses the default options
  // and no caller's destination.
  gatherOptions_ = options.gather;
  destination_ = options.destination;
  copyFilesInProject();
  ahead_.reset();  // the run's options it refers to end with the run
  gatherOptions_ = {};
  destination_ = nullptr;
  // Copied once the gather has let go of its plan, so that two listings never meet its peak.
  result.listing = listing_;
  result.gather = std::move(gather_);
  // Moving out of an optional leaves it engaged with a moved-from value; the reset makes it truly
  // empty.
  gather_.reset();
  // One count or the other is reported, not their sum: the gather's summary when there was a
  // gather, else the listing's failures.
  result.couldntLines = result.gather ? result.gather->summary.couldntLines : result.listing.failures;
}

void ZQBindleAppDelegate::workspaceRun(const std::string& package, const RunOptions& options, RunResult& result) {
  result.openedPath = package;
  projectPackage = package;
  const copier::WorkspaceContents contents = copier::readWorkspaceContents(package);
  result.projectFile = contents.document;

  // Each project is read once, here, and the listing walks the same archive.
  std::vector<std::shared_ptr<PBXArchive>> projects;
  std::vector<std::pair<std::string, std::shared_ptr<PBXArchive>>> opened;
  if (!contents.problem) {
    for (const copier::WorkspaceItem& item : contents.items) {
      // Workspace entries that are not project packages, or that have no path, get no row in the
      // browser.
      if (!item.isProjectPackage || !item.path) continue;
      const std::string projectFile = platform::stringByAppendingPathComponent(*item.path, "project.pbxproj");
      std::shared_ptr<PBXArchive> archive =
          PBXArchive::initWithDictionary(plist::dictionaryWithContentsOfFile(projectFile), *item.path);
      // A project that cannot be read is left out of the browser without ending the run. It is not
      // in `opened` either, so the listing tries to read it again if it asks for it.
      if (!dynamic_cast<const PBXProject*>(archive->rootObject().get())) continue;
      projects.push_back(archive);
      opened.emplace_back(projectFile, std::move(archive));
    }
  }
  // Taken in a statement of its own because the next call moves `projects` away, and the order in
  // which arguments are evaluated is not fixed. It is null when no project could be opened, and
  // the run then goes on with `workspace` alone.
  std::shared_ptr<PBXArchive> first = projects.empty() ? nullptr : projects.front();
  replaceBrowserContents(
      nullptr, std::move(first),
      contents.problem ? nullptr : std::make_shared<app::WorkspaceItem>(package, std::move(projects)));

  if (contents.problem) {
    appendToLog("\nCouldn't Open Project: ");
    appendToLog(copier::escapedForLog(platform::fileExistsAtPath(package) ? contents.document : package));
    // The checks go from the outside in: no package, then a package without its document, then a
    // document that is there but could not be used, for which the reader's own reason is given.
    if (!platform::fileExistsAtPath(package)) {
      result.openFailure = OpenFailure{OpenFailure::Kind::NotFound, package + ": not found"};
    } else if (!platform::fileExistsAtPath(contents.document)) {
      result.openFailure =
          OpenFailure{OpenFailure::Kind::NoProjectFile,
                      package + ": a workspace without " + platform::lastPathComponent(contents.document)};
    } else {
      result.openFailure = OpenFailure{OpenFailure::Kind::NotAWorkspace, *contents.problem};
    }
    result.couldntLines = 1;
    return;
  }

  neededFiles.emplace();
  // Hands the listing the archive already in the browser when the file path matches, and reads the
  // project afresh for any other, such as one reached through another project. It refers to
  // `opened`, so it must not be used after this function ends.
  const auto openProject = [&opened](const std::string& projectFile, const std::string& subPackage) {
    for (const auto& [file, archive] : opened) {
      if (file == projectFile) return archive;
    }
    return PBXArchive::initWithDictionary(plist::dictionaryWithContentsOfFile(projectFile), subPackage);
  };
  startAhead(options);
  listing_ = copier::listWorkspace({contents, log_, openProject, ahead_.get()});
  *neededFiles = listing_.neededFiles();
  finishRun(result, options);
}

std::int32_t ZQBindleAppDelegate::outlineViewNumberOfChildrenOfItem(const BrowserItem* item) const {
  // The invisible root has exactly one child: the workspace's row or the archive's.
  if (!item) return 1;
  return item->offersCount() ? item->count() : 0;
}

bool ZQBindleAppDelegate::outlineViewIsItemExpandable(const BrowserItem* item) const {
  if (!item) return true;
  return item->offersCount() && item->count() != 0;
}

std::shared_ptr<BrowserItem> ZQBindleAppDelegate::outlineViewChildOfItem(std::int32_t index,
                                                                         const BrowserItem* item) const {
  // The workspace is asked first because a workspace run also sets pbxArchive, to its first
  // project.
  if (!item) return workspace ? workspace : pbxArchive;
  // A workspace's rows come from projectAtIndex, which returns null for an index out of range, so
  // this test must come before the general objectAtIndex.
  if (const auto* shown = dynamic_cast<const app::WorkspaceItem*>(item)) return shown->projectAtIndex(index);
  if (!item->offersCount()) return nullptr;
  return item->objectAtIndex(index);
}

std::string ZQBindleAppDelegate::outlineViewObjectValueForItem(const BrowserItem* item) const {
  if (item) {
    if (std::optional<std::string> text = item->description()) return *std::move(text);
  }
  // Stands for a null item as well as for one without a description.
  return "-";
}

copier::ListingInputs ZQBindleAppDelegate::listingInputs() const {
  // pbxArchive must not be null here; both callers check it first. The cast is needed because this
  // method is const while the log is appended to, and the forwarder changes nothing of its own
  // when it does so.
  return {*pbxArchive, const_cast<LogForwarder&>(log_), [](const std::string& projectFile, const std::string& package) {
            return PBXArchive::initWithDictionary(plist::dictionaryWithContentsOfFile(projectFile), package);
          }};
}

void ZQBindleAppDelegate::printFilePathsInProject(const std::string& folder) {
  // Both lists are emptied before the archive is checked, so a call with nothing open leaves an
  // empty list and not the one from an earlier project.
  neededFiles.emplace();
  listing_ = {};
  if (!pbxArchive) return;
  copier::ListingInputs inputs = listingInputs();
  inputs.observer = ahead_.get();
  listing_ = copier::listProject(inputs, folder);
  *neededFiles = listing_.neededFiles();
}

void ZQBindleAppDelegate::recursivelyPrintFilesInGroup(const PBXGroup& group, const std::string& atPath) {
  if (!pbxArchive) return;
  if (!neededFiles) neededFiles.emplace();
  // Works on neededFiles without clearing it and leaves listing_ alone. Once the two differ,
  // listingResult builds its answer from neededFiles.
  copier::recursivelyPrintFilesInGroup(listingInputs(), group, atPath, *neededFiles);
}

const copier::ListingResult& ZQBindleAppDelegate::listingResult(copier::ListingResult& scratch) const {
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& needed = neededFiles ? *neededFiles : kNone;
  // The last listing, when its collected entries are still neededFiles, one by one.
  std::size_t n = 0;
  bool same = !listing_.projectFolders.empty();
  for (const copier::NeededEntry& entry : listing_.entries) {
    if (!same) break;
    // Entries not collected are skipped, and the length is tested before needed[n] is read. With a
    // and b collected and a, b, c needed, the loop ends with n at 2 of 3, so the size check below
    // rejects the match.
    if (entry.collect) same = n < needed.size() && entry.partialPath == needed[n++];
  }
  if (same && n == needed.size()) return listing_;
  // A workspace's partial paths are relative to its folder, the first of its listing.
  if (workspace && !listing_.projectFolders.empty()) {
    scratch = copier::ListingResult::ofNeededFiles(needed, listing_.projectFolders.front());
  } else {
    scratch = copier::ListingResult::ofNeededFiles(needed, pbxArchive->projectFolderPath());
  }
  // The reference returned is to listing_ or to `scratch`, so the caller must keep `scratch` alive
  // as long as it uses the result.
  return scratch;
}

copier::CopyInputs ZQBindleAppDelegate::copyInputs() const {
  static const std::vector<std::string> kNone;
  return {pbxArchive->projectFolderPath(), neededFiles ? *neededFiles : kNone, projectPackage.value_or(std::string())};
}

void ZQBindleAppDelegate::copyFilesInProject() {
  if (!pbxArchive && !workspace) return;
  copier::ListingResult scratch;
  const copier::ListingResult& listing = listingResult(scratch);
  // What went ahead belongs to this listing's entries; any other list starts afresh.
  copier::GatherAhead* ahead = &listing == &listing_ && !destination_ ? ahead_.get() : nullptr;
  gather_ = copier::gather(copier::GatherInputs{listing.projectFolders.front(), projectPackage.value_or(std::string()),
                                                listing, destination_, ahead},
                           log_, gatherOptions_);
}

std::optional<std::string> ZQBindleAppDelegate::copyPath(const std::string& source, const std::string& toPath) {
  // With no project open the copy goes ahead without project inputs. Otherwise they are passed by
  // pointer to a local, valid only during the call.
  if (!pbxArchive) return copier::copyPath(source, toPath);
  const copier::CopyInputs inputs = copyInputs();
  return copier::copyPath(source, toPath, &inputs);
}

void ZQBindleAppDelegate::ensureFolderExists(const std::string& path) { copier::ensureFolderExists(path); }

void ZQBindleAppDelegate::appendToLog(std::string_view text) {
  // Without a log view the text is dropped, so runs work with no window attached.
  if (textView) textView->appendString(text);
}
