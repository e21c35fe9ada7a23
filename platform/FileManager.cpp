#include "platform/FileManager.h"

#include "platform/ConfinedFolder.h"
#include "platform/FileCopy.h"
#include "platform/SystemCall.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#if defined(__APPLE__)
#include <stdio.h>  // renamex_np, RENAME_EXCL
#endif

namespace platform {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a deferred write error shows here).
  bool close() noexcept {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Gives a filled copy the source's bytes, permission bits and access and modification times.
bool fill(int in, int out, const struct stat& st) {
#if defined(__APPLE__)
  const struct timespec times[2] = {st.st_atimespec, st.st_mtimespec};
#else
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
#endif
  std::uint64_t copied = 0;
  bool changed = false;
  return detail::copyBytes(in, out, st, copied, changed) && !changed && !fileChangedSince(in, st) &&
         ::fchmod(out, st.st_mode & 01777) == 0 && ::futimens(out, times) == 0;
}

// Moves `from` to `to` only when nothing exists at `to`.
bool renameNoReplace(const char* from, const char* to) {
#if defined(__APPLE__)
  if (::renamex_np(from, to, RENAME_EXCL) == 0) return true;
  if (errno != ENOTSUP && errno != EINVAL) return false;
#elif defined(__linux__)
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
#endif
  // link() refuses an existing destination just as the no-replace rename does.
  if (::link(from, to) != 0) return false;
  ::unlink(from);
  return true;
}

// A name beside `toPath` that no real entry bears: hidden, tagged with the process and a
// per-process counter, and short enough for NAME_MAX whatever the destination's name.
std::string temporaryPathFor(std::string_view folderPrefix, std::string_view name) {
  static std::atomic<unsigned long long> counter{0};
  char tag[64];
  int len = std::snprintf(tag, sizeof tag, ".bindle-tmp-%ld-%llu-", static_cast<long>(::getpid()),
                          counter.fetch_add(1, std::memory_order_relaxed));
  constexpr std::size_t kNameMax = 255;
  std::size_t room = kNameMax - static_cast<std::size_t>(len);
  std::string path;
  path.reserve(folderPrefix.size() + static_cast<std::size_t>(len) + std::min(room, name.size()));
  path.append(folderPrefix);
  path.append(tag, static_cast<std::size_t>(len));
  path.append(name.substr(0, room));
  return path;
}

enum class Outcome { Copied, Failed, Unsupported };

// Writes the copy under a hidden temporary name beside the destination and renames it into
// place without replacing anything; the temporary is removed on any failure.
bool copyThroughTemporaryName(int in, const struct stat& st, std::string_view folderPrefix, std::string_view name,
                              const std::string& toPath) {
  std::string temporary;
  int outFd = -1;
  // A clash is only possible with a leftover of an earlier process that had the same id.
  for (int attempt = 0; attempt < 8 && outFd < 0; ++attempt) {
    temporary = temporaryPathFor(folderPrefix, name);
    outFd = retryOnEintr([&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
    if (outFd < 0 && errno != EEXIST) return false;
  }
  if (outFd < 0) return false;
  FileDescriptor out(outFd);
  bool ok = fill(in, out.get(), st);
  ok = out.close() && ok;
  ok = ok && renameNoReplace(temporary.c_str(), toPath.c_str());
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

#if defined(__linux__) && defined(O_TMPFILE)
// Gives the unnamed file open as `fd` the name `toPath`, never replacing an entry there.
// Linking the descriptor itself is the cheaper way but needs a privilege (CAP_DAC_READ_SEARCH)
// on older kernels; without it the link goes through the descriptor's entry in /proc.
bool linkIntoPlace(int fd, const std::string& toPath) {
  static std::atomic<bool> descriptorLinkRefused{false};
  if (!descriptorLinkRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, toPath.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
  }
  char procPath[48];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, procPath, AT_FDCWD, toPath.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  descriptorLinkRefused.store(true, std::memory_order_relaxed);
  return true;
}

// Writes the copy into a file without a name in the destination folder and links it in only
// when complete. link refuses an existing destination, and a failure or even a crash leaves
// nothing behind. Unsupported where the file system has no unnamed files or /proc is absent.
Outcome copyThroughUnnamedFile(int in, const struct stat& st, std::string_view folderPrefix,
                               const std::string& toPath) {
  static std::atomic<bool> unusable{false};
  if (unusable.load(std::memory_order_relaxed)) return Outcome::Unsupported;

  std::string folder = folderPrefix.empty() ? std::string(".") : std::string(folderPrefix);
  int fd = retryOnEintr([&] { return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
  if (fd < 0) {
    return errno == EOPNOTSUPP || errno == ENOTSUP || errno == EISDIR || errno == EINVAL ? Outcome::Unsupported
                                                                                         : Outcome::Failed;
  }
  FileDescriptor out(fd);
  if (!fill(in, fd, st)) return Outcome::Failed;

  if (!linkIntoPlace(fd, toPath)) {
    if (errno == ENOENT && ::access("/proc/self/fd", X_OK) != 0) {
      unusable.store(true, std::memory_order_relaxed);
      return Outcome::Unsupported;
    }
    return Outcome::Failed;
  }
  // A late write error: the copy is incomplete, so take away the name just given to it.
  if (!out.close()) {
    ::unlink(toPath.c_str());
    return Outcome::Failed;
  }
  return Outcome::Copied;
}
#endif

}  // namespace

bool fileExistsAtPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool fileExistsAtPath(const std::string& path, bool& isDirectory) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    isDirectory = false;
    return false;
  }
  isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool createDirectoryAtPath(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

bool copyFileAtPath(const std::string& source, const std::string& toPath) {
  return detail::copyFile(source, toPath, detail::CopyStrategy::Automatic);
}

bool detail::copyFile(const std::string& source, const std::string& toPath, CopyStrategy strategy) {
  std::size_t slash = toPath.rfind('/');
  std::string_view name =
      slash == std::string::npos ? std::string_view(toPath) : std::string_view(toPath).substr(slash + 1);
  if (name.empty()) return false;
  std::string_view folderPrefix =
      slash == std::string::npos ? std::string_view() : std::string_view(toPath).substr(0, slash + 1);

  // Non-blocking so that a named pipe is refused at once instead of waiting for a writer.
  FileDescriptor in(retryOnEintr([&] { return ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  if (!in.valid()) return false;
  struct stat st;
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

#if defined(__linux__) && defined(O_TMPFILE)
  if (strategy == CopyStrategy::Automatic) {
    switch (copyThroughUnnamedFile(in.get(), st, folderPrefix, toPath)) {
      case Outcome::Copied:
        return true;
      case Outcome::Failed:
        return false;
      case Outcome::Unsupported:
        if (::lseek(in.get(), 0, SEEK_SET) != 0) return false;
        break;
    }
  }
#else
  (void)strategy;
#endif
  return copyThroughTemporaryName(in.get(), st, folderPrefix, name, toPath);
}

bool isSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> readLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // possibly cut short: try again with more room
  }
}

bool createSymbolicLink(const std::string& target, const std::string& at) {
  return ::symlink(target.c_str(), at.c_str()) == 0;
}

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string absolutePathFromWorkingDirectory(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return path;
    buffer.resize(buffer.size() * 2);
  }
  std::string cwd = buffer.data();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

}  // namespace platform
