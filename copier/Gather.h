// The gather: what the listing hands the copy (the needed entries, with where each came from
// and whether it is collected), and the engine that plans those entries, copies them through
// a destination (a confined folder or an archive), reports one outcome per entry in list
// order, and offers progress and cancellation to the front ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copier/Copier.h"

namespace copier {

class Destination;
class GatherAhead;

// Where the listing found an entry.
enum class EntryOrigin {
  GroupTree,      // a file reference, group-path folder, version group or synchronized folder
  BuildSettings,  // a build setting (INFOPLIST_FILE, ...) or a base configuration file
  SubProject,     // the group tree of a sub-project; originDetail is its project file
  LocalPackage,   // an XCLocalSwiftPackageReference, or a package it names by path (originDetail: the manifest)
  Workspace,      // a file, folder or project package that a workspace names
  ProjectPackage  // the project package itself, copied last
};

// One entry of the listing, in list order: collected (copied) or only listed.
struct NeededEntry {
  // Relative to the main project folder, possibly with leading "../" steps: what
  // neededFiles holds for a collected entry.
  std::string partialPath;
  // The full path, absolute and lexically normal.
  std::string source;
  EntryOrigin origin = EntryOrigin::GroupTree;
  // The sub-project's project file, or the build setting's name ("INFOPLIST_FILE"), or empty.
  std::string originDetail;
  // False: listed but not collected; excludedReason says why ("below a \"Frameworks\" group",
  // "in the system", "unexpanded build setting variable $(SDKROOT)", "deeper than 1000 nested
  // groups", "more \"../\" steps than the project folder has levels", ...).
  bool collect = true;
  std::string excludedReason;
  // Not collected because it cannot be placed (too many "../" steps, a NUL in its name),
  // not by choice: the copy reports it as failed.
  bool unplaceable = false;
};

// What a whole listing produced, main project and sub-projects together.
struct ListingResult {
  // Every listed entry, collected or not, in list order.
  std::vector<NeededEntry> entries;
  // The "Couldn't" lines that the listing itself wrote (a sub-project that could not be read,
  // an entry the depth bound cut off): each is a failure of the run.
  std::size_t failures = 0;
  // The folders of the main project and of every sub-project walked, for what is left behind.
  std::vector<std::string> projectFolders;

  // The partial paths of the collected entries, in order: the delegate's neededFiles.
  std::vector<std::string> neededFiles() const;

  // A listing of the project folder `projectFolder` whose entries are `neededFiles`, each
  // collected, for a copy given only the needed files.
  static ListingResult ofNeededFiles(const std::vector<std::string>& neededFiles, const std::string& projectFolder);
};

enum class EntryKind { File, Folder, Link, Package };

enum class Outcome {
  Copied,     // written by this run (or already brought in by this run: a duplicate)
  Unchanged,  // the destination already held exactly this content
  Missing,    // the source does not exist
  Failed,     // see reason
  Excluded,   // listed, not collected (NeededEntry::excludedReason)
  Filtered,   // left out by a filter (.DS_Store, clutter, ...), reported as copied in the log
  WouldCopy,  // a dry run: would be copied
  Cancelled   // the run was cancelled or interrupted before this entry
};

// The outcome of one needed entry (the package is the last one).
struct EntryResult {
  std::size_t entry = 0;  // index into ListingResult::entries; the package: entries.size()
  EntryKind kind = EntryKind::File;
  Outcome outcome = Outcome::Copied;
  std::string destination;
  // Where it failed (a path inside a copied folder, or the source when it is missing) and why
  // ("missing", "permission denied", "exists and differs", "outside the gathered folder",
  // "no space left on device", "changed while copying", ...).
  std::string failedPath;
  std::string reason;
  std::uint64_t bytes = 0;  // bytes of regular files written (or that would be written)
  // The entry is a link kept as a link because it points outside the project and every
  // needed entry: the text it holds.
  std::optional<std::string> keptLinkTarget;
};

// Progress of a run, for a progress bar or a terminal line.
struct GatherProgress {
  enum class Phase { Reading, Listing, Planning, Copying, Done };
  Phase phase = Phase::Reading;
  std::size_t entriesDone = 0;
  std::size_t entriesTotal = 0;
  std::uint64_t bytesDone = 0;
  // 0 until known: the sources are sized beside the copy (only when progress is watched), so
  // the total comes early in the copy; never below bytesDone.
  std::uint64_t bytesTotal = 0;
  std::string currentPath;
};

// Told of progress, at most every few tens of milliseconds and once at each phase change, on
// the thread that called gather() (never on a worker). The window forwards it to its own
// thread; bindle-cli draws a line.
class ProgressObserver {
 public:
  virtual ~ProgressObserver() = default;
  virtual void gatherProgress(const GatherProgress& progress) = 0;
  // Whether the byte total is shown: sizing it costs a stat of every source beside the copy,
  // skipped for an observer that only shows the phases (a terminal that is not there).
  virtual bool showsByteTotal() const { return true; }
};

struct GatherOptions {
  // Workers that copy files, and threads that plan; 0: the number of cores. One worker copies
  // in list order.
  unsigned jobs = 0;
  // Say what would be done, write nothing.
  bool dryRun = false;
  // Replace a differing file inside the gathered folder (atomically) instead of failing.
  bool refresh = false;
  // Bring an existing gathered folder to exactly what a fresh gather makes: copy what is new,
  // replace what differs, and remove what a fresh gather would not make (never following a
  // link to find it, never outside the gathered folder).
  bool update = false;
  // Make the gathered folder inside this existing folder (absolute) instead of the project
  // folder, named and laid out as it would be there.
  std::optional<std::string> outputFolder;
  // Shell globs (the rule: copier/Exclude.h): anything inside a copied folder whose name or
  // whose path relative to the project folder matches one is left out and counted in
  // GatherSummary::excludedByPattern. The needed entries that match are marked before the
  // gather by applyExcludePatterns, as the delegate does ("excluded by pattern").
  std::vector<std::string> excludePatterns;
  // Copy what a needed entry that links outside the project points to, instead of keeping the
  // link (never the root, the system's folders or a folder that holds the gathered folder:
  // such an entry fails with the reason). Links inside copied folders keep their rule.
  bool dereference = false;
  // The archive's compression level; absent: the format's usual default.
  std::optional<int> compressionLevel;
  // Write the gathered project into this archive (.zip, .tar.gz, .tar.xz, .tar.zst) instead
  // of a folder; it must not exist yet.
  std::optional<std::string> archivePath;
  // Set from another thread or a signal handler to stop after the file being copied.
  const std::atomic<bool>* cancel = nullptr;
  ProgressObserver* progress = nullptr;
  // How long a run waits for another run that holds the gathered folder's lock.
  double lockTimeoutSeconds = 60;
  // Fill GatherResult::leftBehind (a walk of every project folder, beside the copy).
  bool findLeftBehind = true;
  // Added to the system-log line of a file that exists and differs: how this front end
  // replaces such files ("run again with --refresh to replace it").
  std::string differsHint;
};

// Something below a project folder that no needed entry covers.
struct LeftBehind {
  std::string path;  // full path
  bool folder = false;
  std::uint64_t bytes = 0;
};

struct GatherSummary {
  std::size_t copied = 0, unchanged = 0, missing = 0, failed = 0, excluded = 0, filtered = 0, wouldCopy = 0;
  std::uint64_t bytesCopied = 0;
  double seconds = 0;
  bool cancelled = false;
  // Every "Couldn't" line of the run, the listing's included (in a dry run, the lines that
  // stand for them: "Missing:", "Differs:"): the exit status comes from here.
  std::size_t couldntLines = 0;
  // Of the failed, those whose destination exists and differs (a refresh replaces them).
  std::size_t differs = 0;
  // The listing's own "Couldn't List" lines (groups past the depth bound, unreadable
  // sub-projects): failures of the run that no entry's outcome counts.
  std::size_t notListed = 0;
  std::size_t leftBehind = 0;
  // Of the excluded, those left out by GatherOptions::excludePatterns (entries and files
  // inside copied folders).
  std::size_t excludedByPattern = 0;
  // Needed entries and links inside copied folders kept as links because they point outside.
  std::size_t linksKeptOutside = 0;
  // What an update removed (or, in a dry run, would remove).
  std::size_t removed = 0;
};

// What an update removed from the gathered folder (or, in a dry run, would remove): a file,
// a link (removed as a link, never followed) or a folder with everything in it.
struct RemovedItem {
  std::string path;  // full path, as the log shows it before escaping
  EntryKind kind = EntryKind::File;
};

struct GatherResult {
  std::string gatheredFolder;        // the folder (or the archive's root name) the run wrote into
  std::string destination;           // D: the base of every destination
  bool destinationExists = false;    // D was there or made (never in a dry run)
  std::vector<EntryResult> results;  // in list order, the package last
  std::vector<LeftBehind> leftBehind;
  // What an update removed ("Removed: ", "Would Remove: "), in the order removed.
  std::vector<RemovedItem> removed;
  GatherSummary summary;
  // Why the output as a whole was not written (an archive cancelled or given up: "the run
  // was cancelled, so no archive was written"; a gathered folder that could not be made or
  // taken: "nothing was gathered into G: permission denied", in a dry run "nothing would be
  // gathered into G: ..."); empty when it was.
  std::string notWritten;
};

// What a gather works on.
struct GatherInputs {
  std::string projectFolder;  // absolute, lexically normal
  std::string projectPackage;
  const ListingResult& listing;
  // Where to write, when the caller provides it (a test's in-memory destination): the run
  // then writes below its displayRoot(), and neither chooses, locks nor stages a folder.
  // Null: the gathered folder beside the project, or GatherOptions::archivePath.
  Destination* destination = nullptr;
  // The gather's start, made before the listing and told of it (copier/GatherAhead.h): the
  // gathered folder it made and the entries it handed to the workers already. Its entry
  // indices are those of `listing`.
  GatherAhead* ahead = nullptr;
};

// Plans the collected entries, copies them and the package, and writes the copy report to
// the log in list order ("\n\n--------------------\n", "\nDest Folder: ", "\nCopied File: ",
// "\nCouldn't Copy: "). A dry run walks the same way without writing and says what the run
// would do: "\nWould Copy: ", "\nWould Replace: ", "\nUnchanged: ", "\nDiffers: ",
// "\nMissing: ", "\nCouldn't Copy: ".
GatherResult gather(const GatherInputs& inputs, OutputLog& log, const GatherOptions& options);

// What lies below each project folder (ListingResult::projectFolders, or `projectFolder`
// when it has none) that no collected entry covers: the gathered folder, clutter and build
// output (build/, DerivedData/) aside. A folder none of whose contents is needed is one item.
std::vector<LeftBehind> findLeftBehind(const ListingResult& listing, const std::string& projectFolder,
                                       const std::string& gatheredFolder);

// A path as the log shows it: control characters escaped ("\n" as "\\n", others as "\\xNN"),
// so that no name can forge a line.
std::string escapedForLog(std::string_view path);

}  // namespace copier
