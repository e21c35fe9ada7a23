// What writes an archive's entries in its format, for the archive destination (which decides
// the entries, their names and modes): a tar through libarchive into a compressed stream, or
// a zip whose entries are compressed on workers.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "copier/Compressors.h"

namespace copier {

struct ArchiveEntry {
  std::string name;       // the whole name, the top folder's included; no trailing "/"
  mode_t type = S_IFREG;  // S_IFREG, S_IFDIR or S_IFLNK
  mode_t perm = 0;
  std::uint64_t size = 0;  // a file's
  timespec mtime = {};
  const std::string* link = nullptr;  // a link's target
};

// Every call but abandon() returns false with `error` when the archive can take no more
// (reason::kCancelled when the run was cancelled).
class ArchiveWriter {
 public:
  virtual ~ArchiveWriter() = default;
  // An entry; a file's bytes follow through data() and endFile().
  virtual bool header(const ArchiveEntry& entry, std::string& error) = 0;
  virtual bool data(const char* bytes, std::size_t length, std::string& error) = 0;
  virtual bool endFile(std::string& error) = 0;
  // The archive's end, its compression finished: every byte is in the output.
  virtual bool close(std::string& error) = 0;
  // Gives the archive up: its workers stop at once and nothing more is written.
  virtual void abandon() = 0;
};

// A zip at `level` (0: stored), its files deflated on `threads` workers.
std::unique_ptr<ArchiveWriter> makeZipWriter(int level, unsigned threads, compress::Output& output);

}  // namespace copier
