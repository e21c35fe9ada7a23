#include "copier/GatherAhead.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "copier/LexicalPath.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

// The listing's vector of entries moves them as it grows; entries that went ahead are read
// where their strings keep their characters, which holds only while moving an entry moves
// its strings without copying them.
static_assert(std::is_nothrow_move_constructible_v<NeededEntry>);

constexpr std::string_view kUp = "../";
// Consecutive entries of one folder handed over as one task, as the gather's own tasks are.
constexpr std::size_t kTaskItems = 256;

std::uint64_t hashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }

std::string_view parentOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool isPlain(const EntryCopy& c) {
  return c.failedPath.empty() && c.reason.empty() && c.notes.empty() && !c.replaced && c.linksKeptOutside == 0 &&
         !c.keptLinkTarget && c.excludedByPattern == 0;
}

// Every path below `prefix` in the inner destination.
class BelowDestination final : public Destination {
 public:
  BelowDestination(Destination& inner, std::string prefix) : inner_(inner), prefix_(std::move(prefix)) {}

  std::string displayRoot() const override { return inner_.displayRoot(); }
  bool concurrent() const override { return inner_.concurrent(); }
  WriteStatus ensureFolderExists(const std::string& path) override { return inner_.ensureFolderExists(at(path)); }
  WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override {
    return inner_.makeFolder(at(path), mode, made);
  }
  WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) override {
    return inner_.writeFile(at(path), source, replace);
  }
  WriteStatus makeLink(const std::string& path, const std::string& target) override {
    return inner_.makeLink(at(path), target);
  }
  DestinationEntry inspect(const std::string& path) override { return inner_.inspect(at(path)); }
  int openForReading(const std::string& path) override { return inner_.openForReading(at(path)); }
  std::optional<std::string> readLink(const std::string& path) override { return inner_.readLink(at(path)); }
  std::optional<std::vector<std::string>> listFolder(const std::string& path) override {
    return inner_.listFolder(at(path));
  }
  bool isFresh(const std::string& path) override { return inner_.isFresh(at(path)); }
  bool finish(bool cancelled, std::string& error) override { return inner_.finish(cancelled, error); }

 private:
  std::string at(const std::string& path) const {
    if (prefix_.empty()) return path;
    if (path.empty()) return prefix_;
    return prefix_ + "/" + path;
  }
  Destination& inner_;
  std::string prefix_;
};

}  // namespace

HandedCopy::HandedCopy(EntryCopy&& copy)
    : bytes(copy.bytes), sourceBytes(copy.sourceBytes), outcome(copy.outcome), kind(copy.kind) {
  if (!isPlain(copy)) whole = std::make_unique<EntryCopy>(std::move(copy));
}

EntryCopy HandedCopy::entryCopy() && {
  if (whole) return std::move(*whole);
  EntryCopy c;
  c.outcome = outcome;
  c.kind = kind;
  c.bytes = bytes;
  c.sourceBytes = sourceBytes;
  return c;
}

std::unique_ptr<Destination> destinationBelow(Destination& inner, std::string prefix) {
  return std::make_unique<BelowDestination>(inner, std::move(prefix));
}

std::unique_ptr<GatherAhead> GatherAhead::start(std::string projectPackage, const GatherOptions& options) {
  if (options.dryRun || options.update || options.archivePath || options.outputFolder ||
      !options.excludePatterns.empty()) {
    return nullptr;
  }
  // One worker too copies beside the listing, the entries in the order they come.
  const unsigned jobs = std::max(1u, jobsFor(options.jobs));
  auto ahead = std::make_unique<GatherAhead>(std::move(projectPackage), options);
  ahead->jobs_ = jobs;
  return ahead;
}

GatherAhead::GatherAhead(std::string projectPackage, const GatherOptions& options)
    : projectPackage_(std::move(projectPackage)), options_(options), sourcesLater_(sourcesPromise_.get_future()) {}

GatherAhead::~GatherAhead() {
  if (!settled_) giveUp();
  if (workers_) {
    workers_->close();
    workers_->join();
  }
}

std::optional<std::string> GatherAhead::mirrorOf(const std::string& folder, std::string_view partialPath) {
  std::size_t steps = 0;
  while (partialPath.starts_with(kUp)) {
    partialPath.remove_prefix(kUp.size());
    ++steps;
  }
  if (partialPath.empty() || partialPath.front() == '/' || partialPath.back() == '/' ||
      !hasNoDotOrEmptyParts(partialPath)) {
    return std::nullopt;
  }
  std::string_view base = folder;
  for (std::size_t s = 0; s < steps; ++s) {
    if (base.size() <= 1) return std::nullopt;  // above the root
    base = base.substr(0, std::max<std::size_t>(1, base.rfind('/')));
  }
  std::string mirror(base.size() > 1 ? base.substr(1) : std::string_view());
  if (!mirror.empty()) mirror.push_back('/');
  mirror.append(partialPath);
  return mirror;
}

void GatherAhead::listingStarted(const std::string& mainFolder) {
  if (folder_ || !isNormalAbsolutePath(mainFolder) || mainFolder == "/") return;
  projectFolder_ = mainFolder;
  const std::string name = platform::lastPathComponent(mainFolder);
  gathered_ = platform::stringByAppendingPathComponent(mainFolder, name);
  // Only a folder still to be made: the name of one that is there depends on what it holds.
  struct stat st;
  if (::lstat(gathered_.c_str(), &st) == 0 || errno != ENOENT) return;
  std::string error;
  std::unique_ptr<FolderDestination> folder = FolderDestination::open(mainFolder, name, true, error);
  if (!folder) return;  // the gather meets it again and says why
  if (!folder->madeHere() || !folder->lock(0, error)) return;
  folder->removeStaleTemporaries();
  folder->stageIfFresh();
  staged_ = folder->staged();
  folder_ = std::move(folder);
  if (!staged_) return;  // written in place after the listing, as into any folder

  context_.destination = folder_.get();
  context_.refresh = options_.refresh;
  context_.cancel = options_.cancel;
  context_.projectFolder = platform::realPath(mainFolder).value_or(mainFolder);
  context_.projectPackage = projectPackage_;
  context_.dereference = options_.dereference;
  const std::string above = platform::stringByDeletingLastPathComponent(gathered_);
  context_.gatheredPath = platform::stringByAppendingPathComponent(platform::realPath(above).value_or(above), name);
  const struct stat& id = folder_->identity();
  context_.gatheredFolder = std::make_pair(id.st_dev, id.st_ino);
  context_.neededSourcesLater = &sourcesLater_;

  // Nothing goes ahead that lies on the package's way: the package comes last.
  const std::optional<std::string> package = mirrorOf(mainFolder, platform::lastPathComponent(projectPackage_));
  if (!package) return;
  onTheWay(*package);
  try {
    workers_ = std::make_unique<OrderedWorkers<HandedCopy>>(jobs_, [this](std::size_t i) { return copyAhead(i); });
  } catch (const std::system_error&) {
    return;
  }
  stopped_ = false;
}

bool GatherAhead::onTheWay(const std::string& mirror) {
  bool met = paths_.contains(hashOf(mirror)) || aboveThem_.contains(hashOf(mirror));
  const std::string_view parent = parentOf(mirror);
  if (!met && !(lastParentClear_ && parent == lastParent_)) {
    bool clear = true;
    for (std::string_view up = parent; !up.empty(); up = parentOf(up)) {
      if (paths_.contains(hashOf(up))) {
        clear = false;
        break;
      }
    }
    met = !clear;
    lastParent_.assign(parent);
    lastParentClear_ = clear;
  }
  paths_.insert(hashOf(mirror));
  for (std::string_view up = parent; !up.empty(); up = parentOf(up)) {
    if (!aboveThem_.insert(hashOf(up)).second) break;
  }
  // The folder last found clear is no longer so when this path is it or lies above it.
  if (lastParent_.starts_with(mirror) && (lastParent_.size() == mirror.size() || lastParent_[mirror.size()] == '/')) {
    lastParentClear_ = false;
  }
  return met;
}

void GatherAhead::entryListed(std::size_t index, const NeededEntry& entry) {
  if (stopped_ || !entry.collect) return;
  // Refused by the plan (a NUL in a name): it never runs, and is on nobody's way.
  if (entry.source.find('\0') != std::string::npos || entry.partialPath.find('\0') != std::string::npos) return;
  const std::optional<std::string> mirror = mirrorOf(projectFolder_, entry.partialPath);
  if (!mirror || !entry.source.starts_with('/')) {
    // Where it goes, and whose way it lies on, is the plan's to say: so for all after it.
    stopped_ = true;
    flush();
    return;
  }
  if (onTheWay(*mirror)) return;
  const std::size_t block = index >> kBlockBits;
  if (block >= kBlocks) {
    stopped_ = true;
    flush();
    return;
  }
  if (!items_[block]) items_[block] = std::make_unique<Item[]>(kInBlock + 1);
  Item& item = items_[block][index & kInBlock];
  item.ownRelative = entry.source.compare(1, std::string::npos, *mirror) != 0;
  // Characters kept inside the string object itself (a short one) move with the entry.
  const char* chars = entry.source.data();
  const auto* object = reinterpret_cast<const char*>(&entry.source);
  const bool inObject = chars >= object && chars < object + sizeof(std::string);
  if (!item.ownRelative && !inObject && entry.source.size() < UINT32_MAX) {
    item.source = chars;
    item.length = static_cast<std::uint32_t>(entry.source.size());
  } else {
    const std::size_t size = entry.source.size() + 1 + (item.ownRelative ? mirror->size() + 1 : 0);
    item.text = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(item.text.get(), entry.source.c_str(), entry.source.size() + 1);
    if (item.ownRelative) std::memcpy(item.text.get() + entry.source.size() + 1, mirror->c_str(), mirror->size() + 1);
  }
  item.ahead = true;
  const std::string_view parent = parentOf(*mirror);
  if (taskEnd_ != index || parent != taskParent_ || taskEnd_ - taskFirst_ >= kTaskItems) {
    flush();
    taskFirst_ = index;
    taskParent_.assign(parent);
  }
  taskEnd_ = index + 1;
}

void GatherAhead::flush() {
  if (taskEnd_ > taskFirst_ && workers_) workers_->add({taskFirst_, taskEnd_});
  taskFirst_ = taskEnd_ = 0;
}

HandedCopy GatherAhead::copyAhead(std::size_t i) {
  if (!wentAhead(i)) return late_(i);  // handed over only once settled
  Item& item = items_[i >> kBlockBits][i & kInBlock];
  HandedCopy handed;
  if (givenUp_.load(std::memory_order_relaxed) ||
      (options_.cancel && options_.cancel->load(std::memory_order_relaxed))) {
    handed.outcome = Outcome::Cancelled;  // as the gather's own workers say it
  } else {
    // Each worker's strings keep their room from one entry to the next: the copy runs while
    // the listing still makes the run's long-lived strings, which should not be mixed with
    // short-lived ones.
    thread_local std::string source, relative, shown;
    if (item.source) {
      source.assign(item.source, item.length);
    } else {
      source.assign(item.text.get());
    }
    if (item.ownRelative) {
      relative.assign(item.text.get() + source.size() + 1);
    } else {
      relative.assign(source, 1);
    }
    shown.assign(gathered_).append(1, '/').append(relative);
    EntryCopy copy = copyEntry(context_, source, relative, shown);
    // A failure inside it names its path below the destination the worker was given.
    if (copy.failedPath.starts_with(shown) &&
        (copy.failedPath.size() == shown.size() || copy.failedPath[shown.size()] == '/')) {
      copy.failedPath = "\x01" + copy.failedPath.substr(shown.size());
    }
    handed = HandedCopy(std::move(copy));
  }
  item.text.reset();  // not needed again
  return handed;
}

void GatherAhead::nameFailureBelow(EntryCopy& copy, const std::string& shown) const {
  if (copy.failedPath.starts_with('\x01')) copy.failedPath = shown + copy.failedPath.substr(1);
}

void GatherAhead::listingEnded() {
  if (!stopped_) {
    stopped_ = true;
    flush();
  }
  paths_ = {};
  aboveThem_ = {};
}

std::string GatherAhead::settle(const GatherPlan& plan, const NeededSources* sources,
                                std::function<HandedCopy(std::size_t)> late) {
  listingEnded();
  settled_ = true;
  late_ = std::move(late);
  sourcesPromise_.set_value(sources);
  if (!staged_) return std::string();
  // The base mirrors the project folder less one level for each "../" step.
  std::string base = projectFolder_;
  for (std::size_t s = 0; s < plan.upwards && base.size() > 1; ++s) {
    base.resize(std::max<std::size_t>(1, base.rfind('/')));
  }
  std::string prefix = base.size() > 1 ? base.substr(1) : std::string();
  folder_->takeContentsFrom(prefix);
  return prefix;
}

void GatherAhead::giveUp() {
  givenUp_ = true;
  if (!settled_) {
    settled_ = true;
    sourcesPromise_.set_value(nullptr);
  }
  if (workers_) {
    workers_->close();
    workers_->join();
  }
  // Nothing of a gather that never ran stays behind: not its staging folder, nor the folder
  // it made for it.
  if (folder_) folder_->abandon();
}

}  // namespace copier
