// The listing and the copy, as operations over explicit inputs. They know nothing of the
// application delegate: the delegate hands them the archive, the folders, an output log and
// a way to open sub-projects, and keeps what they return.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PBXArchive;
class PBXGroup;

namespace copier {

struct ListingResult;

// Where the listing and the copy write the user's output log: append only.
class OutputLog {
 public:
  virtual ~OutputLog() = default;
  virtual void append(std::string_view text) = 0;
};

// Opens the project inside the package `package` whose project file is `projectFile`; the
// listing calls it for each sub-project it reaches. nullptr when it cannot be opened.
using SubProjectOpener =
    std::function<std::shared_ptr<PBXArchive>(const std::string& projectFile, const std::string& package)>;

// What a listing works on.
// The most groups and file references one listing walks (a shared group counts each time it
// is reached); past it the listing stops with one "Couldn't List" line.
inline constexpr std::size_t kMaxListedItems = 1'000'000;

struct NeededEntry;

// Told of the listing as it runs, on its thread: the main project folder first, then each
// entry as it is listed, in list order (copier/GatherAhead.h copies them meanwhile).
class ListingObserver {
 public:
  virtual ~ListingObserver() = default;
  virtual void listingStarted(const std::string& mainFolder) = 0;
  // The entry is the listing's own, which stays until the listing's result goes; a listing
  // that stops on an exception says so first (listingStopped), before its result goes.
  virtual void entryListed(std::size_t index, const NeededEntry& entry) = 0;
  virtual void listingStopped() = 0;
};

struct ListingInputs {
  const PBXArchive& archive;
  OutputLog& log;
  SubProjectOpener openSubProject;
  std::size_t maxListedItems = kMaxListedItems;
  ListingObserver* observer = nullptr;
};

// Lists the project's main group, resolved against `folder` (the archive's project folder
// for a whole project), its local packages, the files its build settings name and its
// sub-projects into the log, and returns every listed entry in list order (copier/Gather.h).
// Partial paths are relative to the archive's project folder, made absolute, lexically
// normal and resolved through links (normalizedAbsolutePath).
ListingResult listProject(const ListingInputs& inputs, const std::string& folder);

// A workspace (an .xcworkspace package) as the listing walks it: its groups and file
// references in document order, each location resolved to a path where it names one.
struct WorkspaceItem {
  bool isGroup = false;
  std::size_t depth = 0;            // the groups that enclose it
  std::string location;             // as written: "group:Pods/Pods.xcodeproj"
  std::optional<std::string> name;  // a group's name, when it has one
  std::optional<std::string> path;  // absolute and lexically normal, when the location names one
  std::string notCollected;         // why not, when path is absent: "a developer: location"
  bool isProjectPackage = false;
};

struct WorkspaceContents {
  std::string package;   // the .xcworkspace, absolute and normal
  std::string folder;    // the folder that holds it: the gathered folder is made beside it
  std::string document;  // package + "/contents.xcworkspacedata"
  std::vector<WorkspaceItem> items;
  // Why the document was refused, in one line naming the file, line and column:
  // "/w/App.xcworkspace/contents.xcworkspacedata: line 3, column 7: mismatched tag".
  std::optional<std::string> problem;
};

// "/w/App.xcworkspace" -> true; "/w/App.xcodeproj/project.xcworkspace" -> true; "/w/App" -> false.
bool isWorkspacePackagePath(std::string_view path);

// Reads the workspace package's document (bounded; hostile XML refused by the reader).
WorkspaceContents readWorkspaceContents(const std::string& package);

// What a workspace listing works on.
struct WorkspaceListingInputs {
  const WorkspaceContents& workspace;
  OutputLog& log;
  SubProjectOpener openProject;
  ListingObserver* observer = nullptr;
};

// Lists every item of the workspace in document order: each project package one line, its
// entries below it as a sub-project's (an entry two projects share collected once), every
// other file or folder one line and collected, a location that names nothing listed with
// its reason. Partial paths are relative to the workspace's folder, the first project folder.
ListingResult listWorkspace(const WorkspaceListingInputs& inputs);

// The same listing; returns the needed files, the partial paths of the collected entries.
std::vector<std::string> printFilePathsInProject(const ListingInputs& inputs, const std::string& folder);

// Lists `group`'s children, resolved against its full path `atPath`, appending the needed
// files it collects to `neededFiles`.
void recursivelyPrintFilesInGroup(const ListingInputs& inputs, const PBXGroup& group, const std::string& atPath,
                                  std::vector<std::string>& neededFiles);

// What a copy works on.
struct CopyInputs {
  // The project folder, against which the needed files are resolved.
  std::string projectFolder;
  const std::vector<std::string>& neededFiles;
  // The project package, copied after the needed files.
  std::string projectPackage;
};

// Creates the gathered folder and copies the needed files and then the package into it,
// reporting each copy in the log.
void copyFilesInProject(const CopyInputs& inputs, OutputLog& log);

// Copies one file or folder with everything in it to `toPath`, which must not exist yet.
// Absent when done or left out by a filter; otherwise the path at which the copy failed.
// With `inputs`, the gathered folder of that project is never copied into itself.
std::optional<std::string> copyPath(const std::string& source, const std::string& toPath,
                                    const CopyInputs* inputs = nullptr);

// Creates the folder at path and every missing folder above it.
void ensureFolderExists(const std::string& path);

}  // namespace copier
