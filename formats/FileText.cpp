#include "formats/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace formats {

FileText readFileText(const std::string& path, std::size_t maxBytes) {
  FileText result;
  // Non-blocking, so that opening a pipe with no writer returns at once; only a regular file
  // is read, so a device or a pipe named as a document can neither hang nor flood the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    result.reason = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return result;
  }
  std::string text;
  char buffer[64 * 1024];
  bool failed = false;
  // One byte past the bound tells a file of exactly maxBytes from a longer one, and a file
  // that grows while it is read costs no more than that.
  while (text.size() <= maxBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.reason = std::strerror(errno);
      failed = true;
      break;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (failed) return result;
  if (text.size() > maxBytes) {
    result.tooLarge = true;
    result.reason = "larger than " + std::to_string(maxBytes) + " bytes";
    return result;
  }
  result.text = std::move(text);
  return result;
}

}  // namespace formats
