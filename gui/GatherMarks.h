// What the last run made of each entry the tree shows: the listing's entry of a file tree
// row (by its full path, or where the listing gave none, by its path relative to the project
// folder) and that entry's outcome. Built once per result, so that marking every row, the
// details' "Gathered" line and finding a problem's row in the tree are look-ups.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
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
  // The listing's entries by their full path, and those without one by their partial path,
  // the first of equal paths first: looked up by halves, a few bytes an entry rather than a
  // node of a hash table each.
  std::vector<std::uint32_t> bySource_;
  std::vector<std::uint32_t> byPartial_;
  // Each entry's first outcome among the result's, by its index; kNone: none.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::vector<std::uint32_t> outcomes_;
  mutable bool itemsIndexed_ = false;
  mutable std::unordered_map<std::size_t, const BrowserItem*> items_;
};
