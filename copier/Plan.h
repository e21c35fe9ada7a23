// The gather's plan: for each needed entry and the package, its source, whether it fits, its
// destination below the gathered folder and whether it lies on another's way. Planning reads
// no disk: it works on the listing's paths alone, so it is tested by tables.
//
// It runs in two steps because the choice of the gathered folder needs the first: which
// entries fit (an entry with more "../" steps than the project folder has levels fits
// nowhere, and must not move anybody else's destination); then, given the gathered folder
// (the base), where each entry goes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "copier/Gather.h"

namespace copier {

struct PlanInputs {
  const std::vector<NeededEntry>& entries;  // the listing's entries, in list order
  std::string projectFolder;                // absolute, lexically normal
  std::string projectPackage;
  unsigned threads = 1;  // planning works in slices on this many threads
  // Whether GatherPlan::fitting is wanted: not when the gathered folder is chosen already.
  bool fitting = true;
};

// One needed entry (or the package) as planned. Kept small: a large project plans a hundred
// thousand of these.
struct PlannedEntry {
  const std::string* source = nullptr;   // the entry's full path, or ownSource
  std::string ownSource;                 // for an entry given without a full path
  std::string destination;               // as the log shows it: below D
  std::string relative;                  // the destination below the base, lexically normal
  std::optional<std::size_t> coveredBy;  // an earlier entry whose copy holds this one
  // Why a collected entry is not copied (see copier/Reasons.h); empty when it runs or when
  // it is not collected at all.
  std::string_view refusal;
  bool run = false;  // to be copied: collected, fits, lands inside the base
  // Its destination lies on the way of another's (equal, above or below): copied by the
  // calling thread, in list order, after everything before it.
  bool serial = false;
};

struct GatherPlan {
  // The listing's entries and then the package, in list order.
  std::vector<PlannedEntry> entries;
  // The partial paths of the collected entries that fit, for the choice of the gathered folder.
  std::vector<std::string> fitting;
  // The most "../" steps of an entry that fits.
  std::size_t upwards = 0;
  // D: the base with one level for each of those steps, mirroring the last components of the
  // project folder; every destination lies below it. Set by placeEntries.
  std::string destination;
  // D below the base, lexically normal ("" when D is the base).
  std::string relativeDestination;
  // The sources of the collected entries that run, for the rule on links.
  std::vector<std::string_view> sources;
  // How many entries run (the package included).
  std::size_t planned = 0;
};

// The first step: sources, and which entries fit.
GatherPlan fitEntries(const PlanInputs& inputs);

// The second step: the destination of every entry that fits below `base` (the gathered
// folder, or the archive's root), those that fall outside it or on the base itself refused,
// and the entries on one another's way marked serial, each covered by the first earlier one
// whose destination holds it.
void placeEntries(GatherPlan& plan, const PlanInputs& inputs, const std::string& base);

// Both steps, for a base that does not depend on which entries fit.
GatherPlan planGather(const PlanInputs& inputs, const std::string& base);

// The destination `target` below the base `baseNormal` (lexically normal), lexically normal;
// "" for the base itself; none when outside it.
std::optional<std::string> relativeToBase(const std::string& target, const std::string& baseNormal);

}  // namespace copier
