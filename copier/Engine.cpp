// The copy engine: plans the collected entries (source, destination, kind) in list order,
// copies them through a Destination with a bounded pool of workers, and writes one report
// line per entry to the log in list order, exactly as a one-worker run writes them.
#include "copier/Engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "copier/FolderDestination.h"
#include "paths/ZQPartialPaths.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"

namespace copier {

bool isClutterFolder(const std::string& name) {
  return name == ".svn" || name == ".git" || name == ".hg" || name == ".bzr" || name == "CVS" || name == "xcuserdata" ||
         name == "DerivedData" || name == ".build";
}

bool isClutterFile(const std::string& name) {
  if (name == ".DS_Store") return true;
  const std::string ext = platform::pathExtension(name);
  return ext == "mode2" || ext == "pbxuser" || ext == "xcuserstate" || ext == "mode1v3" || ext == "mode2v3" ||
         ext == "perspectivev3";
}

namespace {

constexpr std::string_view kSeparator = "\n\n--------------------\n";
constexpr std::string_view kDestFolder = "\nDest Folder: ";
constexpr std::string_view kCopiedFile = "\nCopied File: ";
constexpr std::string_view kCouldntCopy = "\nCouldn't Copy: ";
constexpr std::string_view kWouldCopy = "\nWould Copy: ";
constexpr std::string_view kMissing = "\nMissing: ";
constexpr std::string_view kCancelled = "\nCancelled: ";

using Identity = std::pair<dev_t, ino_t>;

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

const char* specialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a file, folder or link";
}

// True when the regular file open as `fd` and the destination's file at `path` hold the
// same bytes.
bool sameBytes(int fd, const struct stat& st, Destination& destination, const std::string& path) {
  const int other = destination.openForReading(path);
  if (other < 0) return false;
  struct stat ost;
  bool same = ::fstat(other, &ost) == 0 && ost.st_size == st.st_size;
  constexpr std::size_t kChunk = 256 * 1024;
  thread_local std::unique_ptr<char[]> a, b;
  if (!a) {
    a.reset(new char[kChunk]);
    b.reset(new char[kChunk]);
  }
  for (off_t at = 0; same && at < st.st_size;) {
    const ssize_t n = ::pread(fd, a.get(), kChunk, at);
    const ssize_t m = n > 0 ? ::pread(other, b.get(), static_cast<std::size_t>(n), at) : -1;
    same = n > 0 && m == n && std::memcmp(a.get(), b.get(), static_cast<std::size_t>(n)) == 0;
    at += n;
  }
  ::close(other);
  return same;
}

// One entry's walk: the folders open on the way (a link back to one is a loop) and the root
// of the entry being copied (links that stay inside it are kept as links).
class Walk {
 public:
  Walk(const CopyContext& context, EntryCopy& out) : c_(context), out_(out) {}

  bool copyItem(const std::string& source, const struct stat& st, const std::string& dest, const std::string& shown,
                bool top) {
    const std::string name = platform::lastPathComponent(source);
    if (S_ISREG(st.st_mode)) {
      if (isClutterFile(name)) return filtered(top);
      return copyFile(source, dest, shown, top);
    }
    if (S_ISDIR(st.st_mode)) {
      if (isClutterFolder(name)) return filtered(top);
      const Identity id{st.st_dev, st.st_ino};
      if (c_.gatheredFolder && id == *c_.gatheredFolder) {
        // Inside a copy the gathered folder is simply left out; by itself, nothing is copied.
        if (top) return fail(shown, "holds the gathered folder");
        return true;
      }
      if (std::find(open_.begin(), open_.end(), id) != open_.end()) return fail(shown, "a loop of folders");
      return copyFolder(source, id, dest, shown);
    }
    if (S_ISLNK(st.st_mode)) return copyLink(source, dest, shown);
    if (top) return fail(source, std::string(specialKind(st.st_mode)) + ", not copied");
    out_.notes.push_back("Left out " + source + ": " + specialKind(st.st_mode));
    return true;
  }

  std::string root;  // the source root of the entry
  // The needed entry's file, when it was opened to learn its kind; taken by copyFile.
  int opened = -1;
  struct stat openedStat = {};
  ~Walk() {
    if (opened >= 0) ::close(opened);
  }

 private:
  bool filtered(bool top) {
    if (top) out_.filtered = true;
    return true;
  }

  bool fail(const std::string& path, std::string reason) {
    out_.failed = true;
    out_.failedPath = path;
    out_.reason = std::move(reason);
    return false;
  }

  bool cancelled() const { return c_.cancel && c_.cancel->load(std::memory_order_relaxed); }

  bool copyFolder(const std::string& source, const Identity& id, const std::string& dest, const std::string& shown) {
    const DestinationEntry there = c_.destination->inspect(dest);
    if (there.kind == DestinationEntry::Kind::Nothing) {
      bool made = false;
      const WriteStatus status = c_.destination->makeFolder(dest, 0777, made);
      if (!status.ok) return fail(shown, status.reason);
      out_.wrote = out_.wrote || made;
    } else if (there.kind != DestinationEntry::Kind::Folder) {
      return fail(shown, there.kind == DestinationEntry::Kind::Link ? "a symbolic link stands where a folder is needed"
                                                                    : "a file stands where a folder is needed");
    }
    // An unreadable folder would otherwise be reported as copied while holding nothing.
    std::optional<std::vector<std::string>> names = platform::contentsOfDirectoryAtPath(source);
    if (!names) return fail(source, "cannot be read: " + platform::reasonForError(errno));

    open_.push_back(id);
    bool ok = true;
    for (const std::string& name : *names) {
      if (cancelled()) {
        out_.cancelled = true;
        ok = false;
        break;
      }
      const std::string childSource = platform::stringByAppendingPathComponent(source, name);
      struct stat st;
      if (::lstat(childSource.c_str(), &st) != 0) {
        ok = fail(childSource, platform::reasonForError(errno));
        break;
      }
      ok = copyItem(childSource, st, joined(dest, name), platform::stringByAppendingPathComponent(shown, name), false);
      if (!ok) break;
    }
    open_.pop_back();
    return ok;
  }

  bool copyFile(const std::string& source, const std::string& dest, const std::string& shown, bool top) {
    // In a folder this run made, only this run's own names can be there: writing at once and
    // comparing when the name turns out taken saves asking first.
    const std::size_t slash = dest.rfind('/');
    const DestinationEntry there =
        c_.destination->isFresh(slash == std::string::npos ? std::string() : dest.substr(0, slash))
            ? DestinationEntry{}
            : c_.destination->inspect(dest);
    if (there.kind == DestinationEntry::Kind::Link) return fail(shown, "a symbolic link stands where a file is needed");
    if (there.kind == DestinationEntry::Kind::Folder) return fail(shown, "a folder stands where a file is needed");
    if (there.kind == DestinationEntry::Kind::Other) return fail(shown, "something other than a file stands there");

    SourceFile file;
    file.path = source;
    bool known = false;
    if (opened >= 0) {
      // The needed entry itself, opened already to learn what it is.
      file.fd = std::exchange(opened, -1);
      file.st = openedStat;
      known = true;
    } else {
      file.fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (file.fd < 0) return fail(source, platform::reasonForError(errno));
    }
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{file.fd};
    if (!known && ::fstat(file.fd, &file.st) != 0) return fail(source, platform::reasonForError(errno));
    if (!S_ISREG(file.st.st_mode)) {
      // Swapped for something else since it was listed.
      if (top) return fail(source, std::string(specialKind(file.st.st_mode)) + ", not copied");
      out_.notes.push_back("Left out " + source + ": " + specialKind(file.st.st_mode));
      return true;
    }

    if (there.kind == DestinationEntry::Kind::Nothing) {
      const WriteStatus status = c_.destination->writeFile(dest, file, false);
      if (status.ok) {
        out_.wrote = true;
        out_.bytes += status.bytes;
        out_.sourceBytes += status.bytes;
        return true;
      }
      if (!status.exists) return fail(shown, status.reason);
    }
    // Something is there: the same bytes are fine, others are never overwritten (with
    // refresh, replaced in one step).
    if (sameBytes(file.fd, file.st, *c_.destination, dest)) {
      out_.sourceBytes += static_cast<std::uint64_t>(file.st.st_size);
      return true;
    }
    if (!c_.refresh) return fail(shown, "exists and differs");
    const WriteStatus status = c_.destination->writeFile(dest, file, true);
    if (!status.ok) return fail(shown, status.reason);
    out_.wrote = true;
    out_.bytes += status.bytes;
    out_.sourceBytes += status.bytes;
    return true;
  }

  // A link inside a copied folder. One that stays inside the entry is kept as it is; one
  // into the project folder or another needed entry is copied as what it points to, so the
  // gathered copy stands alone; one to anywhere else is kept as a link and never followed,
  // so no file the project does not name leaks into the gathered folder.
  bool copyLink(const std::string& source, const std::string& dest, const std::string& shown) {
    const std::optional<std::string> text = platform::readLink(source);
    if (!text) return fail(source, platform::reasonForError(errno));
    const std::string resolved = lexicallyNormal(
        !text->empty() && text->front() == '/' ? *text
                                               : platform::stringByDeletingLastPathComponent(source) + "/" + *text);
    if (LexicalFolder(root).contains(resolved)) return keepLink(*text, dest, shown);
    // Where it really leads, through every link on the way: a link to a link outside is
    // still outside.
    const std::optional<std::string> real = platform::realPath(source);
    struct stat st;
    if (!real || ::stat(real->c_str(), &st) != 0) return keepLink(*text, dest, shown);  // dangling: as it is
    if (!LexicalFolder(c_.projectFolder).contains(*real) && !insideNeeded(*real)) {
      out_.notes.push_back("Kept " + source + " as a link: it points outside the project, to " + *text);
      return keepLink(*text, dest, shown);
    }
    if (S_ISDIR(st.st_mode)) {
      const Identity id{st.st_dev, st.st_ino};
      if (c_.gatheredFolder && id == *c_.gatheredFolder) return true;
      // Following a link back into a folder being copied would never end: it stays a link.
      if (std::find(open_.begin(), open_.end(), id) != open_.end()) return keepLink(*text, dest, shown);
      // The folder it points to is copied as an entry of its own: links inside it are read
      // from where it really is.
      std::string outer = std::exchange(root, *real);
      const bool ok = copyFolder(*real, id, dest, shown);
      root = std::move(outer);
      return ok;
    }
    return copyItem(*real, st, dest, shown, false);
  }

  bool keepLink(const std::string& text, const std::string& dest, const std::string& shown) {
    const DestinationEntry there = c_.destination->inspect(dest);
    if (there.kind == DestinationEntry::Kind::Nothing) {
      const WriteStatus status = c_.destination->makeLink(dest, text);
      if (!status.ok && !status.exists) return fail(shown, status.reason);
      if (status.ok) {
        out_.wrote = true;
        return true;
      }
    }
    const std::optional<std::string> existing = c_.destination->readLink(dest);
    if (existing && *existing == text) return true;
    return fail(shown, "exists and differs");
  }

  bool insideNeeded(const std::string& path) const {
    if (!c_.neededSources) return false;
    for (std::string p = path; !p.empty() && p != "/"; p = platform::stringByDeletingLastPathComponent(p)) {
      if (c_.neededSources->contains(p)) return true;
    }
    return false;
  }

  const CopyContext& c_;
  EntryCopy& out_;
  std::vector<Identity> open_;
};

}  // namespace

bool NeededSources::contains(const std::string& normalPath) const {
  std::call_once(once_, [this] {
    for (std::string_view source : sources_) set_.insert(lexicallyNormal(source));
  });
  return set_.contains(normalPath);
}

namespace {

// Each gather counts one up, so that no thread opens a source through a folder handle that an
// earlier run kept (the folder may have been moved or replaced since).
std::atomic<unsigned> sourceFolderGeneration{0};

// The folder of the last source a thread opened, kept open: most entries lie beside the one
// before, and opening a name in an open folder spares the kernel the walk down the whole path.
// The folder is opened by its path as the whole path would be (links followed), so the file
// found is the same.
int openSource(const std::string& source) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  struct Folder {
    unsigned generation = ~0u;
    std::string path;
    int fd = -1;
    ~Folder() {
      if (fd >= 0) ::close(fd);
    }
  };
  thread_local Folder folder;
  const std::size_t slash = source.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == source.size()) return ::open(source.c_str(), kFlags);
  const std::string_view parent(source.data(), slash);
  const unsigned generation = sourceFolderGeneration.load(std::memory_order_relaxed);
  if (folder.fd < 0 || folder.generation != generation || folder.path != parent) {
    if (folder.fd >= 0) ::close(folder.fd);
    folder.path.assign(parent);
    folder.generation = generation;
#if defined(O_PATH)
    folder.fd = ::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    folder.fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (folder.fd < 0) return ::open(source.c_str(), kFlags);
  }
  return ::openat(folder.fd, source.c_str() + slash + 1, kFlags);
}

}  // namespace

EntryCopy copyPath(const CopyContext& context, const std::string& source, const std::string& destination,
                   const std::string& shown) {
  EntryCopy out;
  struct stat st;
  // Nearly every entry is a plain file: opening it at once tells what it is and serves the
  // copy, without a stat of the path before.
  int fd = openSource(source);
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0 && ::stat(source.c_str(), &st) != 0) {
    out.failed = true;
    out.missing = errno == ENOENT || errno == ENOTDIR;
    out.failedPath = source;
    out.reason = out.missing ? "missing" : platform::reasonForError(errno);
    return out;
  }
  out.kind = S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
  // The folders above the destination, made only now that the source is known to exist, and
  // not for an entry that a filter leaves out.
  const std::string name = platform::lastPathComponent(source);
  const std::size_t slash = destination.rfind('/');
  if (slash != std::string::npos && !(S_ISDIR(st.st_mode) ? isClutterFolder(name) : isClutterFile(name))) {
    const WriteStatus status = context.destination->ensureFolderExists(destination.substr(0, slash));
    if (!status.ok) {
      if (fd >= 0) ::close(fd);
      out.failed = true;
      out.failedPath = shown;
      out.reason = status.reason;
      return out;
    }
  }
  Walk walk(context, out);
  walk.opened = fd;
  walk.openedStat = st;
  walk.root = source;
  walk.copyItem(source, st, destination, shown, true);
  return out;
}

namespace {

// One needed entry (or the package) as planned; the destination as the log shows it is the
// entry's EntryResult::destination, and a failure while planning goes to its failedPath and
// reason. Kept small: a large project plans a hundred thousand of these.
struct Planned {
  const std::string* source = nullptr;   // the entry's full path, or ownSource
  std::string ownSource;                 // for an entry given without a full path
  std::string relative;                  // the destination below the gathered folder, lexically normal
  std::optional<std::size_t> coveredBy;  // an earlier entry whose copy holds this one
  bool run = false;                      // to be copied (collected, fits, lands inside the gathered folder)
  // Its destination lies on the way of another's (equal, above or below): copied by the
  // coordinating thread, in list order, after everything before it.
  bool serial = false;
};

// True when `path` is absolute and lexically normal already (no "", "." or ".." parts, no
// trailing "/"): most planned paths are, and need no second normalisation.
bool isLexicallyNormal(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t next = path.find('/', at + 1);
    const std::string_view part =
        path.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next == std::string_view::npos ? path.size() : next;
  }
  return true;
}

// The bytes of regular files below `source` that a copy would take, filters applied.
std::uint64_t bytesBelow(const std::string& source, int depth = 0) {
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) return 0;
  const std::string name = platform::lastPathComponent(source);
  if (S_ISREG(st.st_mode)) return isClutterFile(name) ? 0 : static_cast<std::uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode) || isClutterFolder(name) || depth > 64) return 0;
  std::uint64_t total = 0;
  if (auto names = platform::contentsOfDirectoryAtPath(source)) {
    for (const std::string& n : *names) {
      const std::string child = platform::stringByAppendingPathComponent(source, n);
      struct stat lst;
      if (::lstat(child.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode)) total += bytesBelow(child, depth + 1);
    }
  }
  return total;
}

// Workers when none are asked for: BINDLE_JOBS when set to a number, else the number of cores.
unsigned defaultJobs() {
  if (const char* env = std::getenv("BINDLE_JOBS")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(env, &end, 10);
    if (end != env && *end == '\0' && n > 0 && n <= 1024) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// Runs body(begin, end) over [0, count) in up to `jobs` slices at once, on new threads and the
// calling one; a small count or one job runs inline.
template <class Body>
void inSlices(std::size_t count, unsigned jobs, const Body& body) {
  constexpr std::size_t kMinSlice = 4096;
  const std::size_t slices = std::min<std::size_t>(jobs, std::max<std::size_t>(1, count / kMinSlice));
  if (slices <= 1) {
    body(std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> threads;
  const std::size_t each = (count + slices - 1) / slices;
  for (std::size_t s = 1; s < slices; ++s) {
    threads.emplace_back([&body, s, each, count] { body(std::min(count, s * each), std::min(count, (s + 1) * each)); });
  }
  body(std::size_t{0}, std::min(count, each));
  for (std::thread& t : threads) t.join();
}

class Throttle {
 public:
  explicit Throttle(ProgressObserver* observer) : observer_(observer) {}
  void tell(GatherProgress& progress, bool force) {
    if (!observer_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    observer_->gatherProgress(progress);
  }

 private:
  ProgressObserver* observer_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

GatherResult gather(const GatherInputs& inputs, OutputLog& log, const GatherOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  sourceFolderGeneration.fetch_add(1, std::memory_order_relaxed);
  GatherResult result;
  GatherSummary& summary = result.summary;
  const std::vector<NeededEntry>& entries = inputs.listing.entries;
  const std::string& projectFolder = inputs.projectFolder;
  const std::string& package = inputs.projectPackage;
  GatherProgress progress;
  Throttle throttle(options.progress);
  progress.phase = GatherProgress::Phase::Planning;
  throttle.tell(progress, true);

  log.append(kSeparator);

  // Which entries fit: one with more "../" steps than the project folder has levels cannot
  // be placed, and must not move anybody else's destination.
  const std::vector<std::string> levels = platform::pathComponents(projectFolder);
  const std::size_t levelCount = levels.size();
  // Planning works through the entries in slices on every core, whatever the number of copy
  // workers: on a large project it is a tenth of the whole run otherwise, and it copies nothing.
  const unsigned planJobs = defaultJobs();
  std::vector<Planned> plan(entries.size() + 1);
  result.results.resize(plan.size());
  inSlices(entries.size(), planJobs, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Planned& p = plan[i];
      const NeededEntry& e = entries[i];
      if (!e.collect) continue;
      if (e.source.empty()) {
        p.ownSource = ZQPartialPaths::stringByCombiningWithPartialPath(projectFolder, e.partialPath);
        p.source = &p.ownSource;
      } else {
        p.source = &e.source;
      }
      const auto steps = static_cast<std::size_t>(std::max(0, ZQPartialPaths::upwardsDepth(e.partialPath)));
      if (steps > levelCount) {
        result.results[i].reason = "more \"../\" steps than the project folder has levels: not collectable";
        result.results[i].failedPath = *p.source;
        continue;
      }
      p.run = true;
    }
  });
  std::vector<std::string> fitting;
  fitting.reserve(entries.size());
  std::size_t upwards = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!plan[i].run) continue;
    upwards = std::max(upwards, static_cast<std::size_t>(ZQPartialPaths::upwardsDepth(entries[i].partialPath)));
    fitting.push_back(entries[i].partialPath);
  }
  plan.back().source = &package;
  plan.back().run = true;

  const std::string gathered = gatheredFolderOf(projectFolder, fitting, package);
  const std::string gatheredName = platform::lastPathComponent(gathered);

  // The destination: the gathered folder (entered through handles, locked), an archive, or
  // for a dry run the gathered folder as it is, if it is there.
  std::unique_ptr<Destination> destination;
  FolderDestination* folder = nullptr;
  std::string fatal;
  if (options.archivePath && !options.dryRun) {
    destination = makeArchiveDestination(*options.archivePath, gatheredName, fatal);
  } else {
    std::unique_ptr<FolderDestination> opened =
        FolderDestination::open(projectFolder, gatheredName, !options.dryRun, fatal);
    if (opened && !options.dryRun) {
      if (!opened->lock(0, fatal)) {
        platform::NSLog("Waiting for another run gathering into " + gathered);
        fatal.clear();
        if (!opened->lock(options.lockTimeoutSeconds, fatal)) opened.reset();
      }
      if (opened) {
        opened->removeStaleTemporaries();
        opened->stageIfFresh();
      }
    }
    folder = opened.get();
    destination = std::move(opened);
    if (options.dryRun) fatal.clear();
  }
  const std::string base =
      destination && options.archivePath && !options.dryRun ? destination->displayRoot() : gathered;
  result.gatheredFolder = base;

  // D: the base with one level for each "../" step of the deepest entry that fits, mirroring
  // the last components of the project folder (the component "/" adds none).
  std::string d = base;
  for (std::size_t i = levelCount - upwards; i < levelCount; ++i) {
    if (d.empty() || d.back() != '/') d.push_back('/');
    d.append(levels[i]);
  }
  result.destination = d;
  const std::string baseNormal = lexicallyNormal(base);
  const std::string basePrefix = baseNormal == "/" ? baseNormal : baseNormal + "/";
  // A destination below the base, lexically normal; "" for the base itself; none outside it.
  auto relativeOf = [&](const std::string& target) -> std::optional<std::string> {
    std::string normal = isLexicallyNormal(target) ? target : lexicallyNormal(target);
    if (normal == baseNormal) return std::string();
    if (!normal.starts_with(basePrefix)) return std::nullopt;
    return normal.substr(basePrefix.size());
  };

  std::vector<std::string_view> sources;
  inSlices(plan.size(), planJobs, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Planned& p = plan[i];
      EntryResult& r = result.results[i];
      r.entry = i;
      r.kind = i == entries.size() ? EntryKind::Package : EntryKind::File;
      if (!p.run) continue;
      r.destination = i == entries.size()
                          ? platform::stringByAppendingPathComponent(d, platform::lastPathComponent(package))
                          : ZQPartialPaths::stringByCombiningWithPartialPath(d, entries[i].partialPath);
      std::optional<std::string> relative = relativeOf(r.destination);
      if (!relative || relative->empty()) {
        p.run = false;
        r.reason = relative ? "the gathered folder itself, which is never copied into" : "outside the gathered folder";
        r.failedPath = r.destination;
        continue;
      }
      p.relative = std::move(*relative);
    }
  });
  std::unordered_map<std::string_view, std::size_t> byRelative;
  byRelative.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Planned& p = plan[i];
    if (!p.run) continue;
    byRelative.emplace(p.relative, i);
    if (i < entries.size()) sources.push_back(*p.source);
  }
  // Entries on one another's way: equal destinations, or one inside another's. Each slice
  // marks its own entries and notes the others it meets, marked afterwards.
  std::mutex metMutex;
  std::vector<std::size_t> met;
  inSlices(plan.size(), planJobs, [&](std::size_t begin, std::size_t end) {
    std::vector<std::size_t> others;
    for (std::size_t i = begin; i < end; ++i) {
      Planned& p = plan[i];
      if (!p.run) continue;
      for (std::string_view r = p.relative;;) {
        auto it = byRelative.find(r);
        if (it != byRelative.end() && it->second != i) {
          p.serial = true;
          others.push_back(it->second);
          if (it->second < i && !p.coveredBy) p.coveredBy = it->second;
        }
        const std::size_t slash = r.rfind('/');
        if (slash == std::string_view::npos) break;
        r = r.substr(0, slash);
      }
    }
    std::lock_guard<std::mutex> guard(metMutex);
    met.insert(met.end(), others.begin(), others.end());
  });
  for (const std::size_t i : met) plan[i].serial = true;

  CopyContext context;
  context.destination = destination.get();
  context.refresh = options.refresh;
  context.cancel = options.cancel;
  context.projectFolder = platform::realPath(projectFolder).value_or(lexicallyNormal(projectFolder));
  const NeededSources neededSources(std::move(sources));
  context.neededSources = &neededSources;
  if (folder) context.gatheredFolder = Identity{folder->identity().st_dev, folder->identity().st_ino};

  std::size_t lines = 0;
  auto couldnt = [&](std::size_t i, const std::string& path, const std::string& reason) {
    log.append(kCouldntCopy);
    log.append(escapedForLog(path));
    platform::NSLog("Couldn't Copy " + escapedForLog(path) + ": " + reason);
    ++lines;
    EntryResult& r = result.results[i];
    r.failedPath = path;
    r.reason = reason;
  };

  const bool fatalFailure = !options.dryRun && !destination;
  bool destinationMade = false;
  if (fatalFailure) {
    // Nothing can be written: one line for the folder (or the archive) and its reason.
    const std::string shown = options.archivePath ? *options.archivePath : gathered;
    log.append(kCouldntCopy);
    log.append(escapedForLog(shown));
    platform::NSLog("Couldn't Copy " + escapedForLog(shown) + ": " + fatal);
    ++lines;
  } else {
    // D itself is made for the package, a source that exists, and named only once it exists
    // (a dry run names what it would make).
    const std::string relativeD = relativeOf(d).value_or(std::string());
    bool made = true;
    struct stat st;
    if (!options.dryRun && !relativeD.empty() && ::stat(package.c_str(), &st) == 0) {
      made = destination->ensureFolderExists(relativeD).ok;
    }
    destinationMade = made && !options.dryRun;
    if (made) {
      log.append(kDestFolder);
      log.append(escapedForLog(d));
    }
  }

  // What no entry covers is found beside the copy: it only reads the project's folders.
  std::vector<LeftBehind> left;
  std::thread leftBehind;
  if (options.findLeftBehind) {
    leftBehind = std::thread([&] { left = findLeftBehind(inputs.listing, projectFolder, gathered); });
  }

  std::size_t planned = 0;
  for (const Planned& p : plan) planned += p.run ? 1 : 0;
  progress.phase = GatherProgress::Phase::Copying;
  progress.entriesTotal = planned;
  throttle.tell(progress, true);

  unsigned jobs = options.jobs ? options.jobs : defaultJobs();
  if (!destination || !destination->concurrent() || options.dryRun) jobs = 1;

  // The outcome of entry i once done, in list order (only with workers: one worker is the
  // calling thread itself).
  std::vector<EntryCopy> copies(jobs > 1 ? plan.size() : 0);
  // Set by a worker once copies[i] is filled; the calling thread sleeps only when the next
  // entry in list order is not done, and only the worker finishing that entry wakes it.
  std::vector<std::atomic<char>> done(jobs > 1 ? plan.size() : 0);
  std::atomic<std::size_t> waitingFor{plan.size()};
  auto isCancelled = [&] { return options.cancel && options.cancel->load(std::memory_order_relaxed); };
  auto runEntry = [&](std::size_t i) {
    return copyPath(context, *plan[i].source, plan[i].relative, result.results[i].destination);
  };

  // Tasks for the workers: runs of consecutive entries in one destination folder (a worker
  // keeps to one folder, so workers seldom meet in the same folder), in list order.
  std::vector<std::pair<std::size_t, std::size_t>> tasks;
  if (jobs > 1 && !fatalFailure) {
    std::string_view lastParent;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (!plan[i].run || plan[i].serial) continue;
      const std::string_view relative = plan[i].relative;
      const std::string_view parent = relative.substr(0, std::min(relative.size(), relative.rfind('/')));
      if (!tasks.empty() && tasks.back().second == i && parent == lastParent &&
          tasks.back().second - tasks.back().first < 256) {
        tasks.back().second = i + 1;
      } else {
        tasks.emplace_back(i, i + 1);
      }
      lastParent = parent;
    }
  }
  // The bytes of every planned entry, summed beside the copy (only when someone watches), so
  // that the total is known early without holding up the first copy: sizing takes a stat a
  // file where the copy takes several calls.
  std::atomic<bool> sized{false};
  std::uint64_t sizedBytes = 0;  // written before `sized` is set
  std::thread sizer;
  if (options.progress && !fatalFailure) {
    sizer = std::thread([&] {
      std::uint64_t total = 0;
      for (const Planned& p : plan) {
        if (isCancelled()) return;
        // An entry inside an earlier one's copy adds nothing of its own.
        if (p.run && !p.coveredBy) total += bytesBelow(*p.source);
      }
      sizedBytes = total;
      sized.store(true, std::memory_order_release);
    });
  }
  std::uint64_t bytesSeen = 0;
  // Progress in bytes: the total once sized, never below what is done (a file that grew).
  auto tellProgress = [&](bool force) {
    progress.bytesDone = bytesSeen;
    if (sized.load(std::memory_order_acquire)) progress.bytesTotal = std::max(sizedBytes, bytesSeen);
    throttle.tell(progress, force);
  };

  std::mutex mutex;
  std::condition_variable doneChanged;
  std::atomic<std::size_t> nextTask{0};
  std::vector<std::thread> workers;
  auto work = [&] {
    for (;;) {
      const std::size_t t = nextTask.fetch_add(1);
      if (t >= tasks.size()) return;
      for (std::size_t i = tasks[t].first; i < tasks[t].second; ++i) {
        if (!plan[i].run || plan[i].serial) continue;
        EntryCopy c;
        if (isCancelled()) {
          c.cancelled = true;
        } else {
          c = runEntry(i);
        }
        copies[i] = std::move(c);
        done[i].store(1);
        if (waitingFor.load() == i) {
          std::lock_guard<std::mutex> guard(mutex);
          doneChanged.notify_one();
        }
      }
    }
  };
  if (!tasks.empty()) {
    const unsigned count = std::min<unsigned>(jobs, static_cast<unsigned>(tasks.size()));
    for (unsigned w = 0; w < count; ++w) workers.emplace_back(work);
  }

  bool cancelled = false;
  std::size_t processed = 0;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Planned& p = plan[i];
    EntryResult& r = result.results[i];
    if (i < entries.size() && !entries[i].collect) {
      r.outcome = Outcome::Excluded;
      r.reason = entries[i].excludedReason;
      ++summary.excluded;
      continue;
    }
    if (!p.run) {
      r.outcome = Outcome::Failed;
      couldnt(i, r.failedPath, r.reason);
      ++summary.failed;
      continue;
    }
    if (fatalFailure) {
      r.outcome = Outcome::Failed;
      r.reason = fatal;
      ++summary.failed;
      continue;
    }
    if (options.dryRun) {
      struct stat st;
      if (::stat(p.source->c_str(), &st) != 0) {
        r.outcome = Outcome::Missing;
        r.failedPath = *p.source;
        r.reason = "missing";
        log.append(kMissing);
        log.append(escapedForLog(*p.source));
        ++summary.missing;
      } else {
        r.outcome = Outcome::WouldCopy;
        r.kind = i == entries.size() ? EntryKind::Package : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
        r.bytes = bytesBelow(*p.source);
        summary.bytesCopied += r.bytes;
        bytesSeen += r.bytes;
        log.append(kWouldCopy);
        log.append(escapedForLog(r.destination));
        ++summary.wouldCopy;
      }
      ++processed;
      progress.entriesDone = processed;
      progress.currentPath = r.destination;
      tellProgress(false);
      continue;
    }

    EntryCopy c;
    if (jobs > 1 && !p.serial) {
      if (!done[i].load()) {
        std::unique_lock<std::mutex> guard(mutex);
        waitingFor.store(i);
        while (!done[i].load()) {
          doneChanged.wait_for(guard, std::chrono::milliseconds(50));
          guard.unlock();
          tellProgress(false);
          guard.lock();
        }
        waitingFor.store(plan.size());
      }
      c = std::move(copies[i]);
    } else if (isCancelled()) {
      c.cancelled = true;
    } else if (p.coveredBy &&
               (result.results[*p.coveredBy].outcome == Outcome::Copied ||
                result.results[*p.coveredBy].outcome == Outcome::Unchanged) &&
               !isClutterFile(platform::lastPathComponent(*p.source)) &&
               !isClutterFolder(platform::lastPathComponent(*p.source))) {
      // Brought in already by this run: the same source again, or inside a folder copied.
      c.wrote = result.results[*p.coveredBy].outcome == Outcome::Copied;
    } else {
      c = runEntry(i);
    }

    if (i < entries.size()) r.kind = c.kind;
    r.bytes = c.bytes;
    for (const std::string& note : c.notes) platform::NSLog(note);
    if (c.cancelled) {
      r.outcome = Outcome::Cancelled;
      cancelled = true;
      continue;
    }
    ++processed;
    if (c.failed) {
      r.outcome = c.missing ? Outcome::Missing : Outcome::Failed;
      couldnt(i, c.failedPath, c.reason);
      ++(c.missing ? summary.missing : summary.failed);
    } else {
      r.outcome = c.filtered ? Outcome::Filtered : c.wrote ? Outcome::Copied : Outcome::Unchanged;
      ++(c.filtered ? summary.filtered : c.wrote ? summary.copied : summary.unchanged);
      log.append(kCopiedFile);
      log.append(escapedForLog(r.destination));
    }
    summary.bytesCopied += c.bytes;
    bytesSeen += c.sourceBytes;
    progress.entriesDone = processed;
    progress.currentPath = r.destination;
    tellProgress(false);
  }
  for (std::thread& w : workers) w.join();
  if (sizer.joinable()) sizer.join();

  if (cancelled) {
    summary.cancelled = true;
    log.append(kCancelled);
    log.append(std::to_string(processed) + " of " + std::to_string(planned) + " entries copied");
  }
  if (destination && !options.dryRun) {
    std::string error;
    if (!destination->finish(cancelled, error)) {
      const std::string shown = options.archivePath ? *options.archivePath : gathered;
      log.append(kCouldntCopy);
      log.append(escapedForLog(shown));
      platform::NSLog("Couldn't Copy " + escapedForLog(shown) + ": " + error);
      ++lines;
    }
  }
  result.destinationExists = destinationMade;

  if (leftBehind.joinable()) leftBehind.join();
  if (!cancelled) {
    result.leftBehind = std::move(left);
    summary.leftBehind = result.leftBehind.size();
  }
  summary.couldntLines = lines + inputs.listing.failures;
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  progress.phase = GatherProgress::Phase::Done;
  tellProgress(true);
  return result;
}

}  // namespace copier
