/*
 * Writes a file beside its destination and renames it over the final name at the end. create opens
 * the folder and then either the temporary or an existing stream, write appends to that
 * descriptor, and commit ends the work; without a successful commit the destructor removes the
 * temporary. An empty temporary_ marks a stream or a finished file, and fd_ is -1 once commit has
 * closed it, so later writes fail with EBADF.
 */
#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/FileManager.h"
#include "platform/PathUtilities.h"
#include "platform/SystemCall.h"

namespace platform {
namespace {

std::string reason(const std::string& path, const std::string& why) { return path + ": " + why; }
std::string reason(const std::string& path, int error) { return reason(path, std::strerror(error)); }

// The folders of the system's own pseudo-files, where a name is never created or replaced.
bool isSystemFolder(const std::string& realFolder) {
  for (const char* root : {"/dev", "/proc", "/sys"}) {
    const std::string r(root);
    // The added slash keeps whole components apart: "/dev/shm" matches, "/development" does not.
    if (realFolder == r || realFolder.rfind(r + "/", 0) == 0) return true;
  }
  return false;
}

std::string temporaryName(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  // At most 1 + 200 + 8 + 8 = 217 bytes, within the usual limit of 255 for a name.
  std::string out = "." + name.substr(0, 200) + ".bindle-";
  for (int i = 0; i < 8; ++i) out += kDigits[random() % 36];
  return out;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string& error) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->path_ = path;
  // A bare "report.json" would leave an empty folder name, which open refuses; made absolute in /w
  // it gives "/w".
  const std::string absolute = absolutePathFromWorkingDirectory(path);
  file->name_ = lastPathComponent(absolute);
  // lastPathComponent turns "/tmp/" into "tmp", so the trailing slash needs its own test.
  if (file->name_.empty() || file->name_ == "." || file->name_ == ".." || absolute.back() == '/') {
    error = reason(path, "is a folder");
    return nullptr;
  }
  const std::string folder = stringByDeletingLastPathComponent(absolute);
  // The folder is the user's choice, links and all; only the last name is never followed.
  file->folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (file->folderFd_ < 0) {
    error = reason(path, errno);
    return nullptr;
  }
  struct stat st;
  if (::fstatat(file->folderFd_, file->name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = reason(path, "is a folder");
      return nullptr;
    }
    // A symbolic link is none of the kinds tested here: it keeps the default mode 0644 and is
    // replaced by the rename.
    if (S_ISBLK(st.st_mode)) {
      error = reason(path, "is a block device");
      return nullptr;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      // Opening a FIFO waits for a reader, so a signal can interrupt it. temporary_ stays empty,
      // which tells commit that this is a stream.
      file->fd_ = retryOnEintr(
          [&] { return ::openat(file->folderFd_, file->name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC); });
      if (file->fd_ < 0) {
        error = reason(path, errno);
        return nullptr;
      }
      return file;
    }
    // An existing file keeps its permission bits (never setuid, setgid or sticky).
    if (S_ISREG(st.st_mode)) file->mode_ = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    error = reason(path, errno);
    return nullptr;
  } else {
    // fchmod ignores the mask, so it is applied here: 022 gives 0644.
    file->mode_ = 0666 & ~fileCreationMask();
  }
  if (const std::optional<std::string> real = realPath(folder); real && isSystemFolder(*real)) {
    error = reason(path, "lies among the system's devices; use - for standard output");
    return nullptr;
  }
  for (int attempt = 0; attempt < 16 && file->fd_ < 0; ++attempt) {
    file->temporary_ = temporaryName(file->name_);
    file->fd_ =
        ::openat(file->folderFd_, file->temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already taken is worth another random try.
    if (file->fd_ < 0 && errno != EEXIST) break;
  }
  if (file->fd_ < 0) {
    error = reason(path, errno);
    // The destructor must not unlink a name that was never created here.
    file->temporary_.clear();
    return nullptr;
  }
  return file;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlinkat(folderFd_, temporary_.c_str(), 0);
  if (folderFd_ >= 0) ::close(folderFd_);
}

bool OutputFile::write(std::string_view text, std::string& error) {
  if (fd_ < 0 || !writeAll(fd_, text)) {
    error = reason(path_, fd_ < 0 ? EBADF : errno);
    return false;
  }
  return true;
}

bool OutputFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = reason(path_, EBADF);
    return false;
  }
  const bool stream = temporary_.empty();
  // The bytes must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = stream || (::fchmod(fd_, mode_) == 0 && ::fsync(fd_) == 0);
  int failure = ok ? 0 : errno;
  // fd_ is cleared first so that the destructor cannot close it twice; an earlier error is kept
  // over one from close.
  if (::close(std::exchange(fd_, -1)) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && !stream && ::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  // After a failure the name stays set, and the destructor unlinks it.
  if (ok) temporary_.clear();
  if (!ok) error = reason(path_, failure);
  return ok;
}

}  // namespace platform
