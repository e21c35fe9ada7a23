// Where the gather writes: the gathered folder on disk, or an archive. The engine plans the
// entries, walks the sources, decides what each needed entry becomes (a file, a folder, a
// link, left out) and reports the outcomes; a Destination only puts entries in place.
//
// Every path handed to a Destination is relative to its root (the gathered folder, or the
// archive's top folder), "/"-separated and lexically normal: no "", ".", ".." or "//" parts,
// no leading or trailing "/". The root itself is never written as an entry.
//
// The engine calls, for each entry it writes:
//   ensureFolderExists(parent)   the folders above each entry (asked again for every entry:
//                                a destination answers from what it has made)
//   inspect(path)                what stands there already (a fresh archive: nothing)
//   writeFile / makeFolder / makeLink
// and finish() once at the end (also after a cancel, with cancelled = true).
//
// When concurrent() is false the engine calls a Destination from one thread at a time and in
// list order (the order a one-worker run writes in); when true, from several workers at once,
// but never for the same path twice at the same time.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace copier {

// A regular file opened for reading, with what fstat said of it when it was opened.
struct SourceFile {
  int fd = -1;          // positioned at offset 0
  struct stat st = {};  // st_size, st_mode (setuid/setgid must not be carried), st_mtim
  std::string path;     // for messages
};

// The result of one Destination operation.
struct WriteStatus {
  bool ok = true;
  // Something already stands at the path (writeFile with replace = false, makeLink,
  // makeFolder when a non-folder is there): the engine compares or reports it.
  bool exists = false;
  // Why it failed, in a few words: "permission denied", "no space left on device", "a symbolic
  // link stands where a folder is needed", "changed while copying", ...
  std::string reason;
  std::uint64_t bytes = 0;  // bytes of the file written

  static WriteStatus failure(std::string why, bool exists = false) {
    WriteStatus s;
    s.ok = false;
    s.exists = exists;
    s.reason = std::move(why);
    return s;
  }
};

// What stands at a path of the destination (links never followed).
struct DestinationEntry {
  enum class Kind { Nothing, File, Folder, Link, Other };
  Kind kind = Kind::Nothing;
  std::uint64_t size = 0;
};

class Destination {
 public:
  virtual ~Destination() = default;

  // The root as the log shows it: the gathered folder's full path, or for an archive the
  // archive's path joined with its top folder's name.
  virtual std::string displayRoot() const = 0;
  // See the top of this file.
  virtual bool concurrent() const = 0;

  // Makes the folder `path` and every missing folder above it; an existing folder is fine.
  // A link or a file where a folder is needed is a failure with its reason.
  virtual WriteStatus ensureFolderExists(const std::string& path) = 0;
  // Makes the one folder `path` (its parent exists). made: false when a folder was there.
  virtual WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) = 0;
  // Writes the whole of `source` to `path`: complete before the name points to it, no
  // partial file left on any failure, holes kept where the medium can, permission bits
  // without setuid/setgid, the modification time kept. A source whose size or identity
  // changes while it is read is a failure "changed while copying" (see sourceChanged).
  // replace = false: an existing entry is never touched (exists = true in the result);
  // replace = true: an existing regular file is replaced in one step.
  virtual WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) = 0;
  // Makes a symbolic link holding `target` as it is; never replaces anything.
  virtual WriteStatus makeLink(const std::string& path, const std::string& target) = 0;

  // What stands at `path`; an archive being written returns what it has written so far
  // (Nothing is always correct for a fresh archive: the engine then writes everything).
  virtual DestinationEntry inspect(const std::string& path) = 0;
  // The entry at `path` opened for reading its bytes (the engine compares them with the
  // source); -1 when it is no regular file or cannot be read. The caller closes it.
  virtual int openForReading(const std::string& path) = 0;
  // The target text of the link at `path`.
  virtual std::optional<std::string> readLink(const std::string& path) = 0;
  // The names in the folder at `path`, any order.
  virtual std::optional<std::vector<std::string>> listFolder(const std::string& path) = 0;
  // True when the folder `path` ("" the root) was made by this run, so nothing stood in it
  // but what this run wrote: the engine then writes without asking inspect() first (a name
  // this run wrote already still comes back as exists). A fresh archive: always true.
  virtual bool isFresh(const std::string& path) {
    (void)path;
    return false;
  }

  // For an update: from now on what stands where another kind of entry goes is replaced
  // instead of refused, never through a link. ensureFolderExists and makeFolder put a folder
  // where a file or a link stands; writeFile with replace = true and replaceLink put theirs
  // where a file, a link or a folder stands, the folder moved aside until the new entry is in
  // place. false: this destination cannot (an archive, which is always new).
  virtual bool replaceOtherKinds() { return false; }
  // Makes a symbolic link holding `target` at `path`, replacing what stands there in one step.
  virtual WriteStatus replaceLink(const std::string& path, const std::string& target) {
    (void)path;
    (void)target;
    return WriteStatus::failure("cannot be replaced here");
  }
  // Removes the file, the link (as a link, never followed) or the folder with everything in
  // it at `path`.
  virtual WriteStatus remove(const std::string& path) {
    (void)path;
    return WriteStatus::failure("cannot be removed here");
  }

  // Called once after the last entry. An archive writes its end and moves itself into place
  // here (cancelled: it removes what it wrote). false with `error` set: the whole output is
  // unusable, and the engine reports one "Couldn't" line for it.
  virtual bool finish(bool cancelled, std::string& error) = 0;
};

// True when the file open as `source.fd` is no longer the one that was opened (another
// identity, size or modification time): the copy just made of it may be torn.
bool sourceChanged(const SourceFile& source);

// The archives Bindle writes, each known by the end of its name in any case.
enum class ArchiveFormat { Zip, Tar, TarGz, TarBz2, TarXz, TarZst };

struct ArchiveName {
  std::string_view extension;  // ".tar.gz"
  ArchiveFormat format;
};

// Every name an archive may end in, the usual one of each format first.
const std::vector<ArchiveName>& archiveNames();
// The format named by the end of `path` ("App.TGZ" -> TarGz), or none.
std::optional<ArchiveFormat> archiveFormatOf(std::string_view path);
// The names for a message: ".zip, .tar, .tar.gz (.tgz), ...".
std::string archiveNamesText();

// The compression levels a format takes; none for a plain .tar.
struct CompressionLevels {
  int lowest = 0;
  int highest = 0;
  int usual = 0;  // the format's own tools' default
};
std::optional<CompressionLevels> compressionLevelsOf(ArchiveFormat format);

// How an archive is compressed: on `threads` threads (0: one per core) at `level` (absent:
// the format's usual level).
struct ArchiveSettings {
  unsigned threads = 0;
  std::optional<int> level;
};

// The archive destination: writes into a new archive at `archivePath` (its format from the
// name's end, see archiveNames), whose entries all lie below `rootName`. nullptr with
// `error` set when it cannot be made (it exists already, an unknown name, a level the format
// does not take, archive output not built in). `cancel`, when set, stops a file being
// written within a chunk: the archive is then given up. Defined in its own file so a build
// can leave it out.
std::unique_ptr<Destination> makeArchiveDestination(const std::string& archivePath, const std::string& rootName,
                                                    std::string& error, const std::atomic<bool>* cancel = nullptr,
                                                    const ArchiveSettings& settings = {});

}  // namespace copier
