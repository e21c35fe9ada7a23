// The copy of one needed entry through a Destination: a file, or a folder walked with
// everything in it, the filters applied, links inside kept or followed by the rule on links.
#include "copier/Engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "copier/Exclude.h"
#include "copier/Reasons.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

namespace copier {

bool isClutterFolder(const std::string& name) {
  return name == ".svn" || name == ".git" || name == ".hg" || name == ".bzr" || name == "CVS" || name == "xcuserdata" ||
         name == "DerivedData" || name == ".build";
}

bool isClutterFile(const std::string& name) {
  if (name == ".DS_Store") return true;
  const std::string ext = platform::pathExtension(name);
  return ext == "mode2" || ext == "pbxuser" || ext == "xcuserstate" || ext == "mode1v3" || ext == "mode2v3" ||
         ext == "perspectivev3";
}

namespace {

using Identity = std::pair<dev_t, ino_t>;

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

const char* specialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a file, folder or link";
}

// True when the regular file open as `fd` and the destination's file at `path` hold the
// same bytes.
bool sameBytes(int fd, const struct stat& st, Destination& destination, const std::string& path) {
  const int other = destination.openForReading(path);
  if (other < 0) return false;
  struct stat ost;
  bool same = ::fstat(other, &ost) == 0 && ost.st_size == st.st_size;
  constexpr std::size_t kChunk = 256 * 1024;
  thread_local std::unique_ptr<char[]> a, b;
  if (!a) {
    a.reset(new char[kChunk]);
    b.reset(new char[kChunk]);
  }
  for (off_t at = 0; same && at < st.st_size;) {
    const ssize_t n = ::pread(fd, a.get(), kChunk, at);
    const ssize_t m = n > 0 ? ::pread(other, b.get(), static_cast<std::size_t>(n), at) : -1;
    same = n > 0 && m == n && std::memcmp(a.get(), b.get(), static_cast<std::size_t>(n)) == 0;
    at += n;
  }
  ::close(other);
  return same;
}

// True when `path` is a needed entry's source or lies below one.
bool insideNeededSources(const CopyContext& context, const std::string& path) {
  const NeededSources* needed = context.neededSources;
  if (!needed && context.neededSourcesLater) needed = context.neededSourcesLater->get();
  if (!needed) return false;
  for (std::string p = path; !p.empty() && p != "/"; p = platform::stringByDeletingLastPathComponent(p)) {
    if (needed->contains(p)) return true;
  }
  return false;
}

// Makes the folders above `destination`; false, with the failure in `out`, when it cannot.
bool makeFoldersAbove(const CopyContext& context, const std::string& destination, EntryCopy& out,
                      const std::string& shown) {
  const std::size_t slash = destination.rfind('/');
  if (slash == std::string::npos) return true;
  const WriteStatus status = context.destination->ensureFolderExists(destination.substr(0, slash));
  if (status.ok) return true;
  out.outcome = Outcome::Failed;
  out.failedPath = shown;
  out.reason = status.reason;
  return false;
}

// One entry's walk: the folders open on the way (a link back to one is a loop) and the root
// of the entry being copied (links that stay inside it are kept as links). Below the root every
// name is opened through a handle of the folder above it and never followed, and what opens
// must be what the walk listed there (the same file by device and inode): someone who swaps a
// file or folder for a link, or for another file, while the walk goes makes it "changed while
// copying", and nothing of what the swap put there is read.
class Walk {
 public:
  Walk(const CopyContext& context, EntryCopy& out) : c_(context), out_(out) {}

  // Copies `source`, which the walk saw as `st`; `folder` is the handle of the folder it was
  // listed in (-1: the entry itself, or a source reached through a link, opened by its path).
  bool copyItem(const std::string& source, const struct stat& st, const std::string& dest, const std::string& shown,
                bool top, int folder = -1) {
    const std::string name = platform::lastPathComponent(source);
    if (S_ISREG(st.st_mode)) {
      if (isClutterFile(name)) return filtered(top);
      return copyFile(source, st, dest, shown, top, folder);
    }
    if (S_ISDIR(st.st_mode)) {
      if (isClutterFolder(name)) return filtered(top);
      const Identity id{st.st_dev, st.st_ino};
      if (c_.gatheredFolder && id == *c_.gatheredFolder) {
        // Inside a copy the gathered folder is simply left out; by itself, nothing is copied.
        if (top) return fail(shown, reason::kHoldsGatheredFolder);
        return true;
      }
      if (std::find(open_.begin(), open_.end(), id) != open_.end()) return fail(shown, reason::kLoopOfFolders);
      return copyFolder(source, id, dest, shown, folderModeFor(st.st_mode), folder);
    }
    if (S_ISLNK(st.st_mode)) return copyLink(source, dest, shown, folder);
    if (top) return fail(source, std::string(specialKind(st.st_mode)) + std::string(reason::kNotCopied));
    out_.notes.push_back("Left out " + source + ": " + specialKind(st.st_mode));
    return true;
  }

  // What the walk came to, once it is over.
  Outcome outcome() const {
    if (cancelled_) return Outcome::Cancelled;
    if (failed_) return Outcome::Failed;
    if (filtered_) return Outcome::Filtered;
    return wrote_ ? Outcome::Copied : Outcome::Unchanged;
  }

  std::string root;  // the source root of the entry
  // The entry's destination and its path relative to the project folder: an item inside it
  // at destRoot + "/x/y" lies at relative + "/x/y" for the --exclude patterns.
  std::string destRoot;
  std::string relative;
  // The needed entry's file, when it was opened to learn its kind; taken by copyFile.
  int opened = -1;
  struct stat openedStat = {};
  ~Walk() {
    if (opened >= 0) ::close(opened);
  }

 private:
  bool filtered(bool top) {
    if (top) filtered_ = true;
    return true;
  }

  bool fail(const std::string& path, std::string_view reason) {
    failed_ = true;
    out_.failedPath = path;
    out_.reason = reason;
    return false;
  }

  bool cancelled() const { return c_.cancel && c_.cancel->load(std::memory_order_relaxed); }

  // Opens what the walk saw as `listed` at `source`: through `folder` by its last name when
  // the walk listed it there, otherwise by its path (the entry itself, followed as the user
  // named it; or a source a link inside led to, whose path has every link resolved, so that
  // the system's path of what opened must be that path: a folder on the way swapped for a
  // link since it was resolved opens elsewhere). Never follows a last name below the
  // root. -1 with errno set, or with `changed` when something else stands there now.
  int openListed(int folder, const std::string& source, const struct stat& listed, int flags, bool& changed) {
    changed = false;
    int fd;
    if (folder >= 0) {
      fd = ::openat(folder, platform::lastPathComponent(source).c_str(), flags | O_NOFOLLOW);
    } else {
      fd = ::open(source.c_str(), flags | (source != root ? O_NOFOLLOW : 0));
    }
    if (fd < 0) {
      changed = source != root && (errno == ELOOP || ((flags & O_DIRECTORY) && errno == ENOTDIR));
      return -1;
    }
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && st.st_dev == listed.st_dev && st.st_ino == listed.st_ino;
    if (same && folder < 0 && (source != root || rootIsReal_)) {
      const std::optional<std::string> really = platform::pathOfOpenFile(fd);
      same = !really || *really == source;
    }
    if (!same) {
      ::close(fd);
      changed = true;
      return -1;
    }
    return fd;
  }

  // True when the --exclude patterns leave out `name` in the folder `folder` (to be written at
  // `dest`): it is then neither written nor walked. The package's own document always stays.
  bool leftOutByPattern(const std::string& folder, const std::string& name, const std::string& source,
                        const std::string& dest, bool isFolder) {
    if (!c_.exclude) return false;
    const ExcludeRule& rule = c_.exclude->rule;
    if (folder == c_.projectPackage && isPackageDocument(name)) return false;
    if (!rule.hasPathPatterns()) {
      if (!rule.matchesName(name, isFolder)) return false;
    } else {
      const std::string_view inner = std::string_view(dest).substr(std::min(dest.size(), destRoot.size()));
      const std::string path =
          relative == "." ? std::string(inner.substr(inner.empty() ? 0 : 1)) : relative + std::string(inner);
      if (!rule.matches(name, path, isFolder)) return false;
    }
    if (!c_.exclude->leftOutEntries.contains(source)) ++out_.excludedByPattern;
    return true;
  }

  // A folder made for a source folder takes its permission bits, so that what only its owner
  // could reach stays so in the copy; never setuid, setgid or sticky, and always open to its
  // owner, who has to write its contents.
  static mode_t folderModeFor(mode_t sourceMode) { return (sourceMode & 0777) | 0700; }

  bool copyFolder(const std::string& source, const Identity& id, const std::string& dest, const std::string& shown,
                  mode_t mode, int folder) {
    const DestinationEntry there = c_.destination->inspect(dest);
    // An update replaces a file or link where the folder goes.
    const bool replaced = c_.update && there.kind != DestinationEntry::Kind::Folder;
    if (there.kind == DestinationEntry::Kind::Nothing || replaced) {
      bool made = false;
      const WriteStatus status = c_.destination->makeFolder(dest, mode, made);
      if (!status.ok) return fail(shown, status.reason);
      wrote_ = wrote_ || made;
    } else if (there.kind != DestinationEntry::Kind::Folder) {
      return fail(shown, there.kind == DestinationEntry::Kind::Link ? reason::kLinkWhereFolderIsNeeded
                                                                    : reason::kFileWhereFolderIsNeeded);
    }
    // The folder's handle, through which everything in it is listed and opened. An unreadable
    // folder would otherwise be reported as copied while holding nothing.
    struct stat listed = {};
    listed.st_dev = id.first;
    listed.st_ino = id.second;
    bool changed = false;
    const int fd = openListed(folder, source, listed, O_RDONLY | O_DIRECTORY | O_CLOEXEC, changed);
    if (changed) return fail(source, reason::kChangedWhileCopying);
    if (fd < 0) return fail(source, std::string(reason::kCannotBeRead) + platform::reasonForError(errno));
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    const int listing = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::optional<std::vector<std::string>> names;
    if (listing >= 0) names = platform::contentsOfOpenFolder(listing);
    if (!names) return fail(source, std::string(reason::kCannotBeRead) + platform::reasonForError(errno));

    open_.push_back(id);
    bool ok = true;
    for (const std::string& name : *names) {
      if (cancelled()) {
        cancelled_ = true;
        ok = false;
        break;
      }
      const std::string childSource = platform::stringByAppendingPathComponent(source, name);
      struct stat st;
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = fail(childSource, platform::reasonForError(errno));
        break;
      }
      const std::string childDest = joined(dest, name);
      if (leftOutByPattern(source, name, childSource, childDest, S_ISDIR(st.st_mode))) continue;
      ok = copyItem(childSource, st, childDest, platform::stringByAppendingPathComponent(shown, name), false, fd);
      if (!ok) break;
    }
    open_.pop_back();
    return ok;
  }

  bool copyFile(const std::string& source, const struct stat& listed, const std::string& dest, const std::string& shown,
                bool top, int folder) {
    // In a folder this run made, only this run's own names can be there: writing at once and
    // comparing when the name turns out taken saves asking first.
    const std::size_t slash = dest.rfind('/');
    const DestinationEntry there =
        c_.destination->isFresh(slash == std::string::npos ? std::string() : dest.substr(0, slash))
            ? DestinationEntry{}
            : c_.destination->inspect(dest);
    // An update replaces whatever stands there (placeFile finds it differs).
    if (!c_.update) {
      if (there.kind == DestinationEntry::Kind::Link) return fail(shown, reason::kLinkWhereFileIsNeeded);
      if (there.kind == DestinationEntry::Kind::Folder) return fail(shown, reason::kFolderWhereFileIsNeeded);
      if (there.kind == DestinationEntry::Kind::Other) return fail(shown, reason::kOtherThanAFile);
    }

    SourceFile file;
    file.path = source;
    bool known = false;
    if (opened >= 0) {
      // The needed entry itself, opened already to learn what it is.
      file.fd = std::exchange(opened, -1);
      file.st = openedStat;
      known = true;
    } else {
      bool changed = false;
      file.fd = openListed(folder, source, listed, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, changed);
      if (changed) return fail(source, reason::kChangedWhileCopying);
      if (file.fd < 0) return fail(source, platform::reasonForError(errno));
    }
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{file.fd};
    if (!known && ::fstat(file.fd, &file.st) != 0) return fail(source, platform::reasonForError(errno));
    if (!S_ISREG(file.st.st_mode)) {
      // Swapped for something else since it was listed.
      if (top) return fail(source, std::string(specialKind(file.st.st_mode)) + std::string(reason::kNotCopied));
      out_.notes.push_back("Left out " + source + ": " + specialKind(file.st.st_mode));
      return true;
    }
    return placeFile(file, dest, shown, there.kind == DestinationEntry::Kind::Nothing);
  }

  // Writes the open source file at `dest` without replacing anything; when something is there
  // (or turns out to be), the same bytes are fine and others are never overwritten (with
  // refresh, replaced in one step).
  bool placeFile(const SourceFile& file, const std::string& dest, const std::string& shown, bool nothingThere) {
    if (nothingThere) {
      const WriteStatus status = c_.destination->writeFile(dest, file, false);
      if (status.ok) {
        wrote_ = true;
        out_.bytes += status.bytes;
        out_.sourceBytes += status.bytes;
        return true;
      }
      if (!status.exists) return fail(shown, status.reason);
    }
    if (sameBytes(file.fd, file.st, *c_.destination, dest)) {
      out_.sourceBytes += static_cast<std::uint64_t>(file.st.st_size);
      return true;
    }
    if (!c_.refresh) return fail(shown, reason::kExistsAndDiffers);
    const WriteStatus status = c_.destination->writeFile(dest, file, true);
    if (!status.ok) return fail(shown, status.reason);
    wrote_ = true;
    out_.replaced = true;
    out_.bytes += status.bytes;
    out_.sourceBytes += status.bytes;
    return true;
  }

  // A link inside a copied folder. One that stays inside the entry is kept as it is; one
  // into the project folder or another needed entry is copied as what it points to, so the
  // gathered copy stands alone; one to anywhere else is kept as a link and never followed,
  // so no file the project does not name leaks into the gathered folder.
  bool copyLink(const std::string& source, const std::string& dest, const std::string& shown, int folder) {
    const std::optional<std::string> text =
        folder >= 0 ? platform::readLinkAt(folder, platform::lastPathComponent(source)) : platform::readLink(source);
    if (!text) return fail(source, platform::reasonForError(errno));
    const std::string resolved = lexicallyNormal(
        !text->empty() && text->front() == '/' ? *text
                                               : platform::stringByDeletingLastPathComponent(source) + "/" + *text);
    if (LexicalFolder(root).contains(resolved)) return keepLink(*text, dest, shown);
    // Where it really leads, through every link on the way: a link to a link outside is
    // still outside.
    const std::optional<std::string> real = platform::realPath(source);
    struct stat st;
    if (!real || ::stat(real->c_str(), &st) != 0) return keepLink(*text, dest, shown);  // dangling: as it is
    if (!LexicalFolder(c_.projectFolder).contains(*real) && !insideNeeded(*real)) {
      out_.notes.push_back("Kept " + source + " as a link: it points outside the project, to " + *text);
      ++out_.linksKeptOutside;
      return keepLink(*text, dest, shown);
    }
    if (S_ISDIR(st.st_mode)) {
      const Identity id{st.st_dev, st.st_ino};
      if (c_.gatheredFolder && id == *c_.gatheredFolder) return true;
      // Following a link back into a folder being copied would never end: it stays a link.
      if (std::find(open_.begin(), open_.end(), id) != open_.end()) return keepLink(*text, dest, shown);
      // The folder it points to is copied as an entry of its own: links inside it are read
      // from where it really is.
      std::string outer = std::exchange(root, *real);
      const bool outerIsReal = std::exchange(rootIsReal_, true);
      const bool ok = copyFolder(*real, id, dest, shown, folderModeFor(st.st_mode), -1);
      root = std::move(outer);
      rootIsReal_ = outerIsReal;
      return ok;
    }
    return copyItem(*real, st, dest, shown, false);
  }

  bool keepLink(const std::string& text, const std::string& dest, const std::string& shown) {
    const DestinationEntry there = c_.destination->inspect(dest);
    if (there.kind == DestinationEntry::Kind::Nothing) {
      const WriteStatus status = c_.destination->makeLink(dest, text);
      if (!status.ok && !status.exists) return fail(shown, status.reason);
      if (status.ok) {
        wrote_ = true;
        return true;
      }
    }
    const std::optional<std::string> existing = c_.destination->readLink(dest);
    if (existing && *existing == text) return true;
    if (!c_.update) return fail(shown, reason::kExistsAndDiffers);
    // An update replaces another link, a file or a folder there with this link.
    const WriteStatus status = c_.destination->replaceLink(dest, text);
    if (!status.ok) return fail(shown, status.reason);
    wrote_ = true;
    out_.replaced = true;
    return true;
  }

  bool insideNeeded(const std::string& path) const { return insideNeededSources(c_, path); }

  const CopyContext& c_;
  EntryCopy& out_;
  std::vector<Identity> open_;
  // The root is a path with every link resolved (a folder a link inside led to), so what
  // opens there must have that very path.
  bool rootIsReal_ = false;
  bool wrote_ = false;     // anything new was written
  bool filtered_ = false;  // the entry itself was left out by a filter
  bool failed_ = false;
  bool cancelled_ = false;
};

}  // namespace

bool NeededSources::contains(const std::string& normalPath) const {
  std::call_once(once_, [this] {
    for (std::string_view source : sources_) set_.insert(lexicallyNormal(source));
  });
  return set_.contains(normalPath);
}

namespace {

// Each gather counts one up, so that no thread opens a source through a folder handle that an
// earlier run kept (the folder may have been moved or replaced since).
std::atomic<unsigned> sourceFolderGeneration{0};

// The folder of the last source a thread opened, kept open: most entries lie beside the one
// before, and opening a name in an open folder spares the kernel the walk down the whole path.
// The folder is opened by its path as the whole path would be (links followed), so the file
// found is the same.
// Opens the entry's source, its last name followed as a link only with `followLink` (without,
// a link fails with ELOOP).
int openSource(const std::string& source, bool followLink) {
  const int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  struct Folder {
    unsigned generation = ~0u;
    std::string path;
    int fd = -1;
    ~Folder() {
      if (fd >= 0) ::close(fd);
    }
  };
  thread_local Folder folder;
  const std::size_t slash = source.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == source.size()) return ::open(source.c_str(), kFlags);
  const std::string_view parent(source.data(), slash);
  const unsigned generation = sourceFolderGeneration.load(std::memory_order_relaxed);
  if (folder.fd < 0 || folder.generation != generation || folder.path != parent) {
    if (folder.fd >= 0) ::close(folder.fd);
    folder.path.assign(parent);
    folder.generation = generation;
#if defined(O_PATH)
    folder.fd = ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    folder.fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (folder.fd < 0) return ::open(source.c_str(), kFlags);
  }
  return ::openat(folder.fd, source.c_str() + slash + 1, kFlags);
}

}  // namespace

bool followsEntryLink(const CopyContext& context, const std::string& real) {
  if (LexicalFolder(context.projectFolder).contains(real) || insideNeededSources(context, real)) return true;
  return context.dereference && refusedTarget(real, context.gatheredPath).empty();
}

std::string refusedTarget(const std::string& real, const std::string& gathered) {
  if (real == "/") return std::string(reason::kLinkToTheRoot);
#if defined(__APPLE__)
  static const char* const kSystemFolders[] = {"/System", "/Library", "/bin",     "/sbin", "/usr",
                                               "/dev",    "/etc",     "/private", "/var",  "/cores"};
#else
  static const char* const kSystemFolders[] = {"/bin",    "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
                                               "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",   "/var"};
#endif
  for (const char* folder : kSystemFolders) {
    if (LexicalFolder(folder).contains(real)) return std::string(reason::kLinkIntoTheSystem);
  }
  if (!gathered.empty() && LexicalFolder(real).contains(gathered)) return std::string(reason::kLinkToWhatHoldsTheCopy);
  return std::string();
}

void forgetSourceFolders() { sourceFolderGeneration.fetch_add(1, std::memory_order_relaxed); }

EntryCopy copyEntry(const CopyContext& context, const std::string& source, const std::string& destination,
                    const std::string& shown) {
  EntryCopy out;
  struct stat st;
  // Nearly every entry is a plain file: opening it at once tells what it is and serves the
  // copy, without a stat of the path before. The project package is opened as the user named
  // it; any other entry's last name is not followed, so that a link is seen here.
  const bool isPackage = source == context.projectPackage;
  int fd = openSource(source, isPackage);
  if (fd < 0 && errno == ELOOP && !isPackage) {
    // A needed entry that is a link follows the rule of links inside copied folders: one that
    // leads outside the project and every needed entry is kept as a link, never followed, so
    // that a link to a private folder or to "/" brings nothing of it in. Asked to follow such
    // links, it follows them, but never to the root, into the system's folders or to a folder
    // that holds the gathered folder: such an entry fails with the reason.
    const std::optional<std::string> real = platform::realPath(source);
    if (real && !followsEntryLink(context, *real) && ::lstat(source.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (context.dereference) {
        out.kind = EntryKind::Link;
        out.outcome = Outcome::Failed;
        out.failedPath = source;
        out.reason = refusedTarget(*real, context.gatheredPath);
        return out;
      }
      if (!makeFoldersAbove(context, destination, out, shown)) return out;
      out.kind = EntryKind::Link;
      Walk walk(context, out);
      walk.root = source;
      walk.copyItem(source, st, destination, shown, true);
      out.outcome = walk.outcome();
      if (out.linksKeptOutside > 0) out.keptLinkTarget = platform::readLink(source);
      return out;
    }
    fd = openSource(source, true);
  }
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0 && ::stat(source.c_str(), &st) != 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    out.outcome = missing ? Outcome::Missing : Outcome::Failed;
    out.failedPath = source;
    out.reason = missing ? std::string(reason::kMissing) : platform::reasonForError(errno);
    return out;
  }
  out.kind = S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
  // The folders above the destination, made only now that the source is known to exist, and
  // not for an entry that a filter leaves out.
  const std::string name = platform::lastPathComponent(source);
  if (!(S_ISDIR(st.st_mode) ? isClutterFolder(name) : isClutterFile(name)) &&
      !makeFoldersAbove(context, destination, out, shown)) {
    if (fd >= 0) ::close(fd);
    return out;
  }
  Walk walk(context, out);
  walk.opened = fd;
  walk.openedStat = st;
  walk.root = source;
  if (context.exclude && S_ISDIR(st.st_mode)) {
    walk.destRoot = destination;
    walk.relative = projectRelativePath(source, context.exclude->projectFolder);
  }
  walk.copyItem(source, st, destination, shown, true);
  out.outcome = walk.outcome();
  return out;
}

}  // namespace copier
