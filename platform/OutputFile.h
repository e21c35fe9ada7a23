// A file that Bindle writes outside any gathered folder (the JSON report): written under a
// private temporary name in the folder it goes to and renamed into place only when complete,
// so that a link planted at the final name is replaced as a name and its target is never
// opened, and an existing file is replaced only whole. A device, FIFO or socket named
// directly (/dev/null, /dev/full, a named pipe) is written in place, as a stream.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace platform {

class OutputFile {
 public:
  // Prepares `path` for writing: checks the folder, and makes the temporary there (so that a
  // path that cannot be written fails now, before any work). Nullptr and a one-line reason
  // (naming the path) when it cannot be written: a folder at that name, a missing folder, a
  // block device, or a name in /dev, /proc or /sys that is not a device or pipe.
  static std::unique_ptr<OutputFile> create(const std::string& path, std::string& error);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends all of `text`; false and the reason when it could not be written.
  bool write(std::string_view text, std::string& error);
  // Flushes the bytes to disk and moves the file into place (or, for a stream, closes it);
  // false and the reason when that failed, in which case nothing is left at the temporary name.
  bool commit(std::string& error);

 private:
  OutputFile() = default;
  std::string path_;
  std::string name_;       // the final name in folderFd_
  std::string temporary_;  // the temporary's name in folderFd_; empty for a stream
  int folderFd_ = -1;
  int fd_ = -1;
  mode_t mode_ = 0644;
};

}  // namespace platform
