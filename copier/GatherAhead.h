// The start of a gather that runs beside its listing: when the gathered folder is new, its
// name does not depend on the listing, so it is made, locked and staged before the listing
// starts, and each entry is handed to the copy's workers as soon as it is listed, a folder's
// run of entries at a time. Copying then starts while the listing still runs.
//
// Where an entry lies in the gathered folder depends on the whole listing (one level for
// each "../" step of the entry with the most), so the staging folder mirrors the project's
// absolute paths: an entry is written at its full path below it, and once the listing has
// ended the folder that stands for the gathered folder's base is what the finish moves into
// place. An entry goes ahead only when nothing the rest of the listing says can change its
// copy: collected, with a plain partial path ("../" steps, then names), and not on the way
// of an earlier entry or of the package (those the plan orders after the listing, as ever).
// A link that leads outside the project is decided only once every needed entry is known.
// The copy writes what the same gather would write without going ahead, and the report is
// written in list order after the listing, byte for byte the same.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "copier/Copier.h"
#include "copier/Engine.h"
#include "copier/FolderDestination.h"
#include "copier/Gather.h"
#include "copier/OrderedWorkers.h"
#include "copier/Plan.h"

namespace copier {

// An entry's copy as a worker hands it over: a plain outcome with its figures in place, and
// anything more (a failure, notes, a kept link) whole beside it, so that the results of a
// listing's worth of entries waiting for their turn take little room.
struct HandedCopy {
  std::uint64_t bytes = 0;
  std::uint64_t sourceBytes = 0;
  Outcome outcome = Outcome::Unchanged;
  EntryKind kind = EntryKind::File;
  std::unique_ptr<EntryCopy> whole;

  HandedCopy() = default;
  explicit HandedCopy(EntryCopy&& copy);
  EntryCopy entryCopy() &&;
};

class GatherAhead final : public ListingObserver {
 public:
  // A gather that can go ahead: into a new folder beside the project, no patterns to leave out (they are applied once
  // the listing is whole), neither a dry run, an update, an archive nor another folder. Null for any other; the listing
  // then runs first, as ever.
  static std::unique_ptr<GatherAhead> start(std::string projectPackage, const GatherOptions& options);
  GatherAhead(std::string projectPackage, const GatherOptions& options);
  ~GatherAhead() override;
  GatherAhead(const GatherAhead&) = delete;
  GatherAhead& operator=(const GatherAhead&) = delete;

  void listingStarted(const std::string& mainFolder) override;
  void entryListed(std::size_t index, const NeededEntry& entry) override;
  void listingStopped() override { giveUp(); }

  // For the gather, once the listing has ended.
  // The gathered folder was made, locked (and staged) ahead; its path.
  FolderDestination* folder() const { return folder_.get(); }
  const std::string& gathered() const { return gathered_; }
  const std::string& projectFolder() const { return projectFolder_; }
  std::chrono::steady_clock::time_point started() const { return started_; }
  // Whether entry i went ahead to the workers.
  bool wentAhead(std::size_t i) const {
    const std::size_t b = i >> kBlockBits;
    return b < kBlocks && items_[b] && items_[b][i & kInBlock].ahead;
  }
  // The workers, when any entry could go ahead; null otherwise.
  OrderedWorkers<HandedCopy>* workers() const { return workers_.get(); }
  // The listing has ended: no more entries go ahead (the workers go on with those that did).
  void listingEnded();
  // The plan is made: the folder standing for the base is chosen (returned: the prefix of
  // every destination below the staging folder, "" for none), links waiting for the needed
  // entries go on, and `late` copies the entries the gather hands the workers from now on.
  std::string settle(const GatherPlan& plan, const NeededSources* sources, std::function<HandedCopy(std::size_t)> late);
  // The destination of an entry that went ahead, as the worker named it in a failure: a
  // failure inside it is named below `shown`, its destination in the log, instead.
  void nameFailureBelow(EntryCopy& copy, const std::string& shown) const;

  // The staged mirror of a plain partial path: "../"s, then names, none "." or ".."; none
  // for any other. `folder` is the project folder (absolute, lexically normal).
  static std::optional<std::string> mirrorOf(const std::string& folder, std::string_view partialPath);

 private:
  // Kept small: a listing's worth of them waits for the workers.
  struct Item {
    // The source: the listing's own entry's characters where they stay put (its vector
    // moves the entry as it grows, but a string that owns its characters keeps them), else
    // `text`, the source and after its NUL the destination below the staging folder when that
    // is not the source without its leading "/".
    const char* source = nullptr;
    std::uint32_t length = 0;
    bool ahead = false;
    bool ownRelative = false;
    std::unique_ptr<char[]> text;
  };
  HandedCopy copyAhead(std::size_t i);
  void flush();
  void giveUp();
  // True when `mirror` lies on the way of an earlier entry or the package (equal, above or
  // below); notes it for the entries after it either way.
  bool onTheWay(const std::string& mirror);

  std::string projectPackage_;
  const GatherOptions& options_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::string projectFolder_;
  std::string gathered_;
  std::unique_ptr<FolderDestination> folder_;
  bool staged_ = false;
  bool stopped_ = true;  // no more entries go ahead
  bool settled_ = false;
  std::atomic<bool> givenUp_{false};
  CopyContext context_;
  std::promise<const NeededSources*> sourcesPromise_;
  std::shared_future<const NeededSources*> sourcesLater_;
  // The entries that went ahead, by index, in blocks made as entries come; the table of
  // blocks is made once, so workers read it while the listing adds to it. Entries past it
  // wait for the listing's end.
  static constexpr std::size_t kBlockBits = 12;
  static constexpr std::size_t kInBlock = (std::size_t(1) << kBlockBits) - 1;
  static constexpr std::size_t kBlocks = std::size_t(1) << 12;
  std::unique_ptr<std::unique_ptr<Item[]>[]> items_ = std::make_unique<std::unique_ptr<Item[]>[]>(kBlocks);
  std::unordered_set<std::uint64_t> paths_;      // of entries listed so far, and the package
  std::unordered_set<std::uint64_t> aboveThem_;  // the folders above them
  std::string lastParent_;
  bool lastParentClear_ = false;
  std::size_t taskFirst_ = 0, taskEnd_ = 0;
  std::string taskParent_;
  std::function<HandedCopy(std::size_t)> late_;
  unsigned jobs_ = 2;
  std::unique_ptr<OrderedWorkers<HandedCopy>> workers_;
};

// A Destination that puts every path below `prefix` in another one: after the listing, the
// gather names its destinations below the base, which is `prefix` in the staging folder.
std::unique_ptr<Destination> destinationBelow(Destination& inner, std::string prefix);

}  // namespace copier
