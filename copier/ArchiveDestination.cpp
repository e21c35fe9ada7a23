// The archive destination: the gathered project streamed through libarchive into a new .zip,
// .tar.gz, .tar.xz or .tar.zst, every entry below one top folder, with the modes, link targets
// and bytes the gathered folder would hold. Nothing stands under the archive's name until the
// archive is complete: it is written to an unnamed file beside it (where the file system has
// none, to a named temporary) and linked into place at the end, which fails rather than
// replace anything that appeared there meanwhile. A failed or cancelled run leaves nothing.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <lzma.h>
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

#include "copier/Destination.h"
#include "copier/Reasons.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"
#include "platform/SystemCall.h"

namespace copier {
namespace {

enum class ArchiveKind { Zip, TarGz, TarXz, TarZst };

// The kind named by the file name's extension, in any case: "App.tar.zst" -> TarZst.
std::optional<ArchiveKind> archiveKindOf(const std::string& path) {
  std::string name = platform::lastPathComponent(path);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::pair<std::string_view, ArchiveKind> kinds[] = {{".zip", ArchiveKind::Zip},
                                                            {".tar.gz", ArchiveKind::TarGz},
                                                            {".tar.xz", ArchiveKind::TarXz},
                                                            {".tar.zst", ArchiveKind::TarZst}};
  for (const auto& [extension, kind] : kinds) {
    if (name.size() > extension.size() && name.ends_with(extension)) return kind;
  }
  return std::nullopt;
}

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

// The xz compression of a .tar.xz, done here rather than by libarchive's filter: liblzma's
// threaded encoder, asked with a timeout, returns every tenth of a second even while all its
// threads are busy with a block (tens of seconds of work each), so a cancel is seen at once;
// and an encoder given up is ended without compressing what it holds.
class XzStream {
 public:
  XzStream(const XzStream&) = delete;
  XzStream& operator=(const XzStream&) = delete;
  XzStream() = default;
  ~XzStream() { lzma_end(&stream_); }

  // Four threads: each holds about 100 MB, and four make it three times as fast as one.
  bool start(std::string& error) {
    lzma_mt mt{};
    mt.threads = 4;
    mt.timeout = 100;
    mt.preset = LZMA_PRESET_DEFAULT;
    mt.check = LZMA_CHECK_CRC64;
    const lzma_ret ret = lzma_stream_encoder_mt(&stream_, &mt);
    if (ret == LZMA_OK) return true;
    error = ret == LZMA_MEM_ERROR ? "out of memory" : "the xz compressor could not be started";
    return false;
  }

  // Compresses `length` bytes into `fd`; false with `error` when it fails or `cancel` is set.
  bool write(const void* data, std::size_t length, int fd, const std::atomic<bool>* cancel, std::string& error) {
    stream_.next_in = static_cast<const std::uint8_t*>(data);
    stream_.avail_in = length;
    while (stream_.avail_in > 0) {
      if (!step(LZMA_RUN, fd, cancel, error)) return false;
    }
    return true;
  }

  // The end of the stream, written into `fd`.
  bool finish(int fd, const std::atomic<bool>* cancel, std::string& error) {
    for (lzma_ret ret = LZMA_OK; ret != LZMA_STREAM_END;) {
      if (!step(LZMA_FINISH, fd, cancel, error, &ret)) return false;
    }
    return true;
  }

 private:
  bool step(lzma_action action, int fd, const std::atomic<bool>* cancel, std::string& error,
            lzma_ret* result = nullptr) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      error = std::string(reason::kCancelled);
      return false;
    }
    stream_.next_out = out_;
    stream_.avail_out = sizeof out_;
    const lzma_ret ret = lzma_code(&stream_, action);
    if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
      error = ret == LZMA_MEM_ERROR ? "out of memory" : "the xz compressor failed";
      return false;
    }
    const std::size_t produced = sizeof out_ - stream_.avail_out;
    if (produced > 0 && !platform::writeAll(fd, std::string_view(reinterpret_cast<const char*>(out_), produced))) {
      error = platform::reasonForError(errno);
      return false;
    }
    if (result) *result = ret;
    return true;
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::uint8_t out_[1 << 16];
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
    return pending_.valid();
  }

  ~ArchiveDestination() override { discard(); }

  // Starts the archive: its format and compression, and the top folder.
  bool start(ArchiveKind kind, std::string& error) {
    archive_ = archive_write_new();
    entry_ = archive_entry_new();
    if (!archive_ || !entry_) {
      error = "out of memory";
      return false;
    }
    int status = ARCHIVE_OK;
    switch (kind) {
      case ArchiveKind::Zip:
        status = archive_write_set_format_zip(archive_);
        break;
      case ArchiveKind::TarGz:
        status = archive_write_set_format_pax_restricted(archive_);
        if (status == ARCHIVE_OK) status = archive_write_add_filter_gzip(archive_);
        break;
      case ArchiveKind::TarXz:
        // The tar goes through the xz compression of this file (see XzStream).
        status = archive_write_set_format_pax_restricted(archive_);
        if (status == ARCHIVE_OK) status = archive_write_set_bytes_in_last_block(archive_, 1);
        xz_ = std::make_unique<XzStream>();
        if (!xz_->start(error)) return false;
        break;
      case ArchiveKind::TarZst:
        status = archive_write_set_format_pax_restricted(archive_);
        if (status == ARCHIVE_OK) status = archive_write_add_filter_zstd(archive_);
        if (status == ARCHIVE_OK) archive_write_set_filter_option(archive_, "zstd", "threads", "0");
        break;
    }
    if (status != ARCHIVE_OK) {
      error = "this build of libarchive cannot write " + platform::lastPathComponent(path_) + ": " +
              archiveReason(archive_);
      return false;
    }
    // The compressors' thread options are best effort: one refused is not the archive's error.
    archive_clear_error(archive_);
    const int opened = xz_ ? archive_write_open(archive_, this, nullptr, &ArchiveDestination::compressed, nullptr)
                           : archive_write_open_fd(archive_, pending_.fd());
    if (opened != ARCHIVE_OK) {
      error = archiveReason(archive_);
      return false;
    }
    written_.emplace(std::string(), Written::of(DestinationEntry::Kind::Folder));
    if (!header(std::string(), AE_IFDIR, 0777 & ~mask_, 0, now_, nullptr)) {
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
    if (!header(path, AE_IFREG, source.st.st_mode & 01777, static_cast<la_int64_t>(size), modificationTime(source.st),
                nullptr)) {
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
      if (archive_write_data(archive_, buffer_.get(), static_cast<std::size_t>(n)) != n) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
          breakOn(std::string(reason::kCancelled));
          return WriteStatus::failure(std::string(reason::kCancelled));
        }
        return breakOn(archiveReason(archive_));
      }
      done += static_cast<std::uint64_t>(n);
    }
    // The entry's header promised `size` bytes of this file: a file that changed is torn in
    // the archive, which is then given up rather than left with a partial file in it.
    if (done != size || sourceChanged(source)) {
      breakOn(source.path + " changed while it was archived");
      return WriteStatus::failure(std::string(reason::kChangedWhileCopying));
    }
    if (archive_write_finish_entry(archive_) < ARCHIVE_WARN) return breakOn(archiveReason(archive_));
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
    if (!header(path, AE_IFLNK, 0777, 0, now_, &target)) return brokenStatus();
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
    if (!archive_) {
      error = broken_.empty() ? "the archive was finished already" : broken_;
      return false;
    }
    if (cancelled || !broken_.empty()) {
      error = cancelled ? std::string(reason::kCancelledSoNoArchive) : broken_ + ", so no archive was written";
      discard();
      return false;
    }
    if (archive_write_close(archive_) != ARCHIVE_OK) {
      error = archiveReason(archive_) + ", so no archive was written";
      discard();
      return false;
    }
    if (xz_ && !xz_->finish(pending_.fd(), cancel_, error)) {
      // Cancelled while the compression was being finished: given up as any cancelled run.
      error = error == reason::kCancelled ? std::string(reason::kCancelledSoNoArchive)
                                          : error + ", so no archive was written";
      discard();
      return false;
    }
    archive_write_free(archive_);
    archive_ = nullptr;
    int err = 0;
    if (::fsync(pending_.fd()) != 0) {
      err = errno;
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
    if (!header(path, AE_IFDIR, mode & ~mask_ & 0777, 0, now_, nullptr)) return false;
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
  bool header(const std::string& path, mode_t type, mode_t perm, la_int64_t size, const timespec& mtime,
              const std::string* link) {
    if (!broken_.empty()) return false;
    const std::string name = path.empty() ? root_ : root_ + "/" + path;
    const NameLocale names(isUtf8(name) && (!link || isUtf8(*link)));
    archive_entry_clear(entry_);
    archive_entry_copy_pathname(entry_, name.c_str());
    archive_entry_set_filetype(entry_, type);
    archive_entry_set_perm(entry_, perm);
    archive_entry_set_size(entry_, size);
    archive_entry_set_mtime(entry_, mtime.tv_sec, mtime.tv_nsec);
    archive_entry_set_uid(entry_, ::getuid());
    archive_entry_set_gid(entry_, ::getgid());
    if (link) archive_entry_copy_symlink(entry_, link->c_str());
    if (archive_write_header(archive_, entry_) < ARCHIVE_WARN) {
      breakOn(archiveReason(archive_));
      return false;
    }
    return true;
  }

  // libarchive's writer for a .tar.xz: the tar's bytes into the xz compression.
  static la_ssize_t compressed(struct archive* a, void* client, const void* buffer, std::size_t length) {
    auto* self = static_cast<ArchiveDestination*>(client);
    if (self->abandoned_) return static_cast<la_ssize_t>(length);
    std::string why;
    if (!self->xz_->write(buffer, length, self->pending_.fd(), self->cancel_, why)) {
      archive_set_error(a, -1, "%s", why.c_str());
      return -1;
    }
    return static_cast<la_ssize_t>(length);
  }

  // Gives up the archive and whatever of it is on disk.
  void discard() {
    if (archive_) {
      // Closed before it is freed, into the temporary that goes with it: libarchive frees
      // its compressors only on a close. The tar's last bytes then go nowhere: compressing
      // them (xz's threads hold seconds of work) is no use to an archive thrown away.
      abandoned_ = true;
      archive_write_close(archive_);
      archive_write_free(archive_);
      archive_ = nullptr;
    }
    if (entry_) {
      archive_entry_free(entry_);
      entry_ = nullptr;
    }
    xz_.reset();
    pending_ = platform::PendingFile();
  }

  std::string path_;
  std::string root_;
  platform::FolderHandle folder_;  // the folder the archive goes in
  platform::PendingFile pending_;  // the archive until it is complete
  mode_t mask_;
  const std::atomic<bool>* cancel_;
  timespec now_ = {};
  struct archive* archive_ = nullptr;
  struct archive_entry* entry_ = nullptr;
  std::unique_ptr<XzStream> xz_;  // a .tar.xz's compression
  bool abandoned_ = false;        // being given up: what libarchive still writes is dropped
  std::unique_ptr<char[]> buffer_;
  std::string broken_;  // why the archive can take no more; empty while it can
  std::unordered_map<std::string, Written> written_;
  std::unordered_map<std::string, std::vector<std::string>> children_;
};

}  // namespace

std::unique_ptr<Destination> makeArchiveDestination(const std::string& archivePath, const std::string& rootName,
                                                    std::string& error, const std::atomic<bool>* cancel) {
  const std::optional<ArchiveKind> kind = archiveKindOf(archivePath);
  if (!kind) {
    error = "not an archive name: use .zip, .tar.gz, .tar.xz or .tar.zst";
    return nullptr;
  }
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
  if (!destination->start(*kind, error)) return nullptr;
  return destination;
}

}  // namespace copier
