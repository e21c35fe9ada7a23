// The archive destination: the gathered project streamed into a new archive (a zip, or a tar
// through libarchive, plain or compressed: see archiveNames), every entry below one top
// folder, with the modes, link targets and bytes the gathered folder would hold. The
// compression runs on the gather's threads (Compressors.h, ZipWriter.cpp). An archive that
// holds an entry others (or the group) may not read is itself not readable by them. Nothing stands under the archive's
// name until the archive is complete: it is written to an unnamed file beside it (where the file system has none, to a
// named temporary) and linked into place at the end, which fails rather than replace anything that appeared there
// meanwhile. A failed or cancelled run leaves nothing.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "copier/ArchiveWriter.h"
#include "copier/Destination.h"
#include "copier/Reasons.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"
#include "platform/SystemCall.h"

namespace copier {
namespace {

timespec modificationTime(const struct stat& st) {
#if defined(__APPLE__)
  return st.st_mtimespec;
#else
  return st.st_mtim;
#endif
}

// True for a well-formed UTF-8 string.
bool isUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

// libarchive reads and stores names by the thread's locale. While it writes one entry the
// thread's locale is UTF-8 for names that are UTF-8, so that they are stored as such (and
// flagged so in a zip) whatever the process's locale is, and "C" for names that are not, so
// that those are kept byte for byte and never flagged as UTF-8.
class NameLocale {
 public:
  explicit NameLocale(bool utf8) {
    if (locale_t l = utf8 ? utf8Locale() : plainLocale()) previous_ = ::uselocale(l);
  }
  ~NameLocale() {
    if (previous_) ::uselocale(previous_);
  }
  NameLocale(const NameLocale&) = delete;
  NameLocale& operator=(const NameLocale&) = delete;

 private:
  static locale_t utf8Locale() {
    static const locale_t utf8 = [] {
      for (const char* name : {"C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8"}) {
        if (locale_t l = ::newlocale(LC_CTYPE_MASK, name, nullptr)) return l;
      }
      return locale_t(nullptr);
    }();
    return utf8;
  }
  static locale_t plainLocale() {
    static const locale_t plain = ::newlocale(LC_CTYPE_MASK, "C", nullptr);
    return plain;
  }

  locale_t previous_ = nullptr;
};

std::string archiveReason(struct archive* a) {
  const int err = archive_errno(a);
  if (err > 0) return platform::reasonForError(err);
  const char* text = archive_error_string(a);
  return text ? text : "the archive could not be written";
}

// A tar written by libarchive (the format alone) into a stream compressor of Bindle's.
class TarWriter final : public ArchiveWriter {
 public:
  TarWriter(compress::Output& output) : output_(output) {}
  ~TarWriter() override { abandon(); }
  TarWriter(const TarWriter&) = delete;
  TarWriter& operator=(const TarWriter&) = delete;

  bool start(ArchiveFormat format, int level, unsigned threads, std::string& error) {
    archive_ = archive_write_new();
    entry_ = archive_entry_new();
    if (!archive_ || !entry_) {
      error = "out of memory";
      return false;
    }
    compressor_ = compress::makeStreamCompressor(format, level, threads, output_, error);
    if (!compressor_) return false;
    int status = archive_write_set_format_pax_restricted(archive_);
    // A compressed tar ends with its last entry; a plain one fills its last 10 KiB record.
    if (status == ARCHIVE_OK && format != ArchiveFormat::Tar)
      status = archive_write_set_bytes_in_last_block(archive_, 1);
    if (status == ARCHIVE_OK) status = archive_write_open(archive_, this, nullptr, &TarWriter::compressed, nullptr);
    if (status != ARCHIVE_OK) {
      error = archiveReason(archive_);
      return false;
    }
    return true;
  }

  bool header(const ArchiveEntry& e, std::string& error) override {
    const NameLocale names(isUtf8(e.name) && (!e.link || isUtf8(*e.link)));
    archive_entry_clear(entry_);
    archive_entry_copy_pathname(entry_, e.name.c_str());
    archive_entry_set_filetype(entry_, e.type);
    archive_entry_set_perm(entry_, e.perm);
    archive_entry_set_size(entry_, static_cast<la_int64_t>(e.size));
    archive_entry_set_mtime(entry_, e.mtime.tv_sec, e.mtime.tv_nsec);
    archive_entry_set_uid(entry_, ::getuid());
    archive_entry_set_gid(entry_, ::getgid());
    if (e.link) archive_entry_copy_symlink(entry_, e.link->c_str());
    if (archive_write_header(archive_, entry_) < ARCHIVE_WARN) return failed(error);
    return true;
  }

  bool data(const char* bytes, std::size_t length, std::string& error) override {
    if (archive_write_data(archive_, bytes, length) != static_cast<la_ssize_t>(length)) return failed(error);
    return true;
  }

  bool endFile(std::string& error) override {
    if (archive_write_finish_entry(archive_) < ARCHIVE_WARN) return failed(error);
    return true;
  }

  bool close(std::string& error) override {
    if (archive_write_close(archive_) != ARCHIVE_OK) return failed(error);
    return compressor_->finish(error);
  }

  void abandon() override {
    if (archive_) {
      // Closed before it is freed: libarchive frees what it holds only on a close. The tar's
      // last bytes then go nowhere.
      abandoned_ = true;
      archive_write_close(archive_);
      archive_write_free(archive_);
      archive_ = nullptr;
    }
    if (entry_) {
      archive_entry_free(entry_);
      entry_ = nullptr;
    }
    compressor_.reset();
  }

 private:
  bool failed(std::string& error) {
    error = why_.empty() ? archiveReason(archive_) : why_;
    return false;
  }

  // libarchive's writer: the tar's bytes into the compressor.
  static la_ssize_t compressed(struct archive* a, void* client, const void* buffer, std::size_t length) {
    auto* self = static_cast<TarWriter*>(client);
    if (self->abandoned_) return static_cast<la_ssize_t>(length);
    if (!self->compressor_->write(buffer, length, self->why_)) {
      archive_set_error(a, -1, "%s", self->why_.c_str());
      return -1;
    }
    return static_cast<la_ssize_t>(length);
  }

  compress::Output& output_;
  struct archive* archive_ = nullptr;
  struct archive_entry* entry_ = nullptr;
  std::unique_ptr<compress::StreamCompressor> compressor_;
  std::string why_;  // why the compressor failed
  bool abandoned_ = false;
};

class ArchiveDestination final : public Destination {
 public:
  ArchiveDestination(std::string path, std::string root, platform::FolderHandle folder, mode_t mask,
                     const std::atomic<bool>* cancel)
      : path_(std::move(path)), root_(std::move(root)), folder_(std::move(folder)), mask_(mask), cancel_(cancel) {
    ::clock_gettime(CLOCK_REALTIME, &now_);
  }

  // Makes the file the archive is written to until it is complete, beside where it goes;
  // false with the errno in `err`.
  bool makeTemporary(int& err) {
    pending_ = platform::PendingFile::create(folder_, folder_, 0666, platform::unnamedFilesEnabled(), err);
    if (pending_.valid()) output_ = std::make_unique<compress::Output>(pending_.fd(), cancel_);
    return pending_.valid();
  }

  ~ArchiveDestination() override { discard(); }

  // Starts the archive: its format and compression, and the top folder.
  bool start(ArchiveFormat format, int level, unsigned threads, std::string& error) {
    if (format == ArchiveFormat::Zip) {
      writer_ = makeZipWriter(level, threads, *output_);
    } else {
      auto tar = std::make_unique<TarWriter>(*output_);
      if (!tar->start(format, level, threads, error)) return false;
      writer_ = std::move(tar);
    }
    written_.emplace(std::string(), Written::of(DestinationEntry::Kind::Folder));
    if (!header(std::string(), S_IFDIR, 0777 & ~mask_, 0, now_, nullptr)) {
      error = broken_;
      return false;
    }
    return true;
  }

  std::string displayRoot() const override { return platform::stringByAppendingPathComponent(path_, root_); }
  bool concurrent() const override { return false; }

  WriteStatus ensureFolderExists(const std::string& path) override {
    if (path.empty()) return {};
    for (std::size_t end = 0; end != std::string::npos;) {
      end = path.find('/', end + 1);
      const std::string folder = path.substr(0, end);
      auto it = written_.find(folder);
      if (it != written_.end()) {
        if (it->second.kind != DestinationEntry::Kind::Folder) return notAFolder(it->second.kind);
        continue;
      }
      if (!addFolder(folder)) return brokenStatus();
    }
    return {};
  }

  WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override {
    made = false;
    auto it = written_.find(path);
    if (it != written_.end()) {
      if (it->second.kind == DestinationEntry::Kind::Folder) return {};
      return notAFolder(it->second.kind);
    }
    WriteStatus status = ensureFolderExists(platform::stringByDeletingLastPathComponent(path));
    if (!status.ok) return status;
    if (!addFolder(path, mode)) return brokenStatus();
    made = true;
    return {};
  }

  WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) override {
    if (written_.contains(path)) {
      // What an archive holds is never rewritten: two different files for one name fail.
      return replace ? WriteStatus::failure("an archive's entry cannot be replaced")
                     : WriteStatus::failure(std::string(reason::kExistsAlready), true);
    }
    WriteStatus status = ensureFolderExists(platform::stringByDeletingLastPathComponent(path));
    if (!status.ok) return status;
    const auto size = static_cast<std::uint64_t>(source.st.st_size);
    if (!header(path, S_IFREG, source.st.st_mode & 01777, size, modificationTime(source.st), nullptr)) {
      return brokenStatus();
    }
    if (!buffer_) buffer_.reset(new char[kChunk]);
    std::uint64_t done = 0;
    while (done < size) {
      // A big file takes seconds to compress: a cancel stops it between chunks.
      if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
        breakOn(std::string(reason::kCancelled));
        return WriteStatus::failure(std::string(reason::kCancelled));
      }
      const ssize_t n =
          ::read(source.fd, buffer_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - done)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return breakOn(source.path + " could not be read: " + platform::reasonForError(errno));
      if (n == 0) break;
      std::string why;
      if (!writer_->data(buffer_.get(), static_cast<std::size_t>(n), why)) {
        breakOn(why);
        return WriteStatus::failure(why);
      }
      done += static_cast<std::uint64_t>(n);
    }
    // The entry's header promised `size` bytes of this file: a file that changed is torn in
    // the archive, which is then given up rather than left with a partial file in it.
    if (done != size || sourceChanged(source)) {
      breakOn(source.path + " changed while it was archived");
      return WriteStatus::failure(std::string(reason::kChangedWhileCopying));
    }
    std::string why;
    if (!writer_->endFile(why)) {
      breakOn(why);
      return WriteStatus::failure(why);
    }
    Written w = Written::of(DestinationEntry::Kind::File, size);
    w.source = source.path;
    w.identity = source.st;
    record(path, std::move(w));
    status.bytes = size;
    return status;
  }

  WriteStatus makeLink(const std::string& path, const std::string& target) override {
    if (written_.contains(path)) return WriteStatus::failure(std::string(reason::kExistsAlready), true);
    WriteStatus status = ensureFolderExists(platform::stringByDeletingLastPathComponent(path));
    if (!status.ok) return status;
    if (!header(path, S_IFLNK, 0777, 0, now_, &target)) return brokenStatus();
    Written w = Written::of(DestinationEntry::Kind::Link);
    w.link = target;
    record(path, std::move(w));
    return {};
  }

  DestinationEntry inspect(const std::string& path) override {
    // A file or link where a folder above it should be.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      auto it = written_.find(path.substr(0, slash));
      if (it == written_.end()) break;
      if (it->second.kind != DestinationEntry::Kind::Folder) return {DestinationEntry::Kind::Other, 0};
    }
    auto it = written_.find(path);
    if (it == written_.end()) return {};
    return {it->second.kind, it->second.size};
  }

  // The bytes an entry holds are those of the file it was read from, as long as that file
  // is still the one that was read.
  int openForReading(const std::string& path) override {
    auto it = written_.find(path);
    if (it == written_.end() || it->second.kind != DestinationEntry::Kind::File) return -1;
    const int fd = ::open(it->second.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    SourceFile reopened{fd, it->second.identity, it->second.source};
    if (sourceChanged(reopened)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  std::optional<std::string> readLink(const std::string& path) override {
    auto it = written_.find(path);
    if (it == written_.end() || it->second.kind != DestinationEntry::Kind::Link) return std::nullopt;
    return it->second.link;
  }

  std::optional<std::vector<std::string>> listFolder(const std::string& path) override {
    auto it = written_.find(path);
    if (it == written_.end() || it->second.kind != DestinationEntry::Kind::Folder) return std::nullopt;
    auto names = children_.find(path);
    return names == children_.end() ? std::vector<std::string>() : names->second;
  }

  bool finish(bool cancelled, std::string& error) override {
    if (!writer_) {
      error = broken_.empty() ? "the archive was finished already" : broken_;
      return false;
    }
    if (cancelled || !broken_.empty()) {
      error = cancelled || broken_ == reason::kCancelled ? std::string(reason::kCancelledSoNoArchive)
                                                         : broken_ + ", so no archive was written";
      discard();
      return false;
    }
    std::string why;
    if (!writer_->close(why)) {
      // Cancelled while the compression was being finished: given up as any cancelled run.
      error =
          why == reason::kCancelled ? std::string(reason::kCancelledSoNoArchive) : why + ", so no archive was written";
      discard();
      return false;
    }
    writer_.reset();
    if (!output_->flush(why)) {
      error = why + ", so no archive was written";
      discard();
      return false;
    }
    int err = 0;
    if (!keepPrivate(err) || ::fsync(pending_.fd()) != 0) {
      if (err == 0) err = errno;
    } else if (pending_.place(platform::lastPathComponent(path_), false, err)) {
      discard();
      return true;
    }
    // Something that appeared under the name while the archive was written stays.
    error =
        (err == EEXIST ? std::string("exists already") : platform::reasonForError(err)) + ", so no archive was written";
    discard();
    return false;
  }

 private:
  // Small enough that a cancel is seen within a fraction of a second at xz's speed.
  static constexpr std::size_t kChunk = 256 * 1024;

  struct Written {
    DestinationEntry::Kind kind = DestinationEntry::Kind::Nothing;
    std::uint64_t size = 0;
    std::string link;    // a link's target
    std::string source;  // a file's source, and what it was when it was read
    struct stat identity = {};

    static Written of(DestinationEntry::Kind kind, std::uint64_t size = 0) {
      Written w;
      w.kind = kind;
      w.size = size;
      return w;
    }
  };

  static WriteStatus notAFolder(DestinationEntry::Kind kind) {
    return WriteStatus::failure(std::string(kind == DestinationEntry::Kind::Link ? reason::kLinkWhereFolderIsNeeded
                                                                                 : reason::kFileWhereFolderIsNeeded),
                                true);
  }

  WriteStatus brokenStatus() const { return WriteStatus::failure(broken_); }

  WriteStatus breakOn(std::string why) {
    if (broken_.empty()) broken_ = std::move(why);
    return brokenStatus();
  }

  bool addFolder(const std::string& path, mode_t mode = 0777) {
    if (!header(path, S_IFDIR, mode & ~mask_ & 0777, 0, now_, nullptr)) return false;
    record(path, Written::of(DestinationEntry::Kind::Folder));
    return true;
  }

  void record(const std::string& path, Written w) {
    if (!path.empty())
      children_[platform::stringByDeletingLastPathComponent(path)].push_back(platform::lastPathComponent(path));
    written_.insert_or_assign(path, std::move(w));
  }

  // Writes one entry's header, below the top folder; false (and the archive broken) when the
  // archive can take no more.
  bool header(const std::string& path, mode_t type, mode_t perm, std::uint64_t size, const timespec& mtime,
              const std::string* link) {
    if (!broken_.empty()) return false;
    ArchiveEntry entry;
    entry.name = path.empty() ? root_ : root_ + "/" + path;
    entry.type = type;
    entry.perm = perm;
    entry.size = size;
    entry.mtime = mtime;
    entry.link = link;
    if (type != S_IFLNK) {
      readableByOthers_ = readableByOthers_ && (perm & S_IROTH);
      readableByGroup_ = readableByGroup_ && (perm & S_IRGRP);
    }
    std::string why;
    if (!writer_->header(entry, why)) {
      breakOn(why);
      return false;
    }
    return true;
  }

  // An archive that holds what others (or the group) may not read is not readable by them
  // either: its mode is narrowed before it gets its name, never widened past the umask's.
  bool keepPrivate(int& err) {
    mode_t mode = 0666 & ~mask_;
    if (!readableByOthers_) mode &= ~mode_t(S_IROTH | S_IWOTH);
    if (!readableByGroup_) mode &= ~mode_t(S_IRGRP | S_IWGRP);
    if (mode == (0666 & ~mask_)) return true;
    if (::fchmod(pending_.fd(), mode) == 0) return true;
    err = errno;
    return false;
  }

  // Gives up the archive and whatever of it is on disk.
  void discard() {
    if (writer_) {
      writer_->abandon();
      writer_.reset();
    }
    output_.reset();
    pending_ = platform::PendingFile();
  }

  std::string path_;
  std::string root_;
  platform::FolderHandle folder_;  // the folder the archive goes in
  platform::PendingFile pending_;  // the archive until it is complete
  std::unique_ptr<compress::Output> output_;
  mode_t mask_;
  const std::atomic<bool>* cancel_;
  timespec now_ = {};
  std::unique_ptr<ArchiveWriter> writer_;
  bool readableByOthers_ = true;  // every entry so far
  bool readableByGroup_ = true;
  std::unique_ptr<char[]> buffer_;
  std::string broken_;  // why the archive can take no more; empty while it can
  std::unordered_map<std::string, Written> written_;
  std::unordered_map<std::string, std::vector<std::string>> children_;
};

}  // namespace

std::unique_ptr<Destination> makeArchiveDestination(const std::string& archivePath, const std::string& rootName,
                                                    std::string& error, const std::atomic<bool>* cancel,
                                                    const ArchiveSettings& settings) {
  const std::optional<ArchiveFormat> format = archiveFormatOf(archivePath);
  if (!format) {
    error = "not an archive name: use " + archiveNamesText();
    return nullptr;
  }
  const std::optional<CompressionLevels> levels = compressionLevelsOf(*format);
  if (settings.level && !levels) {
    error = "a plain .tar is not compressed: it takes no level";
    return nullptr;
  }
  if (settings.level && (*settings.level < levels->lowest || *settings.level > levels->highest)) {
    error = "level " + std::to_string(*settings.level) + " is not one of " + std::to_string(levels->lowest) + "-" +
            std::to_string(levels->highest);
    return nullptr;
  }
  const int level = levels ? settings.level.value_or(levels->usual) : 0;
  struct stat st;
  if (::lstat(archivePath.c_str(), &st) == 0) {
    error = "exists already";
    return nullptr;
  }
  if (errno != ENOENT) {
    error = errno == ENOTDIR ? "a file stands where its folder should be" : platform::reasonForError(errno);
    return nullptr;
  }
  std::string folder = platform::stringByDeletingLastPathComponent(archivePath);
  if (folder.empty()) folder = ".";
  int err = 0;
  platform::FolderHandle handle = platform::openFolderAtPath(folder, err);
  auto destination = std::make_unique<ArchiveDestination>(archivePath, rootName, std::move(handle),
                                                          platform::fileCreationMask(), cancel);
  if (err != 0 || !destination->makeTemporary(err)) {
    error = err == ENOENT    ? "its folder is missing"
            : err == ENOTDIR ? "a file stands where its folder should be"
                             : platform::reasonForError(err);
    return nullptr;
  }
  if (!destination->start(*format, level, settings.threads, error)) return nullptr;
  return destination;
}

}  // namespace copier
