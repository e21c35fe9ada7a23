/*
 * Keeps an in-memory record of paths laid over an optional inner destination. The writing methods
 * note there what they would have left at a path and pass nothing on, while lookups of a single
 * path try the record first and then the inner destination. One mutex guards the record, and
 * inspectLocked expects it to be held. The mutex isn't recursive, so the writers call
 * ensureFolderExists, which locks for itself, before they take it.
 */
#include "copier/DryRunDestination.h"

#include <fcntl.h>
#include <unistd.h>

#include "copier/Reasons.h"

namespace copier {
namespace {

WriteStatus notAFolder(DestinationEntry::Kind kind) {
  return WriteStatus::failure(std::string(kind == DestinationEntry::Kind::Link ? reason::kLinkWhereFolderIsNeeded
                                                                               : reason::kFileWhereFolderIsNeeded),
                              true);
}

// "a/b/c" gives "a/b" and "a" gives an empty string, which ends the loops that climb through
// parents.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// What the run has written comes first; below a folder the run made, nothing stood before.
DestinationEntry DryRunDestination::inspectLocked(const std::string& path) {
  // A removed path is found here too, with kind Nothing, and so hides what the inner destination
  // still has.
  if (auto it = written_.find(path); it != written_.end()) return {it->second.kind, it->second.size};
  // The nearest recorded ancestor decides: with "a" recorded as a folder, an unrecorded "a/b/c" is
  // Nothing and the inner destination isn't asked.
  for (std::string parent = parentOf(path); !parent.empty(); parent = parentOf(parent)) {
    auto it = written_.find(parent);
    if (it == written_.end()) continue;
    if (it->second.kind != DestinationEntry::Kind::Folder) return {DestinationEntry::Kind::Other, 0};
    return {};
  }
  return inner_ ? inner_->inspect(path) : DestinationEntry{};
}

DestinationEntry DryRunDestination::inspect(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return inspectLocked(path);
}

WriteStatus DryRunDestination::ensureFolderExists(const std::string& path) {
  if (path.empty()) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // Works from the top down: "a/b/c" is checked as "a", "a/b", then "a/b/c", where find returns
  // npos and substr takes the whole path.
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string folder = path.substr(0, end);
    const DestinationEntry there = inspectLocked(folder);
    // A folder that already stands is not recorded: a record of it would make inspectLocked report
    // its existing contents as absent.
    if (there.kind == DestinationEntry::Kind::Nothing) {
      written_[folder].kind = DestinationEntry::Kind::Folder;
    } else if (there.kind != DestinationEntry::Kind::Folder) {
      if (!replacing_) return notAFolder(there.kind);
      written_[folder].kind = DestinationEntry::Kind::Folder;
    }
  }
  return {};
}

WriteStatus DryRunDestination::makeFolder(const std::string& path, mode_t mode, bool& made) {
  (void)mode;
  // Cleared first, so a failure or a folder already there leaves it false.
  made = false;
  WriteStatus status = ensureFolderExists(parentOf(path));
  if (!status.ok) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  const DestinationEntry there = inspectLocked(path);
  if (there.kind == DestinationEntry::Kind::Folder) return {};
  if (there.kind != DestinationEntry::Kind::Nothing && !replacing_) return notAFolder(there.kind);
  written_[path].kind = DestinationEntry::Kind::Folder;
  made = true;
  return {};
}

WriteStatus DryRunDestination::writeFile(const std::string& path, const SourceFile& source, bool replace) {
  WriteStatus status = ensureFolderExists(parentOf(path));
  if (!status.ok) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  const DestinationEntry there = inspectLocked(path);
  // `replace` alone covers a file over a file; a link, folder or other kind in the way also needs
  // replacing_.
  const bool replaceable = there.kind == DestinationEntry::Kind::File || replacing_;
  if (there.kind != DestinationEntry::Kind::Nothing && !(replace && replaceable)) {
    return WriteStatus::failure(std::string(reason::kExistsAlready), true);
  }
  const auto size = static_cast<std::uint64_t>(source.st.st_size);
  // The source path is kept so that openForReading can open it later.
  written_[path] = Written{DestinationEntry::Kind::File, size, source.path};
  status.bytes = size;
  return status;
}

WriteStatus DryRunDestination::makeLink(const std::string& path, const std::string& target) {
  WriteStatus status = ensureFolderExists(parentOf(path));
  if (!status.ok) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  if (inspectLocked(path).kind != DestinationEntry::Kind::Nothing) {
    return WriteStatus::failure(std::string(reason::kExistsAlready), true);
  }
  written_[path] = Written{DestinationEntry::Kind::Link, 0, target};
  return status;
}

// Unlike makeLink, this doesn't look at what stands at `path`, but its parents must still be
// folders.
WriteStatus DryRunDestination::replaceLink(const std::string& path, const std::string& target) {
  WriteStatus status = ensureFolderExists(parentOf(path));
  if (!status.ok) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  written_[path] = Written{DestinationEntry::Kind::Link, 0, target};
  return status;
}

WriteStatus DryRunDestination::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The entry is blanked, not erased: without a record, lookups would fall through to the inner
  // destination and find the old item again.
  written_[path] = Written{};
  return {};
}

// A file the run would have written holds its source's bytes.
int DryRunDestination::openForReading(const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (auto it = written_.find(path); it != written_.end()) {
    if (it->second.kind != DestinationEntry::Kind::File) return -1;
    // O_NONBLOCK keeps the open from waiting if the source is a FIFO. The caller owns the
    // descriptor.
    return ::open(it->second.text.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (inspectLocked(path).kind == DestinationEntry::Kind::Nothing || !inner_) return -1;
  lock.unlock();
  return inner_->openForReading(path);
}

std::optional<std::string> DryRunDestination::readLink(const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (auto it = written_.find(path); it != written_.end()) {
    if (it->second.kind != DestinationEntry::Kind::Link) return std::nullopt;
    return it->second.text;
  }
  if (inspectLocked(path).kind == DestinationEntry::Kind::Nothing || !inner_) return std::nullopt;
  lock.unlock();
  return inner_->readLink(path);
}

// Names come from the inner destination alone, without the run's additions or removals, so a
// caller must inspect each name to learn its present state.
std::optional<std::vector<std::string>> DryRunDestination::listFolder(const std::string& path) {
  return inner_ ? inner_->listFolder(path) : std::nullopt;
}

bool DryRunDestination::isFresh(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inner_) return true;
  // A record on the path or on a folder above it is enough, even one left by a removal.
  for (std::string p = path; !p.empty(); p = parentOf(p)) {
    if (written_.contains(p)) return true;
  }
  return false;
}

bool DryRunDestination::finish(bool cancelled, std::string& error) {
  (void)cancelled;
  (void)error;
  return true;
}

}  // namespace copier
