// The gathered folder as a Destination: every folder below it is made and entered through
// handles held for the whole run, one name at a time and never through a link.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "copier/Destination.h"
#include "platform/ConfinedFolder.h"

namespace copier {

class FolderDestination final : public Destination {
 public:
  // Opens (with create, makes first) the folder `name` of the folder `parent`; the folder
  // itself is never entered through a link. nullptr with `error` set when it cannot be.
  static std::unique_ptr<FolderDestination> open(const std::string& parent, const std::string& name, bool create,
                                                 std::string& error);
  ~FolderDestination() override;

  // Takes the run's lock on the folder, waiting up to `timeoutSeconds`; false with `error`.
  bool lock(double timeoutSeconds, std::string& error);
  // Removes what an interrupted run left under its temporary names.
  std::size_t removeStaleTemporaries();
  // With the lock held: when this run made the folder and it is still empty, everything is
  // written into a private staging folder inside it, each file made under its name at once,
  // and finish() moves it all into place. A run that stops half-way then leaves no file, not
  // even a partial one, under a final name, and no file needs a second call to be linked in.
  void stageIfFresh();
  // This run made the folder; everything goes into its staging folder.
  bool madeHere() const { return madeRoot_; }
  bool staged() const { return !stageName_.empty(); }
  // Staging: what finish() moves into place is what lies in the staging folder's folder
  // `below` (its path there), not the staging folder's own contents; the rest goes with it.
  void takeContentsFrom(std::string below) { below_ = std::move(below); }
  // The run that made the folder never came to copy: its staging folder is removed, and the
  // folder too when nothing else is in it.
  void abandon();
  // The folder's identity, for leaving it out of copied folders.
  const struct stat& identity() const { return identity_; }

  std::string displayRoot() const override { return path_; }
  bool concurrent() const override { return true; }
  WriteStatus ensureFolderExists(const std::string& path) override;
  WriteStatus makeFolder(const std::string& path, mode_t mode, bool& made) override;
  WriteStatus writeFile(const std::string& path, const SourceFile& source, bool replace) override;
  WriteStatus makeLink(const std::string& path, const std::string& target) override;
  DestinationEntry inspect(const std::string& path) override;
  int openForReading(const std::string& path) override;
  std::optional<std::string> readLink(const std::string& path) override;
  std::optional<std::vector<std::string>> listFolder(const std::string& path) override;
  bool isFresh(const std::string& path) override;
  bool replaceOtherKinds() override;
  WriteStatus replaceLink(const std::string& path, const std::string& target) override;
  WriteStatus remove(const std::string& path) override;
  bool finish(bool cancelled, std::string& error) override;

 private:
  FolderDestination(std::string path, platform::FolderHandle root, bool made);
  using Handle = std::shared_ptr<const platform::FolderHandle>;
  // The handle of the folder at `path`, opened (with create, made) level by level from the
  // nearest folder already open; null with `status` set when it cannot be.
  Handle folder(const std::string& path, bool create, WriteStatus& status);

  Handle keep(const std::string& path, platform::FolderHandle handle, bool made);
  // The folder at `path` this thread looked up last, when the tables have lost nothing since.
  const Handle* recent(const std::string& path) const;
  void remember(const std::string& path, const Handle& handle, bool fresh, std::uint64_t generation) const;
  // The tables lost an entry or were cleared: every thread's last folder is looked up again.
  static void tablesChanged();
  // Makes (or opens) the folder `name` of `parent`; replacing, a file or link there first goes.
  platform::FolderHandle makeFolderIn(const platform::FolderHandle& parent, const std::string& name, mode_t mode,
                                      bool& made, int& err);
  // Forgets the handles of `path` and of every folder below it (they were moved or removed).
  void forget(const std::string& path);
  // Puts an entry where a folder may stand: the folder is moved aside, `put` runs, and the
  // folder is removed when it succeeded or put back when it failed.
  template <class Put>
  WriteStatus replacingFolder(const platform::FolderHandle& parent, const std::string& path, const std::string& name,
                              Put put);

  std::string path_;
  Handle root_;
  bool madeRoot_ = false;  // this run made the folder
  // Where entries are written: the folder itself, or the staging folder in it.
  Handle base_;
  std::string stageName_;  // the staging folder's name, when staging
  std::string below_;      // see takeContentsFrom
  struct stat identity_ = {};
  // Every file written looks up its folder and whether this run made it: the workers read
  // the tables together and wait only while a folder is added or forgotten (and most look-ups
  // are answered by the thread's own last folder, with no lock at all).
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Handle> open_;
  std::size_t maxOpen_ = 4096;
  std::unordered_set<std::string> made_;  // folders this run made
  std::atomic<bool> replacing_{false};    // replaceOtherKinds() was called
};

}  // namespace copier
