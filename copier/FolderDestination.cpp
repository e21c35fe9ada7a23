/*
 * Writes files, folders and links below one gathered folder, working from open folder handles
 * rather than full paths. An operation on an entry splits off its last name, gets the parent's
 * handle from folder() and acts on the name inside it. folder() asks the thread's own last folder,
 * then the table shared under mutex_, and otherwise climbs to the parent and opens one level.
 * While staging, the empty path stands for a folder inside the root, so unchanged relative paths
 * land there. The order is open(), lock(), stageIfFresh(), the workers' calls, then finish() or
 * abandon().
 */
#include "copier/FolderDestination.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "copier/Reasons.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

// "a/b/c" -> {"a/b", "c"}; "c" -> {"", "c"}.
std::pair<std::string, std::string> splitLast(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

// Counts up whenever a destination's tables lose an entry, are cleared or go, so that no thread
// keeps using a folder it remembered from before.
std::atomic<std::uint64_t> tablesGeneration{0};

// The folder a thread wrote in last: a worker writes a folder's files one after another, so
// nearly every file finds its folder here. The handle is held, so it stays the folder it was
// even when the tables let it go meanwhile.
struct RecentFolder {
  // Compared with `this` and not followed, so it may outlive the destination it names.
  const void* owner = nullptr;
  // The value of tablesGeneration read before the look-up that filled this in; any later count
  // makes the record stale.
  std::uint64_t generation = 0;
  std::string path;
  std::shared_ptr<const platform::FolderHandle> handle;
  // Whether made_ held the path at that look-up, so that isFresh() can answer without the lock.
  bool fresh = false;
};
thread_local RecentFolder recentFolder;

// The three codes named here mean that something other than a folder holds the name. folder(),
// makeFolder() and makeFolderIn() test for the same three, so a code added here belongs there too.
std::string folderReason(int err) {
  if (err == ELOOP) return std::string(reason::kLinkWhereFolderIsNeeded);
  if (err == ENOTDIR || err == EEXIST) return std::string(reason::kFileWhereFolderIsNeeded);
  return platform::reasonForError(err);
}

}  // namespace

FolderDestination::FolderDestination(std::string path, platform::FolderHandle root, bool made)
    : path_(std::move(path)), root_(std::make_shared<const platform::FolderHandle>(std::move(root))), madeRoot_(made) {
  // Entries go straight into the folder until stageIfFresh() points base_ elsewhere.
  base_ = root_;
  ::fstat(root_->fd(), &identity_);
  // Room for the handles kept open: raise the soft limit on descriptors to the hard one and
  // keep a quarter of it for folders.
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    if (limit.rlim_cur < limit.rlim_max) {
      struct rlimit raised = limit;
      // An unlimited hard limit is not asked for as such: the soft one becomes 65536, or stays
      // where it is when already higher.
      raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(limit.rlim_cur, 65536) : limit.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    // With a soft limit of 256 and a hard one of 4096, the raise gives 4096 / 4 = 1024 handles;
    // had setrlimit failed, 256 / 4 = 64. A limit of 40 would give 10, so the floor of 16 applies.
    // An unlimited soft limit leaves the default bound.
    if (limit.rlim_cur != RLIM_INFINITY) maxOpen_ = std::max<std::size_t>(16, limit.rlim_cur / 4);
  }
  // The entry for the empty path is where the climb in folder() ends; whoever clears the table for
  // further use must put it back.
  open_.emplace(std::string(), root_);
}

FolderDestination::~FolderDestination() {
  // A later destination may be allocated at this same address, and a thread's old record would
  // then match its owner; the new count rules that out.
  tablesChanged();
  // Reaches the calling thread's record only. Another thread holds its handle until it remembers
  // another folder or ends.
  if (recentFolder.owner == this) recentFolder = RecentFolder();
}

void FolderDestination::tablesChanged() { tablesGeneration.fetch_add(1, std::memory_order_acq_rel); }

// The pointer leads into the thread's own record, which the next remember() overwrites, so a
// caller that keeps the handle must copy it. The generation is shared by all destinations: a
// change in one merely costs the others a table look-up.
const FolderDestination::Handle* FolderDestination::recent(const std::string& path) const {
  const RecentFolder& r = recentFolder;
  if (r.owner != this || r.generation != tablesGeneration.load(std::memory_order_acquire) || r.path != path) {
    return nullptr;
  }
  return &r.handle;
}

void FolderDestination::remember(const std::string& path, const Handle& handle, bool fresh,
                                 std::uint64_t generation) const {
  RecentFolder& r = recentFolder;
  r.owner = this;
  r.generation = generation;
  r.path = path;
  r.handle = handle;
  r.fresh = fresh;
}

std::unique_ptr<FolderDestination> FolderDestination::open(const std::string& parent, const std::string& name,
                                                           bool create, std::string& error) {
  int err = 0;
  platform::FolderHandle above = platform::openFolderAtPath(parent, err);
  if (!above.valid()) {
    error = platform::reasonForError(err);
    return nullptr;
  }
  bool made = false;
  platform::FolderHandle root =
      create ? platform::makeChildFolder(above, name, 0777, made, err) : platform::openChildFolder(above, name, err);
  if (!root.valid()) {
    // A link in place of the gathered folder itself gets its own reason, apart from a link met
    // further down.
    error = err == ELOOP ? std::string(reason::kGatheredFolderIsALink) : folderReason(err);
    return nullptr;
  }
  return std::unique_ptr<FolderDestination>(
      new FolderDestination(platform::stringByAppendingPathComponent(parent, name), std::move(root), made));
}

bool FolderDestination::lock(double timeoutSeconds, std::string& error) {
  int err = 0;
  // The lock is taken on the root's handle, not on the staging folder, so runs that share the
  // gathered folder meet at the same place.
  if (platform::lockFolder(*root_, timeoutSeconds, err)) return true;
  error = err == EWOULDBLOCK ? std::string(reason::kAnotherRunIsGathering) : platform::reasonForError(err);
  return false;
}

std::size_t FolderDestination::removeStaleTemporaries() { return platform::removeStaleTemporaries(*root_); }

// Call this before any worker starts: writeFile() reads stageName_ and base_ without the mutex.
void FolderDestination::stageIfFresh() {
  if (!madeRoot_ || !stageName_.empty()) return;
  // Another run may have gathered into it while this one waited for the lock.
  const std::optional<std::vector<std::string>> names = platform::namesInFolder(*root_);
  // A folder that cannot be listed is treated like one with contents: no staging.
  if (!names || !names->empty()) return;
  int err = 0;
  std::string name;
  platform::FolderHandle stage = platform::makeStagingFolder(*root_, name, err);
  if (!stage.valid()) return;  // written in place, as into any folder
  std::lock_guard<std::shared_mutex> guard(mutex_);
  stageName_ = std::move(name);
  base_ = std::make_shared<const platform::FolderHandle>(std::move(stage));
  open_.clear();
  // From here the path "a/b" means a/b inside the staging folder, though callers pass the same
  // string as before.
  open_.emplace(std::string(), base_);
  // The staging folder is this run's own, so isFresh("") answers true.
  made_.insert(std::string());
  tablesChanged();
}

// With only "" and "a" in the table, asking for "a/b/c" climbs to "a/b" and then "a", opens b in
// a, and c in b on the way back. Each level opened is kept, so a sibling "a/b/d" needs one step.
FolderDestination::Handle FolderDestination::folder(const std::string& path, bool create, WriteStatus& status) {
  if (const Handle* known = recent(path)) return *known;
  // Read before the tables: a change after it makes what is remembered stale.
  const std::uint64_t generation = tablesGeneration.load(std::memory_order_acquire);
  {
    // Held for the look-up alone: the climb below comes back here, and keep() takes the same mutex
    // exclusively, which would deadlock against a lock still held.
    std::shared_lock<std::shared_mutex> guard(mutex_);
    auto it = open_.find(path);
    if (it != open_.end()) {
      remember(path, it->second, made_.contains(path), generation);
      return it->second;
    }
  }
  auto [parentPath, name] = splitLast(path);
  Handle parent = folder(parentPath, create, status);
  if (!parent) return nullptr;
  int err = 0;
  bool made = false;
  platform::FolderHandle handle =
      create ? makeFolderIn(*parent, name, 0777, made, err) : platform::openChildFolder(*parent, name, err);
  if (!handle.valid()) {
    // The second argument reports the name as taken by something else; inspect() relies on it to
    // tell a blocked path from an absent one.
    status = WriteStatus::failure(folderReason(err), err == ELOOP || err == ENOTDIR || err == EEXIST);
    return nullptr;
  }
  Handle kept = keep(path, std::move(handle), made);
  // Asks made_ instead of using `made`, which is false when another worker made the folder, or
  // when this run made it earlier and its handle was since given up.
  remember(path, kept, isFresh(path), generation);
  return kept;
}

// Puts a handle in the table and returns the one to use, which may be another worker's; the caller
// must go on with the returned one.
FolderDestination::Handle FolderDestination::keep(const std::string& path, platform::FolderHandle handle, bool made) {
  auto shared = std::make_shared<const platform::FolderHandle>(std::move(handle));
  std::lock_guard<std::shared_mutex> guard(mutex_);
  if (made) made_.insert(path);
  // Past the bound, the handles below the root are given up (those in use stay open until
  // their users let go) and opened again from the root when next needed, still one name at a
  // time and never through a link.
  if (open_.size() >= maxOpen_) {
    // With a bound of 1024 and 1024 entries held, the next folder leaves two: the root and itself.
    // made_ is not cleared with them, so a folder opened again still counts as fresh.
    open_.clear();
    open_.emplace(std::string(), base_);
  }
  // Another worker may have opened it meanwhile: keep one handle per folder.
  return open_.emplace(path, std::move(shared)).first->second;
}

WriteStatus FolderDestination::ensureFolderExists(const std::string& path) {
  WriteStatus status;
  folder(path, true, status);
  return status;
}

// The mode applies to the last folder; missing parents are made with 0777 through folder(). The
// last name skips the look-up, so `made` speaks for this call even when the path is already in the
// table.
WriteStatus FolderDestination::makeFolder(const std::string& path, mode_t mode, bool& made) {
  made = false;
  auto [parentPath, name] = splitLast(path);
  WriteStatus status;
  Handle parent = folder(parentPath, true, status);
  if (!parent) return status;
  int err = 0;
  platform::FolderHandle handle = makeFolderIn(*parent, name, mode, made, err);
  if (!handle.valid()) return WriteStatus::failure(folderReason(err), err == ELOOP || err == ENOTDIR || err == EEXIST);
  keep(path, std::move(handle), made);
  return status;
}

WriteStatus FolderDestination::writeFile(const std::string& path, const SourceFile& source, bool replace) {
  // Named, not a structured binding: the lambdas below capture the name.
  const auto parts = splitLast(path);
  const auto& parentPath = parts.first;
  const auto& name = parts.second;
  WriteStatus status;
  Handle parent = folder(parentPath, true, status);
  if (!parent) return status;
  // Kept as a callable so that replacingFolder() can first move a folder out of the way and then
  // run it.
  const auto write = [&]() -> WriteStatus {
    // In the staging folder nobody else writes, so a file can be made under its name at once.
    const platform::FileWrite w = !stageName_.empty() && !replace
                                      ? platform::writeNewChildFile(*parent, name, source.fd, source.st)
                                      : platform::writeChildFile(*parent, name, source.fd, source.st, *base_, replace);
    WriteStatus written;
    if (w.ok) {
      written.bytes = w.bytes;
      return written;
    }
    if (w.changed) return WriteStatus::failure(std::string(reason::kChangedWhileCopying));
    if (w.exists) return WriteStatus::failure(std::string(reason::kExistsAlready), true);
    return WriteStatus::failure(platform::reasonForError(w.err));
  };
  // Both are needed: `replace` allows this file to be replaced, replacing_ allows an entry of
  // another kind to give way.
  if (replace && replacing_) return replacingFolder(*parent, path, name, write);
  return write();
}

WriteStatus FolderDestination::makeLink(const std::string& path, const std::string& target) {
  auto [parentPath, name] = splitLast(path);
  WriteStatus status;
  Handle parent = folder(parentPath, true, status);
  if (!parent) return status;
  int err = 0;
  if (platform::makeChildLink(*parent, name, target, err)) return status;
  // A name already taken is reported as such and left alone; replaceLink() is the call that
  // overwrites.
  return WriteStatus::failure(platform::reasonForError(err), err == EEXIST);
}

// Looks without creating, so a missing parent yields the default entry, the same as a missing
// name.
DestinationEntry FolderDestination::inspect(const std::string& path) {
  DestinationEntry entry;
  auto [parentPath, name] = splitLast(path);
  WriteStatus status;
  Handle parent = folder(parentPath, false, status);
  if (!parent) {
    // A link or a file where a folder above it should be.
    if (status.exists) entry.kind = DestinationEntry::Kind::Other;
    return entry;
  }
  struct stat st;
  if (!platform::statChild(*parent, name, st)) return entry;
  if (S_ISREG(st.st_mode)) {
    entry.kind = DestinationEntry::Kind::File;
  } else if (S_ISDIR(st.st_mode)) {
    entry.kind = DestinationEntry::Kind::Folder;
  } else if (S_ISLNK(st.st_mode)) {
    entry.kind = DestinationEntry::Kind::Link;
  } else {
    entry.kind = DestinationEntry::Kind::Other;
  }
  // Filled in for the other kinds too: for a link it is the length of its target text, not the
  // size of what it points to.
  entry.size = static_cast<std::uint64_t>(st.st_size);
  return entry;
}

// The descriptor is the caller's to close; a parent that cannot be reached gives -1.
int FolderDestination::openForReading(const std::string& path) {
  auto [parentPath, name] = splitLast(path);
  WriteStatus status;
  Handle parent = folder(parentPath, false, status);
  return parent ? platform::openChildForReading(*parent, name) : -1;
}

std::optional<std::string> FolderDestination::readLink(const std::string& path) {
  auto [parentPath, name] = splitLast(path);
  WriteStatus status;
  Handle parent = folder(parentPath, false, status);
  if (!parent) return std::nullopt;
  return platform::readChildLink(*parent, name);
}

// Opens the path itself, not its parent, so the empty path lists the base folder. An absent result
// means it could not be opened or read, which differs from an empty list.
std::optional<std::vector<std::string>> FolderDestination::listFolder(const std::string& path) {
  WriteStatus status;
  Handle handle = folder(path, false, status);
  if (!handle) return std::nullopt;
  return platform::namesInFolder(*handle);
}

bool FolderDestination::isFresh(const std::string& path) {
  if (recent(path)) return recentFolder.fresh;
  std::shared_lock<std::shared_mutex> guard(mutex_);
  return made_.contains(path);
}

platform::FolderHandle FolderDestination::makeFolderIn(const platform::FolderHandle& parent, const std::string& name,
                                                       mode_t mode, bool& made, int& err) {
  platform::FolderHandle handle = platform::makeChildFolder(parent, name, mode, made, err);
  // Without replacing_, or for an error such as a denied permission, the first result stands and
  // nothing is unlinked.
  if (handle.valid() || !replacing_ || !(err == ELOOP || err == ENOTDIR || err == EEXIST)) return handle;
  // A file or a link where the folder goes: unlinked (a link as a link), then the folder made.
  struct stat st;
  if (!platform::statChild(parent, name, st) || S_ISDIR(st.st_mode)) return handle;
  // Without AT_REMOVEDIR this call is meant for files and links, not for folders.
  if (::unlinkat(parent.fd(), name.c_str(), 0) != 0) {
    err = errno;
    return handle;
  }
  return platform::makeChildFolder(parent, name, mode, made, err);
}

void FolderDestination::forget(const std::string& path) {
  std::lock_guard<std::shared_mutex> guard(mutex_);
  // The slash keeps neighbours apart: forgetting "a/b" drops "a/b/c" but not "a/bc".
  const std::string below = path + "/";
  std::erase_if(open_, [&](const auto& item) {
    // The base folder's entry stays whatever the path, since folder() cannot climb without it.
    return !item.first.empty() && (item.first == path || item.first.starts_with(below));
  });
  std::erase_if(made_, [&](const std::string& p) { return p == path || p.starts_with(below); });
  tablesChanged();
}

template <class Put>
WriteStatus FolderDestination::replacingFolder(const platform::FolderHandle& parent, const std::string& path,
                                               const std::string& name, Put put) {
  struct stat st;
  if (!platform::statChild(parent, name, st) || !S_ISDIR(st.st_mode)) return put();
  int err = 0;
  std::string aside;
  if (!platform::moveChildAside(parent, name, *base_, aside, err)) {
    return WriteStatus::failure(platform::reasonForError(err));
  }
  // Open handles follow the folder to its new place, so a worker using one from the table would
  // write into the folder set aside. The parent's handle is not affected.
  forget(path);
  WriteStatus status = put();
  if (status.ok) {
    platform::removeAside(*base_, aside);
  } else if (!platform::moveChildBack(*base_, aside, parent, name)) {
    platform::removeAside(*base_, aside);
  }
  return status;
}

// Meant as the last call: unlike finish(), it puts no root entry back in the table, so no path may
// be looked up afterwards.
void FolderDestination::abandon() {
  if (!madeRoot_) return;
  {
    std::lock_guard<std::shared_mutex> guard(mutex_);
    open_.clear();
    base_ = root_;
    tablesChanged();
  }
  if (!stageName_.empty()) platform::removeStagingFolder(*root_, stageName_);
  stageName_.clear();
  const std::optional<std::vector<std::string>> names = platform::namesInFolder(*root_);
  // rmdir refuses a folder that has contents, so an entry that appears after the listing keeps the
  // folder in place.
  if (names && names->empty()) ::rmdir(path_.c_str());
}

bool FolderDestination::replaceOtherKinds() {
  // Stays on for the rest of the run. It is atomic because workers read it in writeFile() and
  // makeFolderIn() without the mutex.
  replacing_ = true;
  return true;
}

WriteStatus FolderDestination::replaceLink(const std::string& path, const std::string& target) {
  const auto parts = splitLast(path);
  const auto& parentPath = parts.first;
  const auto& name = parts.second;
  WriteStatus status;
  Handle parent = folder(parentPath, true, status);
  if (!parent) return status;
  // Goes this way whether or not replaceOtherKinds() was called: the caller has asked for the
  // replacement itself.
  return replacingFolder(*parent, path, name, [&]() -> WriteStatus {
    int err = 0;
    if (platform::replaceChildWithLink(*parent, name, target, *base_, err)) return {};
    return WriteStatus::failure(platform::reasonForError(err));
  });
}

WriteStatus FolderDestination::remove(const std::string& path) {
  auto [parentPath, name] = splitLast(path);
  WriteStatus status;
  Handle parent = folder(parentPath, false, status);
  if (!parent) return status.ok ? WriteStatus::failure(platform::reasonForError(ENOENT)) : status;
  // Done before the removal, so that no later look-up finds a handle to a folder that is gone.
  // Should the removal fail, the handles are simply opened again, but the paths no longer count as
  // fresh.
  forget(path);
  int err = 0;
  if (platform::removeChild(*parent, name, *base_, err)) return {};
  return WriteStatus::failure(platform::reasonForError(err));
}

bool FolderDestination::finish(bool, std::string& error) {
  // Without staging the entries were written in place already.
  if (stageName_.empty()) return true;
  // What a cancelled run copied is complete too, and is moved into place like the rest.
  int err = 0;
  Handle from = base_;
  if (!below_.empty()) {
    WriteStatus status;
    // With below_ set to "x/p", what lies inside p moves directly into the root, and neither x nor
    // p appears there. folder() takes the mutex itself, so it must not be held yet.
    from = folder(below_, false, status);
  }
  // Nothing was written there (every entry missing): nothing to move.
  if (from && !platform::moveChildren(*from, *root_, err)) {
    error = "the copied files could not be moved out of " + stageName_ + ": " + platform::reasonForError(err);
    // The staging folder and its name are left as they are, so what could not be moved is still
    // there, under the name the error gives.
    return false;
  }
  {
    std::lock_guard<std::shared_mutex> guard(mutex_);
    open_.clear();
    // Paths now mean the gathered folder itself. This comes before the staging folder is removed,
    // so that no look-up leads into it.
    base_ = root_;
    open_.emplace(std::string(), base_);
    // After this isFresh() answers false for the folders this run made.
    made_.clear();
    tablesChanged();
  }
  if (recentFolder.owner == this) recentFolder = RecentFolder();
  platform::removeStagingFolder(*root_, stageName_);
  stageName_.clear();
  return true;
}

}  // namespace copier
