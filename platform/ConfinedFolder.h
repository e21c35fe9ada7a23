// Folders reached through open handles instead of paths. Every entry below a handle is made
// and opened relative to it, one name at a time, never following a symbolic link, so no link
// that stands in a destination before a run or appears during it can send a write elsewhere.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An open folder; closed when the handle goes.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) noexcept : fd_(fd) {}
  FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderHandle& operator=(FolderHandle&& other) noexcept;
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();

  int fd() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // True when a file made here gets the mode it is made with, less the umask: the folder has
  // no default access list. Asked of the system once per handle.
  bool plainModes() const;

 private:
  int fd_ = -1;
  mutable std::atomic<signed char> plainModes_{-1};
};

// Opens the folder at `path`, following links on the way (the folder a user names is theirs
// to place). err: the errno of a failure.
FolderHandle openFolderAtPath(const std::string& path, int& err);
// Opens the folder `name` (one component) of `parent`, never through a link: a link there
// fails with ELOOP, a file with ENOTDIR.
FolderHandle openChildFolder(const FolderHandle& parent, const std::string& name, int& err);
// The same, making the folder first when nothing stands there; made: this call made it.
FolderHandle makeChildFolder(const FolderHandle& parent, const std::string& name, mode_t mode, bool& made, int& err);

// What stands at `name` in `parent`, links not followed.
bool statChild(const FolderHandle& parent, const std::string& name, struct stat& st);
// The regular file `name` of `parent` opened for reading, never through a link; -1 if not.
int openChildForReading(const FolderHandle& parent, const std::string& name);
std::optional<std::string> readChildLink(const FolderHandle& parent, const std::string& name);
// Makes a link holding `target`; fails with EEXIST when anything stands there.
bool makeChildLink(const FolderHandle& parent, const std::string& name, const std::string& target, int& err);
// The names in the folder (no "." or ".."), in the file system's order.
std::optional<std::vector<std::string>> namesInFolder(const FolderHandle& folder);

// A file being written that no name points to yet: an unnamed file in `parent` where the file
// system has them (and they are allowed), else a named temporary ".bindle-tmp-*" in
// `temporaries`. place() names it once it is complete and never replaces anything; dropped
// unplaced, it leaves nothing behind. The one way a complete-or-nothing file is put in place:
// the copies in the gathered folder and the archive beside it. The handles must outlive it.
class PendingFile {
 public:
  // `mode`, less the umask, is the file's mode. unnamed = false asks for a named temporary (a
  // replacing write needs one: an unnamed file can only be linked where nothing is). Not
  // valid, with `err` set, when neither can be made.
  static PendingFile create(const FolderHandle& parent, const FolderHandle& temporaries, mode_t mode, bool unnamed,
                            int& err);

  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  bool valid() const noexcept { return fd_ >= 0; }
  bool isUnnamed() const noexcept { return fd_ >= 0 && temporary_.empty(); }
  int fd() const noexcept { return fd_; }

  // Closes the file and gives it `name` in `parent`; replace: an existing regular file there
  // is replaced in one rename (a named temporary only). false with `err`: EEXIST when
  // something stands there, EOPNOTSUPP when this system cannot link an unnamed file at all
  // (write it again through a named temporary). Unless placed, the file is gone afterwards.
  bool place(const std::string& name, bool replace, int& err);

 private:
  void drop();

  const FolderHandle* parent_ = nullptr;
  const FolderHandle* temporaries_ = nullptr;
  int fd_ = -1;
  std::string temporary_;  // a named temporary's name in temporaries_; empty for an unnamed file
};

struct FileWrite {
  bool ok = false;
  int err = 0;           // why it failed
  bool exists = false;   // something stands at the name (and replace was not asked for)
  bool changed = false;  // the source changed while it was read
  std::uint64_t bytes = 0;
};

// Writes the regular file open as `in` (opened with `st`) to `name` in `parent` through a
// PendingFile: an unnamed file linked in when complete, or a named temporary ".bindle-tmp-*"
// in `temporaries` renamed into place. replace: an existing regular file is replaced in one
// rename. Holes of a sparse source stay holes; the mode is kept without setuid and setgid
// and the modification time is kept; ownership is not copied. Nothing is left behind on a
// failure.
FileWrite writeChildFile(const FolderHandle& parent, const std::string& name, int in, const struct stat& st,
                         const FolderHandle& temporaries, bool replace);

// The same for a folder that nobody else writes in (a run's own staging folder): the file is
// made under its name at once, and removed again when the copy fails.
FileWrite writeNewChildFile(const FolderHandle& parent, const std::string& name, int in, const struct stat& st);

// Makes a staging folder ".bindle-tmp-*" in `folder` that only this user may enter; `name`
// gets its name. A run writes into it and then moves what it holds into place at once.
FolderHandle makeStagingFolder(const FolderHandle& folder, std::string& name, int& err);
// Moves every entry of `from` into `to`, none of them replacing anything there.
bool moveChildren(const FolderHandle& from, const FolderHandle& to, int& err);
// Removes the staging folder `name` of `folder` with everything in it, links as links.
bool removeStagingFolder(const FolderHandle& folder, const std::string& name);

// True when the file open as `fd` no longer matches `st` (identity, size, modification time).
bool fileChangedSince(int fd, const struct stat& st);

// Named temporaries only: for tests of that path, and set by the front ends when the
// environment has BINDLE_NO_TMPFILE=1 (applyEnvironment in app/).
void setUnnamedFilesAllowed(bool allowed);
// Whether unnamed files may be used (see setUnnamedFilesAllowed), for other writers of
// complete-or-nothing files.
bool unnamedFilesEnabled();

// Removes `name` of `parent`: a file or a link is unlinked (a link as a link, never
// followed), a folder is removed with everything in it, each name inside opened without
// following links; folders nested deeper than a few dozen levels are first moved up into
// `temporaries` (on the same file system) as ".bindle-tmp-*", so that any depth is removed
// with a few descriptors. false with `err` (the first failure) when anything could not be removed.
bool removeChild(const FolderHandle& parent, const std::string& name, const FolderHandle& temporaries, int& err);
// Moves `name` of `parent` out of the way into `temporaries` (on the same file system) under a
// temporary name ".bindle-tmp-*", which `aside` gets: another kind of entry can then take its
// place, and what an interrupted run leaves there goes with removeStaleTemporaries.
bool moveChildAside(const FolderHandle& parent, const std::string& name, const FolderHandle& temporaries,
                    std::string& aside, int& err);
// Puts what moveChildAside moved back at `name`, where nothing may stand now.
bool moveChildBack(const FolderHandle& temporaries, const std::string& aside, const FolderHandle& parent,
                   const std::string& name);
// Removes what moveChildAside moved, with everything in it.
bool removeAside(const FolderHandle& temporaries, const std::string& aside);
// Makes a link holding `target` at `name` of `parent`, replacing the file or link standing
// there in one rename (the link is made under a temporary name in `temporaries` first).
bool replaceChildWithLink(const FolderHandle& parent, const std::string& name, const std::string& target,
                          const FolderHandle& temporaries, int& err);

// Takes an exclusive lock on the folder, waiting up to `timeoutSeconds` for another holder.
// The lock goes with the handle. false: timed out (err = EWOULDBLOCK) or failed.
bool lockFolder(const FolderHandle& folder, double timeoutSeconds, int& err);
// Removes the named temporaries, temporary links and staging folders ".bindle-tmp-*" that an
// interrupted run left in `folder` (a link as a link, never followed).
// Returns how many it removed.
std::size_t removeStaleTemporaries(const FolderHandle& folder);

// A failure's errno in a few lower-case words: "permission denied", "no space left on device".
std::string reasonForError(int err);

}  // namespace platform
