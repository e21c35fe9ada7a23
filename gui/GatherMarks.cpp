/*
 * Joins the project tree's places to the entries of a run's listing and to what became of them.
 * The constructor sorts the entries' indexes once; entryOf then finds a place's entry by binary
 * search, and outcomeOf goes from the entry to its result. markOf and statusOf combine the two for
 * the tree and the details, while itemOfEntry goes the other way, from entry to row. Entries are
 * known throughout by their position in the listing, which result_ keeps alive; index_ is only a
 * reference and must outlive this object.
 */
#include "gui/GatherMarks.h"

#include <QCoreApplication>

#include <algorithm>

#include "copier/LexicalPath.h"
#include "gui/DisplayText.h"
#include "paths/ZQPartialPaths.h"

using displaytext::fromStd;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("GatherMarks", text); }

}  // namespace

GatherMarks::GatherMarks(const ProjectIndex& index, std::shared_ptr<const RunResult> result)
    : index_(index), result_(std::move(result)) {
  if (index_.archive()) projectFolder_ = index_.archive()->projectFolderPath();
  if (!result_) return;
  const std::vector<copier::NeededEntry>& entries = result_->listing.entries;
  // An entry lands in exactly one of the two lists: by source when it has one, by partial path
  // otherwise.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    (entries[i].source.empty() ? byPartial_ : bySource_).push_back(static_cast<std::uint32_t>(i));
  }
  // The sort must be stable: equal paths then stay in listing order, and the binary search in
  // entryOf lands on the earliest.
  std::stable_sort(bySource_.begin(), bySource_.end(),
                   [&entries](std::uint32_t a, std::uint32_t b) { return entries[a].source < entries[b].source; });
  std::stable_sort(byPartial_.begin(), byPartial_.end(), [&entries](std::uint32_t a, std::uint32_t b) {
    return entries[a].partialPath < entries[b].partialPath;
  });
  bySource_.shrink_to_fit();
  byPartial_.shrink_to_fit();
  // A run that only listed has no gather, and its entries all stay at kNone.
  outcomes_.assign(entries.size(), kNone);
  if (result_->gather) {
    const std::vector<copier::EntryResult>& results = result_->gather->results;
    for (std::size_t i = 0; i < results.size(); ++i) {
      const std::size_t entry = results[i].entry;
      // Later results for the same entry are passed over. With results for entries 3, 5 and 3,
      // outcomes_[3] is 0 and outcomes_[5] is 1. The bounds test skips a result whose index lies
      // beyond the listing.
      if (entry < outcomes_.size() && outcomes_[entry] == kNone) outcomes_[entry] = static_cast<std::uint32_t>(i);
    }
  }
}

std::optional<std::size_t> GatherMarks::entryOf(const ProjectIndex::Place& place) const {
  if (!result_) return std::nullopt;
  const std::vector<copier::NeededEntry>& entries = result_->listing.entries;
  // The field passed has to be the one its list is sorted by, or the binary search means nothing.
  const auto first = [&entries](const std::vector<std::uint32_t>& sorted, std::string_view path,
                                std::string copier::NeededEntry::*field) -> std::optional<std::size_t> {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), path, [&](std::uint32_t entry, std::string_view p) {
      return std::string_view(entries[entry].*field) < p;
    });
    // lower_bound gives the first path not less than the wanted one, which may be a different
    // path, so equality is still to be checked.
    if (at == sorted.end() || entries[*at].*field != path) return std::nullopt;
    return *at;
  };
  // Only the place's path is normalized here; sources are compared byte for byte as the listing
  // holds them.
  if (const std::optional<std::size_t> found =
          first(bySource_, copier::lexicallyNormal(place.path), &copier::NeededEntry::source)) {
    return found;
  }
  if (byPartial_.empty()) return std::nullopt;
  return first(byPartial_, ZQPartialPaths::stringBySubtractingBasePath(place.path, projectFolder_),
               &copier::NeededEntry::partialPath);
}

// An index other than kNone is stored only when the run has a gather, so the dereference below
// needs no test of its own. The pointer leads into result_ and lives as long as that does.
const copier::EntryResult* GatherMarks::outcomeOf(std::size_t entry) const {
  if (entry >= outcomes_.size() || outcomes_[entry] == kNone) return nullptr;
  return &result_->gather->results[outcomes_[entry]];
}

projectrow::Mark GatherMarks::markOf(const BrowserItem* item) const {
  using projectrow::Mark;
  if (!result_ || result_->listing.entries.empty()) return Mark::None;
  const std::optional<ProjectIndex::Place> place = index_.placeOf(item);
  if (!place || place->outside) return Mark::None;
  const std::optional<std::size_t> entry = entryOf(*place);
  if (!entry) return Mark::None;
  // Tested before the outcome, so an entry not meant to be collected shows as left out even when
  // the run has no result for it.
  if (!result_->listing.entries[*entry].collect) return Mark::LeftOut;
  const copier::EntryResult* outcome = outcomeOf(*entry);
  if (!outcome) return Mark::None;
  switch (outcome->outcome) {
    case copier::Outcome::Missing:
      return Mark::Missing;
    case copier::Outcome::Failed:
      return Mark::Failed;
    case copier::Outcome::Excluded:
    case copier::Outcome::Filtered:
      return Mark::LeftOut;
    // Copied, unchanged and cancelled entries, among others, get no mark; only what went missing,
    // failed or was left out stands out.
    default:
      return Mark::None;
  }
}

QString GatherMarks::statusOf(const ProjectIndex::Place& place) const {
  // An empty text means there is no listing to judge by, unlike the "no" below for a place that a
  // listing passes over.
  if (!result_ || result_->listing.entries.empty()) return {};
  const std::optional<std::size_t> found = entryOf(place);
  if (!found) return tr("no: the listing does not collect it");
  const copier::NeededEntry& entry = result_->listing.entries[*found];
  if (!entry.collect) return tr("no: %1").arg(fromStd(entry.excludedReason));
  const copier::EntryResult* result = outcomeOf(*found);
  // The listing collects the entry but no result speaks of it, as after a run that only listed.
  if (!result) return tr("yes");
  const QString reason = fromStd(result->reason);
  switch (result->outcome) {
    case copier::Outcome::Copied:
      return tr("yes: copied to %1").arg(fromStd(result->destination));
    case copier::Outcome::Unchanged:
      return tr("yes: already in %1, unchanged").arg(fromStd(result->destination));
    case copier::Outcome::WouldCopy:
      return tr("yes: would be copied to %1").arg(fromStd(result->destination));
    case copier::Outcome::Missing:
      return tr("no: it is missing");
    case copier::Outcome::Filtered:
      return tr("no: left out as clutter");
    case copier::Outcome::Excluded:
      return tr("no: %1").arg(fromStd(entry.excludedReason));
    case copier::Outcome::Cancelled:
      // An archive given up holds nothing, what went into it before the cancel included.
      if (result_->gather && !result_->gather->notWritten.empty()) {
        return tr("no: %1").arg(fromStd(result_->gather->notWritten));
      }
      return tr("no: the run was cancelled before it");
    case copier::Outcome::Failed:
      return tr("no: %1").arg(reason.isEmpty() ? tr("the copy failed") : reason);
  }
  // Reached only by an outcome that none of the cases names.
  return tr("yes");
}

const BrowserItem* GatherMarks::itemOfEntry(std::size_t entry) const {
  // Made when first asked: a problem's row is looked for far less often than the tree is
  // painted, and a large project's places take a while to resolve.
  if (!itemsIndexed_) {
    // A flag of its own, since items_ may rightly stay empty and would otherwise be built again on
    // each call.
    itemsIndexed_ = true;
    index_.forEachPlace([this](const BrowserItem* item, const ProjectIndex::Place& place) {
      if (place.outside) return;
      // emplace leaves an existing key alone, so when several rows lead to one entry, the first
      // one visited stands for it.
      if (const std::optional<std::size_t> found = entryOf(place)) items_.emplace(*found, item);
    });
  }
  const auto found = items_.find(entry);
  return found == items_.end() ? nullptr : found->second;
}
