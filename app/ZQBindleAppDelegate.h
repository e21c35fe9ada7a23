// The application's delegate: the open-file run, the project browser's data source and the
// output log. The window, bindle-cli and the tests all drive this same class.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copier/Copier.h"
#include "copier/Gather.h"
#include "copier/GatherAhead.h"
#include "model/PBXArchive.h"
#include "plist/PropertyList.h"

class PBXGroup;

// What the delegate needs of the project browser.
class OutlineView {
 public:
  virtual ~OutlineView() = default;
  virtual void reloadData() = 0;
};

// What the delegate needs of the log view's text: append only.
class TextStorage {
 public:
  virtual ~TextStorage() = default;
  virtual void appendString(std::string_view text) = 0;
};

// How one open-file run goes; the default is the window's run.
struct RunOptions {
  // Open and list into nothing, then stop: nothing is written (bindle-cli --tree).
  bool listOnly = false;
  copier::GatherOptions gather;
  // Where the gather writes instead of the gathered folder or the archive (bindle-cli --list
  // hands one in that writes nothing); null: as gather.archivePath says.
  copier::Destination* destination = nullptr;
};

// The settings the front ends take from the environment and hand in here (the core reads no
// environment variable), given as the variables' values or null:
//   BINDLE_JOBS        workers (and planning threads) when none are asked for: 1 to 1024
//   BINDLE_NO_TMPFILE  "1" (any value but "0"): write through named temporaries only
void applyEnvironment(RunOptions& options, const char* jobs, const char* noTmpfile);

// Why a path could not be opened as a project, in one line that names the path.
struct OpenFailure {
  enum class Kind {
    NotFound,
    PermissionDenied,
    NoProjectFile,
    Empty,
    NotPropertyList,
    NotAProject,
    Other,
    NotAWorkspace
  };
  Kind kind = Kind::Other;
  std::string message;
};

// What one open-file run produced.
struct RunResult {
  // The path the run opened: the given path made absolute and normal, or the one workspace
  // or project package inside a folder that was given instead of a package, or the workspace
  // package whose contents.xcworkspacedata was given.
  std::string openedPath;
  // One line for the user when the run opened something other than the path as given (a
  // folder's only workspace or project package); shown on standard error and in the window's message bar.
  std::optional<std::string> openNote;
  std::string projectFile;
  std::optional<OpenFailure> openFailure;
  copier::ListingResult listing;
  // Present when the run went on to the copy (or the dry run).
  std::optional<copier::GatherResult> gather;
  // Every "Couldn't" line of the run: the open's, the listing's and the copy's.
  std::size_t couldntLines = 0;
};

class ZQBindleAppDelegate {
 public:
  OutlineView* listView = nullptr;
  TextStorage* textView = nullptr;
  plist::PlistRef dict;
  std::shared_ptr<PBXArchive> pbxArchive;
  std::optional<std::vector<std::string>> neededFiles;
  std::optional<std::string> projectPackage;
  // For a workspace run, the browser's root (app/WorkspaceItem.h), with each project's archive
  // below it; pbxArchive is then its first project's. Null for a project run.
  std::shared_ptr<BrowserItem> workspace;

  ~ZQBindleAppDelegate();

  // One open-file run for the opened path with the default options; always returns true.
  bool applicationOpenFile(const std::string& path);
  // The same run with options, and what it produced.
  RunResult openFileRun(const std::string& path, const RunOptions& options);

  // The browser's data source; a null item is the browser's invisible root.
  std::int32_t outlineViewNumberOfChildrenOfItem(const BrowserItem* item) const;
  bool outlineViewIsItemExpandable(const BrowserItem* item) const;
  std::shared_ptr<BrowserItem> outlineViewChildOfItem(std::int32_t index, const BrowserItem* item) const;
  std::string outlineViewObjectValueForItem(const BrowserItem* item) const;

  // The listing: forwards to copier/ with the current archive; fills neededFiles.
  void printFilePathsInProject(const std::string& folder);
  void recursivelyPrintFilesInGroup(const PBXGroup& group, const std::string& atPath);

  // The copy: forwards to copier/ with the current project's folder, neededFiles and package.
  void copyFilesInProject();
  std::optional<std::string> copyPath(const std::string& source, const std::string& toPath);
  void ensureFolderExists(const std::string& path);

  // Appends to the output log.
  void appendToLog(std::string_view text);

 private:
  // The output log as copier/ sees it: every append goes to textView.
  class LogForwarder final : public copier::OutputLog {
   public:
    explicit LogForwarder(ZQBindleAppDelegate& delegate) : delegate_(delegate) {}
    void append(std::string_view text) override { delegate_.appendToLog(text); }

   private:
    ZQBindleAppDelegate& delegate_;
  };
  LogForwarder log_{*this};

  // The open-file run's steps, filling `result`; openFileRun turns what they throw into a
  // failure of the run.
  void runSteps(const std::string& path, const RunOptions& options, RunResult& result);
  // The run for a workspace package: its projects opened, the browser reloaded, the
  // workspace listed and, unless options say otherwise, gathered.
  void workspaceRun(const std::string& package, const RunOptions& options, RunResult& result);
  // Shows `archive` (or a workspace) in the browser, giving up the previous values only after
  // the browser has reloaded.
  void replaceBrowserContents(plist::PlistRef newDict, std::shared_ptr<PBXArchive> newArchive,
                              std::shared_ptr<BrowserItem> newWorkspace);
  // The run after the listing: the copy unless listing only.
  void finishRun(RunResult& result, const RunOptions& options);

  copier::ListingInputs listingInputs() const;
  // Starts the gather ahead of the listing when the run can (copier/GatherAhead.h).
  void startAhead(const RunOptions& options);
  copier::CopyInputs copyInputs() const;
  // The last listing when its collected entries still match neededFiles; otherwise
  // neededFiles as collected entries (a caller may have set neededFiles itself), made in
  // `scratch`.
  const copier::ListingResult& listingResult(copier::ListingResult& scratch) const;

  // The run's state that the named operations share: the last listing, the options of the
  // run under way and the last gather's result.
  copier::ListingResult listing_;
  // The gather's start, told of the listing as it runs (copier/GatherAhead.h); null when the
  // run cannot go ahead, or between runs.
  std::unique_ptr<copier::GatherAhead> ahead_;
  copier::GatherOptions gatherOptions_;
  copier::Destination* destination_ = nullptr;
  std::optional<copier::GatherResult> gather_;
};
