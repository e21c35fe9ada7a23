// What the last run made of each entry the tree shows: the listing's entry of a file tree
// row (by its full path, or where the listing gave none, by its path relative to the project
// folder) and that entry's outcome. Built once per result, so that marking every row, the
// details' "Gathered" line and finding a problem's row in the tree are look-ups.
#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "gui/ProjectIndex.h"
#include "gui/ProjectRow.h"

class GatherMarks {
 public:
  GatherMarks(const ProjectIndex& index, std::shared_ptr<const RunResult> result);

  // The listing's entry at this place; nullopt when the listing has none.
  std::optional<std::size_t> entryOf(const ProjectIndex::Place& place) const;
  projectrow::Mark markOf(const BrowserItem* item) const;
  // Whether the run collected the entry at the place, and what became of it: "yes: copied to
  // /p/App-Gathered/main.c", "no: it is missing", ...; empty before any listing.
  QString statusOf(const ProjectIndex::Place& place) const;
  // The tree's item for a listing entry; nullptr when no row stands for it.
  const BrowserItem* itemOfEntry(std::size_t entry) const;

 private:
  const copier::EntryResult* outcomeOf(std::size_t entry) const;

  const ProjectIndex& index_;
  std::shared_ptr<const RunResult> result_;
  std::string projectFolder_;
  // Views of the result's own strings, which it holds.
  std::unordered_map<std::string_view, std::size_t> bySource_;   // full path -> first entry
  std::unordered_map<std::string_view, std::size_t> byPartial_;  // for entries without a full path
  std::vector<const copier::EntryResult*> outcomes_;             // by entry; nullptr: none
  mutable bool itemsIndexed_ = false;
  mutable std::unordered_map<std::size_t, const BrowserItem*> items_;
};
