#include "platform/ConfinedFolder.h"

#include "platform/SystemCall.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/FileCopy.h"

#if defined(__linux__)
#include <linux/fs.h>  // FICLONE
#include <sys/syscall.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define BINDLE_HAVE_OPENAT2 1
#endif
#endif
#if defined(__APPLE__)
#include <stdio.h>  // renameatx_np, RENAME_EXCL
#endif

namespace platform {
namespace {

constexpr std::string_view kTemporaryPrefix = ".bindle-tmp-";

// Cleared by the front ends on request (and by tests) to write through named temporaries.
std::atomic<bool> unnamedFilesAllowed{true};

// Flags that refuse a link anywhere on the way where the system has such a flag; the names
// handed here are single components, so this is a second guard beside O_NOFOLLOW.
#if defined(__APPLE__) && defined(O_NOFOLLOW_ANY)
constexpr int kNoLinks = O_NOFOLLOW | O_NOFOLLOW_ANY;
#else
constexpr int kNoLinks = O_NOFOLLOW;
#endif

// openat of one name below `dirfd`, refusing links and anything that would leave the folder.
int openBeneath(int dirfd, const std::string& name, int flags, mode_t mode = 0) {
#if defined(BINDLE_HAVE_OPENAT2) && defined(SYS_openat2)
  static std::atomic<bool> openat2Missing{false};
  if (!openat2Missing.load(std::memory_order_relaxed)) {
    struct open_how how = {};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd =
        static_cast<int>(retryOnEintr([&] { return ::syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how); }));
    if (fd >= 0 || errno != ENOSYS) return fd;
    openat2Missing.store(true, std::memory_order_relaxed);
  }
#endif
  return retryOnEintr([&] { return ::openat(dirfd, name.c_str(), flags | kNoLinks, mode); });
}

bool writeAll(int fd, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = retryOnEintr([&] { return ::pwrite(fd, data, size, at); });
    if (n <= 0) return false;
    data += n;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies [from, from + length) of `in` to the same offsets of `out` through a buffer per
// thread. A source that ends early counts as changed. length < 0: to the end.
bool copyRangeByReadWrite(int in, int out, off_t from, off_t length, std::uint64_t& copied, bool& shorter) {
  constexpr std::size_t kBufferSize = 1024 * 1024;
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[kBufferSize]);
  off_t at = from;
  while (length < 0 || at < from + length) {
    std::size_t want = kBufferSize;
    if (length >= 0)
      want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kBufferSize), from + length - at));
    ssize_t n = retryOnEintr([&] { return ::pread(in, buffer.get(), want, at); });
    if (n < 0) return false;
    if (n == 0) {
      shorter = length >= 0;
      return true;
    }
    if (!writeAll(out, buffer.get(), static_cast<std::size_t>(n), at)) return false;
    at += n;
    copied += static_cast<std::uint64_t>(n);
  }
  return true;
}

// The same range, in the kernel where it can (copy_file_range), else by hand.
bool copyRange(int in, int out, off_t from, off_t length, std::uint64_t& copied, bool& shorter) {
#if defined(__linux__)
  static std::atomic<bool> unsupported{false};
  if (!unsupported.load(std::memory_order_relaxed)) {
    off_t inAt = from;
    off_t outAt = from;
    while (inAt < from + length) {
      const auto want = static_cast<std::size_t>(std::min<off_t>(from + length - inAt, off_t{1} << 30));
      ssize_t n = retryOnEintr([&] { return ::copy_file_range(in, &inAt, out, &outAt, want, 0); });
      if (n > 0) {
        copied += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n == 0) {
        shorter = true;
        return true;
      }
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOTSUP) {
        if (errno == ENOSYS) unsupported.store(true, std::memory_order_relaxed);
        return copyRangeByReadWrite(in, out, inAt, from + length - inAt, copied, shorter);
      }
      return false;
    }
    return true;
  }
#endif
  return copyRangeByReadWrite(in, out, from, length, copied, shorter);
}

}  // namespace

bool detail::copyBytes(int in, int out, const struct stat& st, std::uint64_t& copied, bool& changed) {
  copied = 0;
  changed = false;
  const off_t size = st.st_size;
  if (size == 0) {
    // A file that does not report its size is read to its end.
    bool shorter = false;
    return copyRangeByReadWrite(in, out, 0, -1, copied, shorter);
  }
#if defined(__linux__) && defined(FICLONE)
  // A clone shares the blocks: no bytes move at all where the file system offers it.
  static std::atomic<bool> cloneUnsupported{false};
  if (!cloneUnsupported.load(std::memory_order_relaxed)) {
    if (::ioctl(out, FICLONE, in) == 0) {
      copied = static_cast<std::uint64_t>(size);
      return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == ENOSYS || errno == EINVAL) {
      cloneUnsupported.store(true, std::memory_order_relaxed);
    }
  }
#endif
  bool shorter = false;
  // Fewer blocks than the size needs: a sparse file, copied one data region at a time so that
  // its holes stay holes.
  const bool sparse = static_cast<std::uint64_t>(st.st_blocks) * 512 < static_cast<std::uint64_t>(size);
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
  if (sparse) {
    off_t at = 0;
    while (at < size) {
      const off_t data = ::lseek(in, at, SEEK_DATA);
      if (data < 0) {
        if (errno == ENXIO) break;  // only a hole is left
        if (errno != EINVAL) return false;
        // No way to find the holes here: the rest is copied as it is.
        if (!copyRange(in, out, at, size - at, copied, shorter)) return false;
        break;
      }
      off_t hole = ::lseek(in, data, SEEK_HOLE);
      if (hole < 0) return false;
      if (hole > size) hole = size;
      if (!copyRange(in, out, data, hole - data, copied, shorter)) return false;
      if (shorter) break;
      at = hole;
    }
    changed = shorter;
    return ::ftruncate(out, size) == 0;
  }
#else
  (void)sparse;
#endif
  if (!copyRange(in, out, 0, size, copied, shorter)) return false;
  // A file that grew shows in its size afterwards (fileChangedSince).
  changed = shorter;
  return true;
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    plainModes_.store(-1, std::memory_order_relaxed);
  }
  return *this;
}

bool FolderHandle::plainModes() const {
  signed char known = plainModes_.load(std::memory_order_relaxed);
  if (known < 0) {
#if defined(__linux__)
    const bool plain = ::fgetxattr(fd_, "system.posix_acl_default", nullptr, 0) < 0 &&
                       (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP);
#else
    const bool plain = false;
#endif
    known = plain ? 1 : 0;
    plainModes_.store(known, std::memory_order_relaxed);
  }
  return known == 1;
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandle openFolderAtPath(const std::string& path, int& err) {
  const int fd = retryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  err = fd < 0 ? errno : 0;
  return FolderHandle(fd);
}

FolderHandle openChildFolder(const FolderHandle& parent, const std::string& name, int& err) {
  const int fd = openBeneath(parent.fd(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  err = fd < 0 ? errno : 0;
  // Refused for a link: say so rather than "not a folder" where the system mixes them up.
  if (fd < 0 && (err == ENOTDIR || err == EXDEV)) {
    struct stat st;
    if (::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) err = ELOOP;
  }
  return FolderHandle(fd);
}

FolderHandle makeChildFolder(const FolderHandle& parent, const std::string& name, mode_t mode, bool& made, int& err) {
  made = ::mkdirat(parent.fd(), name.c_str(), mode & 0777) == 0;
  if (!made && errno != EEXIST) {
    err = errno;
    return FolderHandle();
  }
  FolderHandle child = openChildFolder(parent, name, err);
  // A new folder inherits setgid from a setgid parent whatever its mode asked: take it off,
  // so that no folder Bindle makes carries a privilege bit.
  struct stat st;
  if (made && child.valid() && ::fstat(child.fd(), &st) == 0 && (st.st_mode & 07000) != 0) {
    ::fchmod(child.fd(), st.st_mode & 0777);
  }
  return child;
}

bool statChild(const FolderHandle& parent, const std::string& name, struct stat& st) {
  return ::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int openChildForReading(const FolderHandle& parent, const std::string& name) {
  const int fd = openBeneath(parent.fd(), name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> readChildLink(const FolderHandle& parent, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(parent.fd(), name.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

bool makeChildLink(const FolderHandle& parent, const std::string& name, const std::string& target, int& err) {
  if (::symlinkat(target.c_str(), parent.fd(), name.c_str()) == 0) return true;
  err = errno;
  return false;
}

std::optional<std::vector<std::string>> namesInFolder(const FolderHandle& folder) {
  const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    std::string_view n(entry->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

bool fileChangedSince(int fd, const struct stat& st) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return true;
#if defined(__APPLE__)
  const bool sameTime =
      now.st_mtimespec.tv_sec == st.st_mtimespec.tv_sec && now.st_mtimespec.tv_nsec == st.st_mtimespec.tv_nsec;
#else
  const bool sameTime = now.st_mtim.tv_sec == st.st_mtim.tv_sec && now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
#endif
  return now.st_dev != st.st_dev || now.st_ino != st.st_ino || now.st_size != st.st_size || !sameTime;
}

void setUnnamedFilesAllowed(bool allowed) { unnamedFilesAllowed.store(allowed, std::memory_order_relaxed); }

bool unnamedFilesEnabled() { return unnamedFilesAllowed.load(std::memory_order_relaxed); }

namespace {

// The process's umask, read once without setting it (umask() sets it, for a moment, for
// every thread); -1 when unknown.
int processUmask() {
#if defined(__linux__)
  static const int mask = [] {
    std::unique_ptr<FILE, int (*)(FILE*)> status(std::fopen("/proc/self/status", "re"), std::fclose);
    if (!status) return -1;
    char line[256];
    while (std::fgets(line, sizeof line, status.get())) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) return static_cast<int>(value & 0777);
    }
    return -1;
  }();
  return mask;
#else
  return -1;
#endif
}

// The mode a copy of `st` is made with: its permission bits. True in `exact` when the file
// comes out with just those bits (no sticky bit, none taken by the umask, no default access
// list in `parent`), so that no fchmod is needed afterwards.
mode_t creationMode(const struct stat& st, const FolderHandle& parent, bool& exact) {
  const mode_t mode = st.st_mode & 0777;
  const int mask = processUmask();
  exact = (st.st_mode & 01000) == 0 && mask >= 0 && (mode & static_cast<mode_t>(mask)) == 0 && parent.plainModes();
  return mode;
}

// Gives the open copy the source's bytes, its mode without setuid/setgid (unless it was made
// with it: modeSet), and its times.
FileWrite fill(int in, int out, const struct stat& st, bool modeSet = false) {
  FileWrite w;
  bool changed = false;
  if (!detail::copyBytes(in, out, st, w.bytes, changed)) {
    w.err = errno ? errno : EIO;
    return w;
  }
  if (changed || fileChangedSince(in, st)) {
    w.changed = true;
    return w;
  }
#if defined(__APPLE__)
  const struct timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
#endif
  if ((!modeSet && ::fchmod(out, st.st_mode & 01777) != 0) || ::futimens(out, times) != 0) {
    w.err = errno;
    return w;
  }
  w.ok = true;
  return w;
}

// Moves `from` in `fromDir` to `to` in `toDir`; without replace only when nothing is there.
bool renameInto(int fromDir, const char* from, int toDir, const char* to, bool replace) {
  if (replace) return ::renameat(fromDir, from, toDir, to) == 0;
#if defined(__APPLE__)
  if (::renameatx_np(fromDir, from, toDir, to, RENAME_EXCL) == 0) return true;
  if (errno != ENOTSUP && errno != EINVAL) return false;
#elif defined(__linux__)
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
#endif
  // link refuses an existing destination just as the no-replace rename does.
  if (::linkat(fromDir, from, toDir, to, 0) != 0) return false;
  ::unlinkat(fromDir, from, 0);
  return true;
}

std::string temporaryName() {
  static std::atomic<unsigned long long> counter{0};
  char tag[64];
  std::snprintf(tag, sizeof tag, "%.*s%ld-%llu", static_cast<int>(kTemporaryPrefix.size()), kTemporaryPrefix.data(),
                static_cast<long>(::getpid()), counter.fetch_add(1, std::memory_order_relaxed));
  return tag;
}

FileWrite failedWith(int err) {
  FileWrite w;
  w.err = err;
  w.exists = err == EEXIST;
  return w;
}

// Set once an unnamed file could not be linked at all (no /proc for the link): every later
// file goes through a named temporary.
std::atomic<bool> unnamedLinkUnusable{false};

#if defined(__linux__) && defined(O_TMPFILE)
// Links the unnamed file open as `fd` in as `name`; refuses an existing entry. Linking the
// descriptor itself is the cheaper way but needs a privilege (CAP_DAC_READ_SEARCH) on older
// kernels; without it the link goes through the descriptor's entry in /proc.
bool linkIntoPlace(int fd, const FolderHandle& parent, const std::string& name) {
  static std::atomic<bool> descriptorLinkRefused{false};
  if (!descriptorLinkRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", parent.fd(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
  }
  char procPath[48];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, procPath, parent.fd(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  descriptorLinkRefused.store(true, std::memory_order_relaxed);
  return true;
}
#endif

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : parent_(other.parent_),
      temporaries_(other.temporaries_),
      fd_(std::exchange(other.fd_, -1)),
      temporary_(std::move(other.temporary_)) {
  other.temporary_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    drop();
    parent_ = other.parent_;
    temporaries_ = other.temporaries_;
    fd_ = std::exchange(other.fd_, -1);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
  }
  return *this;
}

PendingFile::~PendingFile() { drop(); }

void PendingFile::drop() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlinkat(temporaries_->fd(), std::exchange(temporary_, {}).c_str(), 0);
}

PendingFile PendingFile::create(const FolderHandle& parent, const FolderHandle& temporaries, mode_t mode, bool unnamed,
                                int& err) {
  PendingFile pending;
  pending.parent_ = &parent;
  pending.temporaries_ = &temporaries;
#if defined(__linux__) && defined(O_TMPFILE)
  if (unnamed && unnamedFilesAllowed.load(std::memory_order_relaxed) &&
      !unnamedLinkUnusable.load(std::memory_order_relaxed)) {
    pending.fd_ = retryOnEintr([&] { return ::openat(parent.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
    if (pending.fd_ >= 0) return pending;
    // The file system has no unnamed files: a named temporary instead. Other errors are real.
    if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != EISDIR && errno != EINVAL) {
      err = errno;
      return pending;
    }
  }
#else
  (void)unnamed;
#endif
  // A clash is only possible with a leftover of an earlier process that had the same id.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = temporaryName();
    const int fd = openBeneath(temporaries.fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      pending.fd_ = fd;
      pending.temporary_ = std::move(name);
      return pending;
    }
    if (errno != EEXIST) {
      err = errno;
      return pending;
    }
  }
  err = EEXIST;
  return pending;
}

bool PendingFile::place(const std::string& name, bool replace, int& err) {
  if (fd_ < 0) {
    err = EBADF;
    return false;
  }
  const int fd = std::exchange(fd_, -1);
  if (temporary_.empty()) {
#if defined(__linux__) && defined(O_TMPFILE)
    if (replace || !linkIntoPlace(fd, *parent_, name)) {
      err = replace ? EINVAL : errno;
      if (err == ENOENT && ::access("/proc/self/fd", X_OK) != 0) {
        unnamedLinkUnusable.store(true, std::memory_order_relaxed);
        err = EOPNOTSUPP;
      }
      ::close(fd);
      return false;
    }
    // A late write error: the file is incomplete, so take away the name just given to it.
    if (::close(fd) != 0) {
      err = errno;
      ::unlinkat(parent_->fd(), name.c_str(), 0);
      return false;
    }
    return true;
#endif
  }
  const std::string temporary = std::exchange(temporary_, {});
  if (::close(fd) != 0 || !renameInto(temporaries_->fd(), temporary.c_str(), parent_->fd(), name.c_str(), replace)) {
    err = errno;
    ::unlinkat(temporaries_->fd(), temporary.c_str(), 0);
    return false;
  }
  return true;
}

FileWrite writeChildFile(const FolderHandle& parent, const std::string& name, int in, const struct stat& st,
                         const FolderHandle& temporaries, bool replace) {
  bool exact = false;
  const mode_t mode = creationMode(st, parent, exact);
  // Replacing goes through a name: an unnamed file can only be linked where nothing is.
  for (bool unnamed = !replace;; unnamed = false) {
    int err = 0;
    PendingFile pending = PendingFile::create(parent, temporaries, mode, unnamed, err);
    if (!pending.valid()) return failedWith(err);
    const bool wasUnnamed = pending.isUnnamed();
    FileWrite w = fill(in, pending.fd(), st, exact);
    if (!w.ok) return w;
    if (pending.place(name, replace, err)) return w;
    // No link for unnamed files on this system: once more through a named temporary.
    if (!(wasUnnamed && err == EOPNOTSUPP)) return failedWith(err);
    if (::lseek(in, 0, SEEK_SET) != 0) return failedWith(errno);
  }
}

FileWrite writeNewChildFile(const FolderHandle& parent, const std::string& name, int in, const struct stat& st) {
  bool exact = false;
  const mode_t mode = creationMode(st, parent, exact);
  // One name, made new: O_EXCL refuses whatever stands there, a link included, so a plain
  // openat stays inside the folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return failedWith(EINVAL);
  const int fd = retryOnEintr(
      [&] { return ::openat(parent.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoLinks | O_CLOEXEC, mode); });
  if (fd < 0) return failedWith(errno);
  FileWrite w = fill(in, fd, st, exact);
  if (::close(fd) != 0 && w.ok) {
    w.ok = false;
    w.err = errno;
  }
  // An incomplete copy never stays under its name.
  if (!w.ok) ::unlinkat(parent.fd(), name.c_str(), 0);
  return w;
}

FolderHandle makeStagingFolder(const FolderHandle& folder, std::string& name, int& err) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    name = temporaryName();
    // Only this user may enter it: what is inside is for nobody's eyes until it is moved.
    if (::mkdirat(folder.fd(), name.c_str(), 0700) == 0) return openChildFolder(folder, name, err);
    if (errno != EEXIST) {
      err = errno;
      return FolderHandle();
    }
  }
  err = EEXIST;
  return FolderHandle();
}

bool moveChildren(const FolderHandle& from, const FolderHandle& to, int& err) {
  const std::optional<std::vector<std::string>> names = namesInFolder(from);
  if (!names) {
    err = errno ? errno : EIO;
    return false;
  }
  for (const std::string& name : *names) {
    if (!renameInto(from.fd(), name.c_str(), to.fd(), name.c_str(), false)) {
      err = errno;
      return false;
    }
  }
  return true;
}

namespace {

// Folders deeper than this below a folder being removed are moved up into the temporaries
// folder and removed from there, so that a tree of any depth is removed holding at most this
// many descriptors and as many frames.
constexpr int kRemovalDepth = 64;

// Removes everything below the folder `name` of `parent`, and the folder, never through a
// link: a link inside is removed as a link. Folders past kRemovalDepth are moved into
// `temporaries` as ".bindle-tmp-*" and noted in `moved`, for the caller to remove in turn.
// err: the first failure's errno (the rest is still removed where it can be).
bool removeTree(const FolderHandle& parent, const std::string& name, const FolderHandle& temporaries,
                std::vector<std::string>& moved, int& err, int depth = 0) {
  FolderHandle folder = openChildFolder(parent, name, err);
  if (!folder.valid()) return false;
  bool ok = true;
  const auto failed = [&](int why) {
    if (ok) err = why;
    ok = false;
  };
  if (const std::optional<std::vector<std::string>> names = namesInFolder(folder)) {
    for (const std::string& child : *names) {
      struct stat st;
      if (!statChild(folder, child, st)) continue;
      int childErr = 0;
      if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(folder.fd(), child.c_str(), 0) != 0) failed(errno);
      } else if (depth + 1 < kRemovalDepth) {
        if (!removeTree(folder, child, temporaries, moved, childErr, depth + 1)) failed(childErr);
      } else {
        std::string aside;
        if (moveChildAside(folder, child, temporaries, aside, childErr)) {
          moved.push_back(std::move(aside));
        } else {
          failed(childErr);
        }
      }
    }
  } else {
    failed(errno ? errno : EIO);
  }
  if (::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) == 0) return ok;
  failed(errno);
  return false;
}

// The same, then whatever it moved up, until nothing is left.
bool removeTree(const FolderHandle& parent, const std::string& name, const FolderHandle& temporaries, int& err) {
  std::vector<std::string> moved;
  bool ok = removeTree(parent, name, temporaries, moved, err);
  while (!moved.empty()) {
    const std::string next = std::move(moved.back());
    moved.pop_back();
    // What was moved may have been swapped for a link since: that goes as a link.
    struct stat st;
    int movedErr = 0;
    const bool removed = statChild(temporaries, next, st) && !S_ISDIR(st.st_mode)
                             ? ::unlinkat(temporaries.fd(), next.c_str(), 0) == 0 || (movedErr = errno, false)
                             : removeTree(temporaries, next, temporaries, moved, movedErr);
    if (!removed && ok) {
      ok = false;
      err = movedErr;
    }
  }
  return ok;
}

bool removeTree(const FolderHandle& parent, const std::string& name) {
  int err = 0;
  return removeTree(parent, name, parent, err);
}

}  // namespace

bool removeChild(const FolderHandle& parent, const std::string& name, const FolderHandle& temporaries, int& err) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    err = EINVAL;
    return false;
  }
  // Unlinking never follows a link; only a folder (seen without following) is walked, and a
  // folder swapped for a link meanwhile fails to open as a folder and is unlinked as a link.
  struct stat st;
  if (!statChild(parent, name, st)) {
    err = errno;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent.fd(), name.c_str(), 0) == 0) return true;
    err = errno;
    return false;
  }
  if (removeTree(parent, name, temporaries, err)) return true;
  if (err == ELOOP && ::unlinkat(parent.fd(), name.c_str(), 0) == 0) return true;
  return false;
}

bool moveChildAside(const FolderHandle& parent, const std::string& name, const FolderHandle& temporaries,
                    std::string& aside, int& err) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    aside = temporaryName();
    if (renameInto(parent.fd(), name.c_str(), temporaries.fd(), aside.c_str(), false)) return true;
    if (errno != EEXIST) break;
  }
  err = errno;
  aside.clear();
  return false;
}

bool moveChildBack(const FolderHandle& temporaries, const std::string& aside, const FolderHandle& parent,
                   const std::string& name) {
  return renameInto(temporaries.fd(), aside.c_str(), parent.fd(), name.c_str(), false);
}

bool removeAside(const FolderHandle& temporaries, const std::string& aside) {
  if (!aside.starts_with(kTemporaryPrefix)) return false;
  int err = 0;
  return removeChild(temporaries, aside, temporaries, err);
}

bool replaceChildWithLink(const FolderHandle& parent, const std::string& name, const std::string& target,
                          const FolderHandle& temporaries, int& err) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string temporary = temporaryName();
    if (::symlinkat(target.c_str(), temporaries.fd(), temporary.c_str()) != 0) {
      if (errno == EEXIST) continue;
      err = errno;
      return false;
    }
    if (renameInto(temporaries.fd(), temporary.c_str(), parent.fd(), name.c_str(), true)) return true;
    err = errno;
    ::unlinkat(temporaries.fd(), temporary.c_str(), 0);
    return false;
  }
  err = EEXIST;
  return false;
}

bool removeStagingFolder(const FolderHandle& folder, const std::string& name) {
  if (!name.starts_with(kTemporaryPrefix) || name.find('/') != std::string::npos) return false;
  return removeTree(folder, name);
}

bool lockFolder(const FolderHandle& folder, double timeoutSeconds, int& err) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    if (::flock(folder.fd(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      err = errno;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      err = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::size_t removeStaleTemporaries(const FolderHandle& folder) {
  std::size_t removed = 0;
  const std::optional<std::vector<std::string>> names = namesInFolder(folder);
  if (!names) return 0;
  for (const std::string& name : *names) {
    if (!name.starts_with(kTemporaryPrefix)) continue;
    struct stat st;
    if (!statChild(folder, name, st)) continue;
    // A file or a link (a temporary link of a replacing write) is unlinked, never followed.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? ::unlinkat(folder.fd(), name.c_str(), 0) == 0
                                                   : S_ISDIR(st.st_mode) && removeTree(folder, name)) {
      ++removed;
    }
  }
  return removed;
}

std::string reasonForError(int err) {
  switch (err) {
    case ENOENT:
      return "missing";
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOSPC:
      return "no space left on device";
    case EDQUOT:
      return "disk quota exceeded";
    case ELOOP:
      return "a symbolic link stands there";
    case ENOTDIR:
      return "not a folder";
    case EEXIST:
      return "exists already";
    case EROFS:
      return "read-only file system";
    case EFBIG:
      return "file too large";
    case ENAMETOOLONG:
      return "name too long";
    default: {
      std::string text = std::strerror(err);
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}

}  // namespace platform
