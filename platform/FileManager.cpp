/*
 * Wraps POSIX path and folder calls in functions that return bools, strings and optionals. Both
 * folder listings open a stream in their own way and share namesIn, which reads and closes it.
 * Reading a link by path, reading one inside an open folder and, on Linux, finding the path behind
 * a descriptor all end in readLinkAt. Nothing is kept between calls, but the working folder and
 * the creation mask belong to the whole process.
 */
#include "platform/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#if defined(__APPLE__)
#include <sys/param.h>
#endif
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

namespace platform {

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

namespace {

// The names in an open folder stream, which it closes; nullopt when it cannot be read.
std::optional<std::vector<std::string>> namesIn(DIR* opened) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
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

}  // namespace

std::optional<std::string> pathOfOpenFile(int fd) {
#if defined(__APPLE__)
  char buffer[MAXPATHLEN];
  if (::fcntl(fd, F_GETPATH, buffer) != 0) return std::nullopt;
  return std::string(buffer);
#else
  return readLink("/proc/self/fd/" + std::to_string(fd));
#endif
}

std::optional<std::vector<std::string>> contentsOfOpenFolder(int fd) {
  // On success the stream owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* opened = ::fdopendir(fd);
  if (!opened) {
    ::close(fd);
    return std::nullopt;
  }
  return namesIn(opened);
}

std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path) {
  DIR* opened = ::opendir(path.c_str());
  if (!opened) return std::nullopt;
  return namesIn(opened);
}

bool isSymbolicLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::string> readLink(const std::string& path) { return readLinkAt(AT_FDCWD, path); }

std::optional<std::string> readLinkAt(int folder, const std::string& name) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    // readlinkat cuts a long target short without saying so, so a full buffer proves nothing: 255
    // bytes are returned at once, 256 go round again with room for 512.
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

mode_t fileCreationMask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The number is octal and follows the six characters of the label; strtoul skips the white
    // space between them.
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  // umask has no read-only form: setting a mask returns the old one, which is put back at once.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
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
    // ERANGE means only that the buffer is too small; on another failure, such as a deleted
    // working folder, the path comes back still relative.
    if (errno != ERANGE) return path;
    buffer.resize(buffer.size() * 2);
  }
  std::string cwd = buffer.data();
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

}  // namespace platform
