// The gather: plans the collected entries, opens the destination, copies the entries in
// list order through a pool of workers, and writes one report line per entry to the log in
// list order, exactly as a one-worker run writes them. Each step is a method of one run over
// the data the steps before it produced.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "copier/DryRunDestination.h"
#include "copier/Engine.h"
#include "copier/Exclude.h"
#include "copier/FolderDestination.h"
#include "copier/GatherAhead.h"
#include "copier/OrderedWorkers.h"
#include "copier/Plan.h"
#include "copier/Reasons.h"
#include "platform/ConfinedFolder.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"
#include "platform/Units.h"

namespace copier {
namespace {

constexpr std::string_view kSeparator = "\n\n--------------------\n";
constexpr std::string_view kDestFolder = "\nDest Folder: ";
constexpr std::string_view kCopiedFile = "\nCopied File: ";
constexpr std::string_view kCouldntCopy = "\nCouldn't Copy: ";
constexpr std::string_view kWouldCopy = "\nWould Copy: ";
constexpr std::string_view kWouldReplace = "\nWould Replace: ";
constexpr std::string_view kUnchanged = "\nUnchanged: ";
constexpr std::string_view kDiffers = "\nDiffers: ";
constexpr std::string_view kMissing = "\nMissing: ";
constexpr std::string_view kCancelled = "\nCancelled: ";
constexpr std::string_view kRemoved = "\nRemoved: ";
constexpr std::string_view kWouldRemove = "\nWould Remove: ";
constexpr std::string_view kCouldntRemove = "\nCouldn't Remove: ";

// What a run's temporaries are named (platform/ConfinedFolder.cpp): an update never removes
// one of its own; those an interrupted run left went when this run took the lock.
constexpr std::string_view kTemporaryPrefix = ".bindle-tmp-";

// The bytes of regular files below `source` that a copy would take, filters applied. The
// entry itself is followed when it is a link only where the copy follows it (never to "/"
// or a folder outside the project); links below it are not followed.
std::uint64_t bytesBelow(const CopyContext& context, const std::string& source, int depth = 0) {
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) return 0;
  if (S_ISLNK(st.st_mode)) {
    const std::optional<std::string> real = platform::realPath(source);
    if (depth > 0 || !real || !(source == context.projectPackage || followsEntryLink(context, *real)) ||
        ::stat(real->c_str(), &st) != 0) {
      return 0;
    }
  }
  const std::string name = platform::lastPathComponent(source);
  if (S_ISREG(st.st_mode)) return isClutterFile(name) ? 0 : static_cast<std::uint64_t>(st.st_size);
  if (!S_ISDIR(st.st_mode) || isClutterFolder(name) || depth > 64) return 0;
  std::uint64_t total = 0;
  if (auto names = platform::contentsOfDirectoryAtPath(source)) {
    for (const std::string& n : *names)
      total += bytesBelow(context, platform::stringByAppendingPathComponent(source, n), depth + 1);
  }
  return total;
}

// How many cores other processes keep busy, of the `cores` this process may run on out of
// the machine's `online`: the tasks waiting to run now beside this process's one thread (which
// reads the project before the copy), and the last minute's load average, whichever is less,
// so that a burst of either alone moves nothing; that share of the machine's load falls on
// this process's cores. 0 when neither is known.
double busyCores(unsigned cores, unsigned online) {
  double load[1];
  if (::getloadavg(load, 1) != 1) return 0;
  double busy = std::max(0.0, load[0] - 1);
#ifdef __linux__
  if (std::FILE* f = std::fopen("/proc/loadavg", "re")) {
    double avg[3];
    unsigned running = 0, tasks = 0;
    if (std::fscanf(f, "%lf %lf %lf %u/%u", &avg[0], &avg[1], &avg[2], &running, &tasks) == 5) {
      busy = std::min(busy, std::max(0.0, static_cast<double>(running) - 1));
    }
    std::fclose(f);
  }
#endif
  return online > cores ? busy * cores / online : busy;
}

// Workers (and planning threads) for `jobs`: 0 means the default for how busy the machine is
// (workerCount).
unsigned poolFor(unsigned jobs) {
  PoolFigures figures;
  figures.jobs = jobs;
  const unsigned online = std::max(1u, std::thread::hardware_concurrency());
  figures.cores = online;
#ifdef __linux__
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) figures.cores = std::max(1, CPU_COUNT(&set));
#endif
  if (jobs == 0) figures.busyCores = busyCores(figures.cores, std::max(online, figures.cores));
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    figures.descriptors = std::max<std::size_t>(1, static_cast<std::size_t>(limit.rlim_cur));
  }
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    figures.addressSpace = std::max<std::size_t>(1, static_cast<std::size_t>(limit.rlim_cur));
  }
  return workerCount(figures);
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

// The destination as opened for a run.
struct OpenedDestination {
  std::unique_ptr<Destination> owned;
  Destination* destination = nullptr;   // owned, or the one the inputs gave; null: none
  FolderDestination* folder = nullptr;  // when it is the gathered folder on disk
  std::string fatal;                    // why there is none (not said in a dry run)
};

// The gathered folder on disk: entered through handles and locked; a new one is staged. A dry
// run only opens what is there.
OpenedDestination openFolder(const std::string& parent, const std::string& gathered, const GatherOptions& options) {
  OpenedDestination opened;
  std::unique_ptr<FolderDestination> folder =
      FolderDestination::open(parent, platform::lastPathComponent(gathered), !options.dryRun, opened.fatal);
  if (folder && !options.dryRun) {
    if (!folder->lock(0, opened.fatal)) {
      platform::NSLog("Waiting for another run gathering into " + gathered);
      opened.fatal.clear();
      if (!folder->lock(options.lockTimeoutSeconds, opened.fatal)) folder.reset();
    }
    if (folder) {
      folder->removeStaleTemporaries();
      folder->stageIfFresh();
    }
  }
  if (options.dryRun) {
    // A gathered folder still to be made in a folder that cannot be written fails the run:
    // the dry run says so as well.
    opened.fatal.clear();
    struct stat st;
    if (!folder && ::lstat(gathered.c_str(), &st) != 0 && errno == ENOENT &&
        ::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS)) {
      opened.fatal = platform::reasonForError(errno);
    }
  }
  opened.folder = folder.get();
  opened.destination = folder.get();
  opened.owned = std::move(folder);
  return opened;
}

OpenedDestination openDestination(const GatherInputs& inputs, const std::string& gathered,
                                  const GatherOptions& options) {
  if (inputs.destination) {
    OpenedDestination given;
    given.destination = inputs.destination;
    return given;
  }
  if (!options.archivePath) return openFolder(options.outputFolder.value_or(inputs.projectFolder), gathered, options);
  OpenedDestination archive;
  if (options.dryRun) {
    // A new archive holds nothing yet; one that exists already is refused, as the run would.
    struct stat st;
    if (::lstat(options.archivePath->c_str(), &st) == 0) archive.fatal = std::string(reason::kExistsAlready);
    return archive;
  }
  archive.owned = makeArchiveDestination(*options.archivePath, platform::lastPathComponent(gathered), archive.fatal,
                                         options.cancel, {options.jobs, options.compressionLevel});
  archive.destination = archive.owned.get();
  return archive;
}

// The bytes of every planned entry, summed beside the copy (only when someone watches), so
// that the total is known early without holding up the first copy: sizing takes a stat a file
// where the copy takes several calls.
class Sizer {
 public:
  Sizer(const GatherPlan& plan, const CopyContext& context, const std::atomic<bool>* cancel) {
    // Without a thread (a thread or memory limit) or memory, the total stays unknown.
    try {
      thread_ = std::thread([this, &plan, &context, cancel] {
        try {
          std::uint64_t total = 0;
          for (const PlannedEntry& p : plan.entries) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return;
            // An entry inside an earlier one's copy adds nothing of its own.
            if (p.run && !p.coveredBy) total += bytesBelow(context, *p.source);
          }
          bytes_ = total;
          sized_.store(true, std::memory_order_release);
        } catch (const std::bad_alloc&) {
        }
      });
    } catch (const std::system_error&) {
    }
  }
  Sizer(const Sizer&) = delete;
  Sizer& operator=(const Sizer&) = delete;
  ~Sizer() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // The total, once known.
  std::optional<std::uint64_t> total() const {
    if (!sized_.load(std::memory_order_acquire)) return std::nullopt;
    return bytes_;
  }

 private:
  std::atomic<bool> sized_{false};
  std::uint64_t bytes_ = 0;  // written before sized_ is set
  std::thread thread_;
};

// Tasks for the workers: runs of consecutive entries in one destination folder (a worker keeps
// to one folder, so workers seldom meet in the same folder), in list order; serial entries
// stay with the calling thread.
std::vector<std::pair<std::size_t, std::size_t>> workerTasks(const GatherPlan& plan,
                                                             const GatherAhead* ahead = nullptr) {
  std::vector<std::pair<std::size_t, std::size_t>> tasks;
  std::string_view lastParent;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const PlannedEntry& p = plan.entries[i];
    if (!p.run || p.serial || (ahead && ahead->wentAhead(i))) continue;
    const std::string_view relative = p.relative;
    const std::string_view parent = relative.substr(0, std::min(relative.size(), relative.rfind('/')));
    if (!tasks.empty() && tasks.back().second == i && parent == lastParent &&
        tasks.back().second - tasks.back().first < 256) {
      tasks.back().second = i + 1;
    } else {
      tasks.emplace_back(i, i + 1);
    }
    lastParent = parent;
  }
  return tasks;
}

// The destination of an update, around the real one (or the dry run's): it notes every path
// the run makes or finds in place, and the folders above them, so that what a fresh gather
// would not make can be told afterwards. Every entry the walk keeps is asked about (inspect)
// or written; a path asked about and then not written belongs to an entry that failed, whose
// old copy stays anyway.
class TrackingDestination final : public Destination {
 public:
  explicit TrackingDestination(Destination& inner) : inner_(inner) {}

  // True when the run made `path` or found it in place, or made something below it. Asked
  // once the copy is over, from the calling thread alone.
  bool made(const std::string& path) const { return made_.contains(path); }
  // Notes `path` and the folders above it.
  void note(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (std::string p = path; !p.empty();) {
      if (!made_.insert(p).second) break;  // its folders are in already
      const std::size_t slash = p.rfind('/');
      if (slash == std::string::npos) break;
      p.resize(slash);
    }
  }
  Destination& inner() { return inner_; }

  std::string displayRoot() const override { return inner_.displayRoot(); }
  bool concurrent() const override { return inner_.concurrent(); }
  WriteStatus ensureFolderExists(const std::string& path) override {
    note(path);
    return inner_.ensureFolderExists(path);
  }
  WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override {
    note(path);
    return inner_.makeFolder(path, mode, made);
  }
  WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) override {
    note(path);
    return inner_.writeFile(path, source, replace);
  }
  WriteStatus makeLink(const std::string& path, const std::string& target) override {
    note(path);
    return inner_.makeLink(path, target);
  }
  DestinationEntry inspect(const std::string& path) override {
    note(path);
    return inner_.inspect(path);
  }
  int openForReading(const std::string& path) override { return inner_.openForReading(path); }
  std::optional<std::string> readLink(const std::string& path) override { return inner_.readLink(path); }
  std::optional<std::vector<std::string>> listFolder(const std::string& path) override {
    return inner_.listFolder(path);
  }
  bool isFresh(const std::string& path) override { return inner_.isFresh(path); }
  bool replaceOtherKinds() override { return inner_.replaceOtherKinds(); }
  WriteStatus replaceLink(const std::string& path, const std::string& target) override {
    note(path);
    return inner_.replaceLink(path, target);
  }
  WriteStatus remove(const std::string& path) override { return inner_.remove(path); }
  bool finish(bool cancelled, std::string& error) override { return inner_.finish(cancelled, error); }

 private:
  Destination& inner_;
  std::mutex mutex_;
  std::unordered_set<std::string> made_;
};

EntryKind kindOf(DestinationEntry::Kind kind) {
  switch (kind) {
    case DestinationEntry::Kind::Folder:
      return EntryKind::Folder;
    case DestinationEntry::Kind::Link:
      return EntryKind::Link;
    default:
      return EntryKind::File;
  }
}

// True when a project package or workspace (a folder) stands in the folder `path` of the
// destination: an earlier gather of a project left one there.
bool holdsAPackage(Destination& destination, const std::string& path) {
  const std::optional<std::vector<std::string>> names = destination.listFolder(path);
  if (!names) return false;
  return std::any_of(names->begin(), names->end(), [&](const std::string& name) {
    if (!platform::isProjectPackagePath(name) && !isWorkspacePackagePath(name)) return false;
    return destination.inspect(path.empty() ? name : path + "/" + name).kind == DestinationEntry::Kind::Folder;
  });
}

// True when the gathered folder `gathered` would hold the project's own files: the project
// folder, the package or a collected source lies in it or is it, by the paths as given or
// with the links above the gathered folder resolved.
bool holdsProjectFiles(const std::string& gathered, const GatherInputs& inputs, const GatherPlan& plan) {
  const std::string parent = platform::stringByDeletingLastPathComponent(gathered);
  const std::optional<std::string> realParent = platform::realPath(parent);
  const std::optional<std::string> realProject = platform::realPath(inputs.projectFolder);
  const LexicalFolder given(gathered);
  std::optional<LexicalFolder> real;
  if (realParent)
    real.emplace(platform::stringByAppendingPathComponent(*realParent, platform::lastPathComponent(gathered)));
  const std::string& project = inputs.projectFolder;
  const auto inside = [&](const std::string& path) {
    if (given.contains(path) || (real && real->contains(path))) return true;
    // The same path with the project folder's links resolved.
    if (!real || !realProject || !(path == project || path.starts_with(project + "/"))) return false;
    return real->contains(*realProject + path.substr(project.size()));
  };
  if (inside(project) || inside(inputs.projectPackage)) return true;
  return std::any_of(plan.entries.begin(), plan.entries.end(),
                     [&](const PlannedEntry& p) { return p.run && p.source && inside(*p.source); });
}

EntryCopy cancelledCopy() {
  EntryCopy c;
  c.outcome = Outcome::Cancelled;
  return c;
}

class GatherRun {
 public:
  GatherRun(const GatherInputs& inputs, OutputLog& log, const GatherOptions& options)
      : inputs_(inputs),
        entries_(inputs.listing.entries),
        log_(log),
        options_(options),
        planInputs_{inputs.listing.entries, inputs.projectFolder, inputs.projectPackage, poolFor(options.jobs)},
        throttle_(options.progress),
        ahead_(inputs.ahead && inputs.ahead->folder() && inputs.ahead->projectFolder() == inputs.projectFolder
                   ? inputs.ahead
                   : nullptr),
        started_(ahead_ ? ahead_->started() : std::chrono::steady_clock::now()) {}

  GatherResult run();

 private:
  void planAndOpen();
  void checkUpdatable();
  void removeWhatIsNotMade();
  void removedLine(const std::string& relative, DestinationEntry::Kind kind, const WriteStatus& status);
  void startResults();
  void prepareContext();
  void makeDestinationFolder();
  bool settledByPlan(std::size_t i);
  void copyEntries();
  EntryCopy copyInOrder(std::size_t i);
  HandedCopy lateCopy(std::size_t i);
  void record(std::size_t i, const EntryCopy& c);
  void recordDryRun(std::size_t i, const EntryCopy& c, bool differs);
  void finishDestination();
  void couldnt(std::size_t i, const std::string& path, const std::string& reason);
  void couldntWhole(const std::string& reason);
  void tellProgress(bool force);
  bool isCancelled() const { return options_.cancel && options_.cancel->load(std::memory_order_relaxed); }

  const GatherInputs& inputs_;
  const std::vector<NeededEntry>& entries_;
  OutputLog& log_;
  const GatherOptions& options_;
  PlanInputs planInputs_;
  GatherPlan plan_;
  std::string gathered_;
  OpenedDestination opened_;
  bool fatalFailure_ = false;
  bool destinationMade_ = false;
  std::optional<NeededSources> neededSources_;
  std::optional<PatternExclusion> exclude_;
  CopyContext context_;
  GatherResult result_;
  GatherProgress progress_;
  Throttle throttle_;
  // The gather's start, made before the listing, when it made the gathered folder.
  GatherAhead* ahead_;
  const std::chrono::steady_clock::time_point started_;
  // Where the entries are placed below the staging folder of a gather that went ahead.
  std::unique_ptr<Destination> below_;
  std::unique_ptr<Sizer> sizer_;
  OrderedWorkers<HandedCopy>* workers_ = nullptr;
  std::unique_ptr<OrderedWorkers<HandedCopy>> ownWorkers_;
  std::unique_ptr<DryRunDestination> dryRun_;
  std::unique_ptr<TrackingDestination> tracking_;  // an update's
  std::uint64_t bytesSeen_ = 0;
  std::size_t processed_ = 0;
  std::size_t lines_ = 0;  // "Couldn't" lines of the copy
  bool cancelled_ = false;
};

GatherResult GatherRun::run() {
  forgetSourceFolders();
  progress_.phase = GatherProgress::Phase::Planning;
  throttle_.tell(progress_, true);
  log_.append(kSeparator);

  // What no entry covers is found beside the copy: it only reads the project's folders. A
  // gather that went ahead knows its folder already, and looks while it plans.
  std::vector<LeftBehind> left;
  std::jthread leftBehind;  // joined however the copy ends
  bool leftBehindLater = false;
  const auto findLeft = [&](std::string gathered) {
    // Out of memory there costs the list of what was left behind, not the run.
    try {
      left = findLeftBehind(inputs_.listing, inputs_.projectFolder, gathered);
    } catch (const std::bad_alloc&) {
      left.clear();
    }
  };
  const auto startFinding = [&] {
    if (!options_.findLeftBehind || leftBehind.joinable() || leftBehindLater) return;
    try {
      leftBehind = std::jthread(findLeft, gathered_);
    } catch (const std::system_error&) {
      leftBehindLater = true;  // no thread to spare: found after the copy instead
    }
  };
  if (ahead_) {
    gathered_ = ahead_->gathered();
    startFinding();
  }
  planAndOpen();
  startResults();
  prepareContext();
  makeDestinationFolder();
  startFinding();
  progress_.phase = GatherProgress::Phase::Copying;
  progress_.entriesTotal = plan_.planned;
  throttle_.tell(progress_, true);
  if (options_.progress && options_.progress->showsByteTotal() && !fatalFailure_)
    sizer_ = std::make_unique<Sizer>(plan_, context_, options_.cancel);

  copyEntries();
  // The sizing ends with the copy; what it found still counts for the last progress.
  if (sizer_) sizer_->join();
  removeWhatIsNotMade();
  finishDestination();

  if (leftBehind.joinable()) leftBehind.join();
  if (leftBehindLater) findLeft(gathered_);
  GatherSummary& summary = result_.summary;
  if (!cancelled_) {
    result_.leftBehind = std::move(left);
    summary.leftBehind = result_.leftBehind.size();
  }
  summary.couldntLines = lines_ + inputs_.listing.failures;
  summary.notListed = inputs_.listing.failures;
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  progress_.phase = GatherProgress::Phase::Done;
  tellProgress(true);
  return std::move(result_);
}

// Which entries fit decides the gathered folder; the destination opened there decides the
// base every entry is placed below.
void GatherRun::planAndOpen() {
  if (ahead_) {
    ahead_->listingEnded();
    planInputs_.fitting = false;
  }
  plan_ = fitEntries(planInputs_);
  const bool archive = options_.archivePath && !inputs_.destination;
  if (ahead_) {
    // Made, locked and staged before the listing: it was not there, so no entry decides its name.
    gathered_ = ahead_->gathered();
    opened_.destination = opened_.folder = ahead_->folder();
    placeEntries(plan_, planInputs_, gathered_);
    result_.gatheredFolder = gathered_;
    result_.destination = plan_.destination;
    return;
  }
  gathered_ = inputs_.destination ? inputs_.destination->displayRoot()
                                  : gatheredFolderOf(inputs_.projectFolder, plan_.fitting, inputs_.projectPackage);
  std::vector<std::string>().swap(plan_.fitting);  // the choice was all it was for
  // Another folder takes the gathered folder under the same name, laid out the same way.
  const bool elsewhere = options_.outputFolder && !inputs_.destination && !archive;
  if (elsewhere) {
    gathered_ = platform::stringByAppendingPathComponent(lexicallyNormal(*options_.outputFolder),
                                                         platform::lastPathComponent(gathered_));
  }
  if (elsewhere && holdsProjectFiles(gathered_, inputs_, plan_)) {
    // Nothing is opened there: an update would take the project's own files for strays.
    opened_.fatal = std::string(reason::kHoldsProjectFiles);
  } else {
    opened_ = openDestination(inputs_, gathered_, options_);
  }
  fatalFailure_ = !opened_.fatal.empty() || (!options_.dryRun && !opened_.destination);
  if (options_.dryRun) {
    const std::string root = archive ? platform::stringByAppendingPathComponent(*options_.archivePath,
                                                                                platform::lastPathComponent(gathered_))
                                     : gathered_;
    dryRun_ = std::make_unique<DryRunDestination>(archive ? nullptr : opened_.destination, root);
  }
  const std::string base = archive && (opened_.destination || dryRun_)
                               ? (dryRun_ ? dryRun_->displayRoot() : opened_.destination->displayRoot())
                               : gathered_;
  placeEntries(plan_, planInputs_, base);
  result_.gatheredFolder = base;
  result_.destination = plan_.destination;
  if (!fatalFailure_ && options_.update && !archive) checkUpdatable();
  if (fatalFailure_ && !inputs_.destination && !archive) {
    result_.notWritten = (options_.dryRun ? "nothing would be gathered into " : "nothing was gathered into ") +
                         escapedForLog(gathered_) + ": " + opened_.fatal;
  }
}

// An update removes what does not belong in the gathered folder: a folder that holds things
// but no project package where the copy puts it is no gathered folder (another folder of the
// same name, mistaken for one), and is left alone.
void GatherRun::checkUpdatable() {
  Destination* there = opened_.destination;
  if (!there) return;  // a dry run with nothing gathered yet
  const std::optional<std::vector<std::string>> names = there->listFolder("");
  if (!names || std::all_of(names->begin(), names->end(),
                            [](const std::string& name) { return name.starts_with(kTemporaryPrefix); })) {
    return;
  }
  if (holdsAPackage(*there, plan_.relativeDestination)) return;
  // An earlier gather may have laid the project out at another depth (entries above the
  // project folder, added or left out since, add or take away levels): its package then lies
  // below the last few names of the project folder's path.
  std::vector<std::string> levels;
  for (std::string folder = inputs_.projectFolder; !folder.empty() && folder != "/" && levels.size() < 32;
       folder = platform::stringByDeletingLastPathComponent(folder)) {
    levels.push_back(platform::lastPathComponent(folder));
  }
  std::string relative;
  for (std::size_t k = 0; k <= levels.size(); ++k) {
    if (relative != plan_.relativeDestination && holdsAPackage(*there, relative)) return;
    if (k < levels.size()) relative = relative.empty() ? levels[k] : levels[k] + "/" + relative;
  }
  opened_.fatal = std::string(reason::kNotAGatheredFolder);
  fatalFailure_ = true;
}

void GatherRun::startResults() {
  result_.results.resize(plan_.entries.size());
  for (std::size_t i = 0; i < plan_.entries.size(); ++i) {
    PlannedEntry& p = plan_.entries[i];
    EntryResult& r = result_.results[i];
    r.entry = i;
    r.kind = i == entries_.size() ? EntryKind::Package : EntryKind::File;
    r.destination = std::move(p.destination);
    if (p.refusal.empty()) continue;
    r.reason = p.refusal;
    r.failedPath = r.destination.empty() ? *p.source : r.destination;
  }
}

void GatherRun::prepareContext() {
  context_.destination = dryRun_ ? dryRun_.get() : opened_.destination;
  // An update replaces what differs, and what stands where another kind of entry goes; it
  // notes what it makes or finds in place, to remove the rest afterwards.
  context_.refresh = options_.refresh || options_.update;
  if (options_.update && context_.destination && !fatalFailure_ && context_.destination->replaceOtherKinds()) {
    context_.update = true;
    tracking_ = std::make_unique<TrackingDestination>(*context_.destination);
    context_.destination = tracking_.get();
  }
  context_.cancel = options_.cancel;
  const std::string& folder = inputs_.projectFolder;
  context_.projectFolder = platform::realPath(folder).value_or(lexicallyNormal(folder));
  context_.projectPackage = inputs_.projectPackage;
  context_.dereference = options_.dereference;
  {
    // Where the copy goes, with the links of the folder it is made in resolved, as a followed
    // link's target is.
    const std::string& shown = options_.archivePath && !inputs_.destination ? *options_.archivePath : gathered_;
    const std::string above = platform::stringByDeletingLastPathComponent(shown);
    context_.gatheredPath = platform::stringByAppendingPathComponent(platform::realPath(above).value_or(above),
                                                                     platform::lastPathComponent(shown));
  }
  neededSources_.emplace(std::move(plan_.sources));
  context_.neededSources = &*neededSources_;
  if (ahead_) {
    // Entries that did not go ahead are copied by the same workers, placed below the base.
    below_ = destinationBelow(*opened_.destination,
                              ahead_->settle(plan_, &*neededSources_, [this](std::size_t i) { return lateCopy(i); }));
    context_.destination = below_.get();
  }
  if (!options_.excludePatterns.empty()) {
    context_.exclude = &exclude_.emplace(options_.excludePatterns, inputs_.listing, folder);
  }
  if (opened_.folder) {
    const struct stat& id = opened_.folder->identity();
    context_.gatheredFolder = std::make_pair(id.st_dev, id.st_ino);
  }
}

// D itself is made for the package, a source that exists, and named only once it exists (a
// dry run names what it would make). Nothing can be written at all: one line for the folder
// (or the archive) and its reason.
void GatherRun::makeDestinationFolder() {
  if (fatalFailure_) {
    couldntWhole(opened_.fatal);
    return;
  }
  bool made = true;
  struct stat st;
  if (!options_.dryRun && !plan_.relativeDestination.empty() && ::stat(inputs_.projectPackage.c_str(), &st) == 0) {
    made = (below_ ? below_.get() : opened_.destination)->ensureFolderExists(plan_.relativeDestination).ok;
  }
  destinationMade_ = made && !options_.dryRun;
  result_.destinationExists = destinationMade_;
  if (made) {
    log_.append(kDestFolder);
    log_.append(escapedForLog(plan_.destination));
  }
}

// Entries the plan already decided: not collected, refused, or with nowhere to go.
bool GatherRun::settledByPlan(std::size_t i) {
  EntryResult& r = result_.results[i];
  GatherSummary& summary = result_.summary;
  if (i < entries_.size() && entries_[i].unplaceable) {
    r.outcome = Outcome::Failed;
    couldnt(i, entries_[i].source, entries_[i].excludedReason);
    ++summary.failed;
    return true;
  }
  if (i < entries_.size() && !entries_[i].collect) {
    r.outcome = Outcome::Excluded;
    r.reason = entries_[i].excludedReason;
    ++summary.excluded;
    if (r.reason == reason::kExcludedByPattern) ++summary.excludedByPattern;
    return true;
  }
  if (!plan_.entries[i].run) {
    r.outcome = Outcome::Failed;
    couldnt(i, r.failedPath, r.reason);
    ++summary.failed;
    return true;
  }
  if (fatalFailure_) {
    r.outcome = Outcome::Failed;
    r.reason = opened_.fatal;
    ++summary.failed;
    return true;
  }
  return false;
}

// The copy, in list order: entries given to the workers are taken as they finish, serial
// ones copied here after everything before them.
void GatherRun::copyEntries() {
  unsigned jobs = poolFor(options_.jobs);
  if (!context_.destination || !context_.destination->concurrent()) jobs = 1;
  if (ahead_ && ahead_->workers()) {
    // The rest joins what the listing handed over already.
    workers_ = ahead_->workers();
    for (const auto& task : workerTasks(plan_, ahead_)) workers_->add(task);
    workers_->close();
  } else if (jobs > 1 && !fatalFailure_) {
    ownWorkers_ = std::make_unique<OrderedWorkers<HandedCopy>>(plan_.entries.size(), workerTasks(plan_), jobs,
                                                               [this](std::size_t i) { return lateCopy(i); });
    workers_ = ownWorkers_.get();
  }
  for (std::size_t i = 0; i < plan_.entries.size(); ++i) {
    if (settledByPlan(i)) continue;
    record(i, copyInOrder(i));
  }
  if (workers_) workers_->join();
  ownWorkers_.reset();
  workers_ = nullptr;
}

HandedCopy GatherRun::lateCopy(std::size_t i) {
  if (isCancelled()) return HandedCopy(cancelledCopy());
  return HandedCopy(
      copyEntry(context_, *plan_.entries[i].source, plan_.entries[i].relative, result_.results[i].destination));
}

EntryCopy GatherRun::copyInOrder(std::size_t i) {
  const PlannedEntry& p = plan_.entries[i];
  if (ahead_ && ahead_->wentAhead(i)) {
    EntryCopy c = workers_->take(i, [this] { tellProgress(false); }).entryCopy();
    ahead_->nameFailureBelow(c, result_.results[i].destination);
    return c;
  }
  if (workers_ && !p.serial) return workers_->take(i, [this] { tellProgress(false); }).entryCopy();
  if (isCancelled()) return cancelledCopy();
  if (p.coveredBy) {
    // Brought in already by this run (the same source again, or inside a folder copied),
    // when it is there: a name the project gives inside a copied folder may be missing. A dry
    // run says of it what it says of the entry that brings it in.
    const Outcome covering = result_.results[*p.coveredBy].outcome;
    const std::string name = platform::lastPathComponent(*p.source);
    if ((covering == Outcome::Copied || covering == Outcome::Unchanged || covering == Outcome::WouldCopy) &&
        !isClutterFile(name) && !isClutterFolder(name) &&
        context_.destination->inspect(p.relative).kind != DestinationEntry::Kind::Nothing) {
      EntryCopy c;
      c.outcome = covering;
      return c;
    }
  }
  return copyEntry(context_, *p.source, p.relative, result_.results[i].destination);
}

void GatherRun::record(std::size_t i, const EntryCopy& c) {
  EntryResult& r = result_.results[i];
  GatherSummary& summary = result_.summary;
  if (i < entries_.size()) r.kind = c.kind;
  r.bytes = c.bytes;
  r.keptLinkTarget = c.keptLinkTarget;
  summary.linksKeptOutside += c.linksKeptOutside;
  for (const std::string& note : c.notes) platform::NSLog(note);
  summary.excludedByPattern += c.excludedByPattern;
  r.outcome = c.outcome;
  if (c.outcome == Outcome::Failed && c.reason == reason::kCancelled) r.outcome = Outcome::Cancelled;
  if (r.outcome == Outcome::Cancelled) {
    cancelled_ = true;
    return;
  }
  ++processed_;
  const bool differs = c.outcome == Outcome::Failed && c.reason == reason::kExistsAndDiffers;
  if (differs) ++summary.differs;
  if (options_.dryRun) {
    recordDryRun(i, c, differs);
  } else {
    switch (c.outcome) {
      case Outcome::Missing:
      case Outcome::Failed:
        couldnt(i, c.failedPath, c.reason);
        ++(c.outcome == Outcome::Missing ? summary.missing : summary.failed);
        break;
      default:
        ++(c.outcome == Outcome::Filtered ? summary.filtered
           : c.outcome == Outcome::Copied ? summary.copied
                                          : summary.unchanged);
        log_.append(kCopiedFile);
        log_.append(escapedForLog(r.destination));
        break;
    }
  }
  summary.bytesCopied += c.bytes;
  bytesSeen_ += c.sourceBytes;
  progress_.entriesDone = processed_;
  progress_.currentPath = r.destination;
  tellProgress(false);
}

// A dry run's line for what the run would do with entry `i`; the lines a run would write as
// "Couldn't Copy" count as such.
void GatherRun::recordDryRun(std::size_t i, const EntryCopy& c, bool differs) {
  EntryResult& r = result_.results[i];
  GatherSummary& summary = result_.summary;
  auto line = [this](std::string_view mark, const std::string& path) {
    log_.append(mark);
    log_.append(escapedForLog(path));
  };
  switch (c.outcome) {
    case Outcome::Missing:
      line(kMissing, c.failedPath);
      r.failedPath = c.failedPath;
      r.reason = c.reason;
      ++summary.missing;
      ++lines_;
      break;
    case Outcome::Failed:
      if (differs) {
        line(kDiffers, c.failedPath);
        r.failedPath = c.failedPath;
        r.reason = c.reason;
        ++lines_;
      } else {
        couldnt(i, c.failedPath, c.reason);
      }
      ++summary.failed;
      break;
    case Outcome::Unchanged:
      line(kUnchanged, r.destination);
      ++summary.unchanged;
      break;
    default:
      r.outcome = Outcome::WouldCopy;
      line(c.replaced ? kWouldReplace : kWouldCopy, r.destination);
      ++summary.wouldCopy;
      break;
  }
}

// An update, once every entry is in place: walks the gathered folder through the destination
// (one name at a time, never through a link) and removes every file, link and folder that
// the run neither made nor found in place, each in one "Removed: " line. The old copy of an
// entry that failed stays (a missing source never takes its last good copy), and so does
// everything when the listing itself was incomplete or the run was cancelled.
void GatherRun::removeWhatIsNotMade() {
  if (!tracking_ || cancelled_ || fatalFailure_) return;
  if (inputs_.listing.failures > 0) {
    platform::NSLog("Removed nothing from " + escapedForLog(result_.gatheredFolder) +
                    ": the project could not be listed in full");
    return;
  }
  // What the failed entries would have made stays as it is; the folders above it are kept.
  std::unordered_set<std::string> kept;
  for (std::size_t i = 0; i < plan_.entries.size(); ++i) {
    const PlannedEntry& p = plan_.entries[i];
    const Outcome outcome = result_.results[i].outcome;
    if (!p.run || p.relative.empty()) continue;
    if (outcome == Outcome::Failed || outcome == Outcome::Missing || outcome == Outcome::Cancelled) {
      kept.insert(p.relative);
      tracking_->note(p.relative);
    }
  }
  Destination& destination = tracking_->inner();
  // Depth first, each folder's names in order, so that a dry run and the run say the same.
  struct Level {
    std::string path;
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  const auto enter = [&](const std::string& path) {
    std::optional<std::vector<std::string>> names = destination.listFolder(path);
    if (!names) {
      // Nothing there yet in a dry run; in a run, a folder that cannot be read.
      if (!options_.dryRun)
        removedLine(path, DestinationEntry::Kind::Folder,
                    WriteStatus::failure(std::string(reason::kCannotBeRead) + platform::reasonForError(errno)));
      return;
    }
    std::sort(names->begin(), names->end());
    levels.push_back(Level{path, std::move(*names), 0});
  };
  enter("");
  while (!levels.empty()) {
    if (isCancelled()) {
      cancelled_ = true;
      return;
    }
    Level& level = levels.back();
    if (level.next == level.names.size()) {
      levels.pop_back();
      continue;
    }
    const std::string& name = level.names[level.next++];
    if (level.path.empty() && name.starts_with(kTemporaryPrefix)) continue;
    const std::string path = level.path.empty() ? name : level.path + "/" + name;
    if (kept.contains(path)) continue;
    const DestinationEntry there = destination.inspect(path);
    if (there.kind == DestinationEntry::Kind::Nothing) continue;
    if (tracking_->made(path)) {
      if (there.kind == DestinationEntry::Kind::Folder) enter(path);
      continue;
    }
    removedLine(path, there.kind, destination.remove(path));
  }
}

void GatherRun::removedLine(const std::string& relative, DestinationEntry::Kind kind, const WriteStatus& status) {
  const std::string shown = relative.empty()
                                ? result_.gatheredFolder
                                : platform::stringByAppendingPathComponent(result_.gatheredFolder, relative);
  if (!status.ok) {
    log_.append(kCouldntRemove);
    log_.append(escapedForLog(shown));
    platform::NSLog("Couldn't Remove " + escapedForLog(shown) + ": " + status.reason);
    ++lines_;
    ++result_.summary.failed;
    return;
  }
  log_.append(options_.dryRun ? kWouldRemove : kRemoved);
  log_.append(escapedForLog(shown));
  result_.removed.push_back(RemovedItem{shown, kindOf(kind)});
  ++result_.summary.removed;
}

// The output's end (an archive is written out, or given up), and the cancel line. When the
// output as a whole is not written, no entry is in it: what was copied into it is cancelled
// with the run, or failed with the output's reason.
void GatherRun::finishDestination() {
  std::string error;
  const bool finished = !opened_.destination || options_.dryRun || opened_.destination->finish(cancelled_, error);
  // A cancel that came while the output was being finished cancels the run all the same.
  if (!finished && isCancelled()) cancelled_ = true;
  if (!finished) {
    result_.notWritten = error;
    // A cancelled archive is given up by design: the cancel line says so.
    const bool archive = options_.archivePath && !inputs_.destination;
    if (!cancelled_ || !archive) couldntWhole(error);
    GatherSummary& summary = result_.summary;
    for (EntryResult& r : result_.results) {
      std::size_t* count = r.outcome == Outcome::Copied      ? &summary.copied
                           : r.outcome == Outcome::Unchanged ? &summary.unchanged
                           : r.outcome == Outcome::Filtered  ? &summary.filtered
                                                             : nullptr;
      if (!count) continue;
      --*count;
      r.bytes = 0;
      if (cancelled_) {
        r.outcome = Outcome::Cancelled;
      } else {
        r.outcome = Outcome::Failed;
        r.reason = error;
        ++summary.failed;
      }
    }
    summary.bytesCopied = 0;
  }
  if (cancelled_) {
    result_.summary.cancelled = true;
    log_.append(kCancelled);
    log_.append(platform::formattedCount(processed_) + " of " + platform::formattedCount(plan_.planned) +
                (options_.dryRun ? " entries looked at" : " entries copied"));
    if (!finished && options_.archivePath && !inputs_.destination) log_.append(", so no archive was written");
  }
}

void GatherRun::couldnt(std::size_t i, const std::string& path, const std::string& why) {
  log_.append(kCouldntCopy);
  log_.append(escapedForLog(path));
  const bool hint = why == reason::kExistsAndDiffers && !options_.differsHint.empty();
  platform::NSLog("Couldn't Copy " + escapedForLog(path) + ": " + why + (hint ? "; " + options_.differsHint : ""));
  ++lines_;
  EntryResult& r = result_.results[i];
  r.failedPath = path;
  r.reason = why;
}

// One line for the whole output: the gathered folder, or the archive.
void GatherRun::couldntWhole(const std::string& why) {
  const std::string shown = options_.archivePath && !inputs_.destination ? *options_.archivePath : gathered_;
  log_.append(kCouldntCopy);
  log_.append(escapedForLog(shown));
  platform::NSLog("Couldn't Copy " + escapedForLog(shown) + ": " + why);
  ++lines_;
}

// Progress in bytes: the total once sized, never below what is done (a file that grew).
void GatherRun::tellProgress(bool force) {
  progress_.bytesDone = bytesSeen_;
  if (sizer_) {
    if (const std::optional<std::uint64_t> total = sizer_->total()) progress_.bytesTotal = std::max(*total, bytesSeen_);
  }
  throttle_.tell(progress_, force);
}

}  // namespace

unsigned jobsFor(unsigned jobs) { return poolFor(jobs); }

GatherResult gather(const GatherInputs& inputs, OutputLog& log, const GatherOptions& options) {
  return GatherRun(inputs, log, options).run();
}

}  // namespace copier
