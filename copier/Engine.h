// The copy engine's parts that the named single operations share with gather(): the copy of
// one needed entry through a Destination (copier/EntryCopy.cpp), and the choice of the
// gathered folder.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "copier/Destination.h"
#include "copier/Gather.h"
#include "copier/LexicalPath.h"

namespace copier {

struct PatternExclusion;

// True for what a copy leaves out, at every depth: folders .svn, .git, .hg, .bzr, CVS,
// xcuserdata, DerivedData, .build; files .DS_Store, *.mode2, *.pbxuser, *.xcuserstate,
// *.mode1v3, *.mode2v3, *.perspectivev3. Each rule is for its own kind only.
bool isClutterFolder(const std::string& name);
bool isClutterFile(const std::string& name);

// The gathered folder of the project folder: P joined with its own last component, or
// "<name> (gathered)" ("<name> (gathered 2)", ...) when that folder holds the project's files.
std::string gatheredFolderOf(const std::string& projectFolder, const std::vector<std::string>& needed,
                             const std::string& package);

// Workers (and planning threads) for `jobs`: 0 means the default for how busy the machine is
// (workerCount in copier/OrderedWorkers.h), within the process's limits.
unsigned jobsFor(unsigned jobs);

// The sources of every collected entry, for the rule on links: made into a set of lexically
// normal paths only when the first link asks (most runs meet none). Safe across threads.
class NeededSources {
 public:
  explicit NeededSources(std::vector<std::string_view> sources) : sources_(std::move(sources)) {}
  // True when `normalPath` (lexically normal) is one of the sources.
  bool contains(const std::string& normalPath) const;

 private:
  std::vector<std::string_view> sources_;
  mutable std::once_flag once_;
  mutable std::unordered_set<std::string> set_;
};

// What the copy of one entry knows of the run around it.
struct CopyContext {
  Destination* destination = nullptr;
  bool refresh = false;
  // An update: another kind of entry standing where one goes (a link where a file goes, a
  // file where a folder goes, ...) is replaced; the destination does it (replaceOtherKinds).
  bool update = false;
  const std::atomic<bool>* cancel = nullptr;
  // The gathered folder, left out wherever a copied folder holds it.
  std::optional<std::pair<dev_t, ino_t>> gatheredFolder;
  // For the rule on links inside copied folders: the project folder with its links resolved,
  // and the sources of every collected entry, lexically normal.
  std::string projectFolder;
  const NeededSources* neededSources = nullptr;
  // While the listing still runs, the sources are not all known: a copy that asks waits here
  // for them (null: none will come, the run was given up).
  const std::shared_future<const NeededSources*>* neededSourcesLater = nullptr;
  // The project package, copied as what it is even when it is a link: the user opened it.
  std::string projectPackage;
  // Copy what a needed entry that links outside points to (refusedTarget() says where never),
  // instead of keeping it as a link.
  bool dereference = false;
  // The gathered folder (or the archive) as a full path, for what a followed link must not hold.
  std::string gatheredPath;
  // What the --exclude patterns leave out inside copied folders; null: nothing.
  const PatternExclusion* exclude = nullptr;
};

// Why a needed entry's link to `real` (its target with every link resolved) is not followed
// even when asked to: the root, a folder of the system, or a folder that holds `gathered`;
// empty when it may be.
std::string refusedTarget(const std::string& real, const std::string& gathered);

// True when the copy follows the needed entry `source` that is a link (to `real`, its target
// with every link resolved): it leads into the project or another needed entry, or links are
// dereferenced and it leads nowhere refusedTarget() names.
bool followsEntryLink(const CopyContext& context, const std::string& real);

// The result of copying one entry.
struct EntryCopy {
  // Copied (anything new was written), Unchanged (all of it was there), Filtered (the entry
  // itself was left out by a filter), Missing, Failed or Cancelled.
  Outcome outcome = Outcome::Unchanged;
  EntryKind kind = EntryKind::File;
  std::string failedPath;  // as the log shows it
  std::string reason;
  std::uint64_t bytes = 0;
  // Bytes of the regular files the entry covers, written or found in place: its share of
  // the progress.
  std::uint64_t sourceBytes = 0;
  std::vector<std::string> notes;  // system-log lines, written in list order by the caller
  bool replaced = false;           // a differing file was replaced (refresh)
  // Links kept as links because they point outside the project and every needed entry (the
  // entry itself, or links inside a copied folder).
  std::size_t linksKeptOutside = 0;
  // The entry itself is such a link: what it holds.
  std::optional<std::string> keptLinkTarget;
  // Files, folders and links inside the entry that the --exclude patterns left out.
  std::size_t excludedByPattern = 0;
};

// The engine's copy of one needed entry: copies `source` (a file, or a folder with everything
// in it) to `destination` (a path of the Destination), `shown` being that destination as the
// log shows it. A destination holding the same content is fine; one that differs is a failure
// (with refresh, a differing file is replaced). The first failure inside a folder stops that
// entry and names the inner path.
EntryCopy copyEntry(const CopyContext& context, const std::string& source, const std::string& destination,
                    const std::string& shown);

// Makes every thread open its next source by its whole path again, not through the folder it
// kept open from an earlier run (that folder may have been moved or replaced since). Each
// gather calls it first.
void forgetSourceFolders();

}  // namespace copier
