/*
 * Builds one JSON document in memory over the whole invocation and writes it in a single go at the
 * end. Report::open settles where the output goes and starts the document with the options; addRun
 * then turns each run's listing and gather result into one object under "runs" and adds its counts
 * to running totals. Report::write comes last, since it puts in those totals and the exit status
 * before serialising. The helpers above the class map enum values and empty strings to the
 * report's words and nulls, and the ordered JSON type keeps keys in the order they are put in.
 */
#include "cli/Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "copier/LexicalPath.h"
#include "platform/PathUtilities.h"
#include "platform/SystemCall.h"

#ifndef BINDLE_COMMIT
// Lets a build that defines no commit still compile; the report then carries "unknown".
// BINDLE_VERSION has no such fallback here.
#define BINDLE_COMMIT "unknown"
#endif

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// These words are part of the report's format, so changing one changes what readers of the report
// see. The switch has no default, which lets a compiler that checks enum switches point out an
// enumerator without a name.
const char* kindName(copier::EntryKind kind) {
  switch (kind) {
    case copier::EntryKind::File:
      return "file";
    case copier::EntryKind::Folder:
      return "folder";
    case copier::EntryKind::Link:
      return "link";
    case copier::EntryKind::Package:
      return "package";
  }
  return "file";
}

const char* originName(copier::EntryOrigin origin) {
  switch (origin) {
    case copier::EntryOrigin::GroupTree:
      return "group tree";
    case copier::EntryOrigin::BuildSettings:
      return "build settings";
    case copier::EntryOrigin::SubProject:
      return "sub-project";
    case copier::EntryOrigin::LocalPackage:
      return "local package";
    case copier::EntryOrigin::ProjectPackage:
      return "project package";
    case copier::EntryOrigin::Workspace:
      return "workspace";
  }
  return "group tree";
}

const char* outcomeName(copier::Outcome outcome) {
  switch (outcome) {
    case copier::Outcome::Copied:
      return "copied";
    case copier::Outcome::Unchanged:
      return "unchanged";
    case copier::Outcome::Missing:
      return "missing";
    case copier::Outcome::Failed:
      return "failed";
    case copier::Outcome::Excluded:
      return "excluded";
    case copier::Outcome::Filtered:
      return "filtered";
    case copier::Outcome::WouldCopy:
      return "would copy";
    case copier::Outcome::Cancelled:
      return "cancelled";
  }
  // A value outside the enumerators reads as a failure, not as a success.
  return "failed";
}

// The kind of an entry the copy did not look at (listed only), from the file system.
Json kindOnDisk(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone is still "link". A path that
  // cannot be examined, an empty one included, gives null instead of a guess. "package" is not
  // told apart here: a package that is a directory comes out as "folder".
  if (::lstat(path.c_str(), &st) != 0) return nullptr;
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISDIR(st.st_mode)) return "folder";
  return "file";
}

// The strings in their order, each once (a workspace's folder is often its first project's).
Json onceEach(const std::vector<std::string>& texts) {
  // Made an array at once, so that an empty list is written as [] and not as null. For "/a", "/a",
  // "/b" the result is ["/a", "/b"].
  Json out = Json::array();
  std::vector<std::string> seen;
  for (const std::string& text : texts) {
    if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
    seen.push_back(text);
    out.push_back(text);
  }
  return out;
}

// An empty string stands for "no value" and becomes null. Both arms are spelled as Json because
// the conditional needs one common type.
Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// Serves both a single run's totals and those of the whole invocation. excludedByPattern is not
// among these keys: both callers add it afterwards, so it follows "removed".
Json summaryJson(const copier::GatherSummary& s) {
  return Json{{"copied", s.copied},
              {"unchanged", s.unchanged},
              {"missing", s.missing},
              {"failed", s.failed},
              {"excluded", s.excluded},
              {"filtered", s.filtered},
              {"wouldCopy", s.wouldCopy},
              {"bytesCopied", s.bytesCopied},
              {"leftBehind", s.leftBehind},
              {"couldntLines", s.couldntLines},
              {"cancelled", s.cancelled},
              {"seconds", s.seconds},
              {"differs", s.differs},
              {"notListed", s.notListed},
              {"linksKeptOutside", s.linksKeptOutside},
              {"removed", s.removed}};
}

// r is the copy's result for this entry, or null when there is none; gathered tells whether the
// run had a gather at all. Without a result, an entry not meant for collection is "excluded",
// another one is "cancelled" if there was a gather, and in a run that only listed the outcome
// stays null.
Json entryJson(const copier::NeededEntry& e, const copier::EntryResult* r, bool gathered) {
  Json outcome = nullptr;
  Json reason = nullptr;
  if (r) {
    outcome = outcomeName(r->outcome);
    reason = orNull(r->reason);
    // The copy's own reason wins; the listing's reason fills in only when an excluded entry came
    // back without one.
    if (reason.is_null() && r->outcome == copier::Outcome::Excluded) reason = orNull(e.excludedReason);
  } else if (!e.collect) {
    outcome = "excluded";
    reason = orNull(e.excludedReason);
  } else if (gathered) {
    // The copy gave this entry no outcome: it did not get that far.
    outcome = "cancelled";
  }
  return Json{{"partialPath", e.partialPath},
              {"source", e.source},
              {"destination", r ? orNull(r->destination) : Json(nullptr)},
              {"kind", r ? Json(kindName(r->kind)) : kindOnDisk(e.source)},
              {"origin", originName(e.origin)},
              {"originDetail", orNull(e.originDetail)},
              {"outcome", outcome},
              {"reason", reason},
              {"failedPath", r ? orNull(r->failedPath) : Json(nullptr)},
              {"bytes", r ? r->bytes : 0},
              {"linkKeptOutside", r && r->keptLinkTarget ? Json(*r->keptLinkTarget) : Json(nullptr)}};
}

}  // namespace

// Defined here so that the header needs no JSON library. The totals stay a plain struct while runs
// are added and become JSON only in write.
struct Report::Document {
  Json root;
  copier::GatherSummary totals;
};

Report::Report(std::unique_ptr<platform::OutputFile> file, std::unique_ptr<Document> document)
    : file_(std::move(file)), document_(std::move(document)) {}

// Must stand after Document's definition: the unique_ptr member can delete only a complete type.
Report::~Report() = default;

std::unique_ptr<Report> Report::open(const std::string& file, const Options& options, std::string& error) {
  std::unique_ptr<platform::OutputFile> output;
  if (file != "-") {
    std::string why;
    output = platform::OutputFile::create(file, why);
    if (!output) {
      error = "cannot write the report to " + why;
      return nullptr;
    }
  }
  auto document = std::make_unique<Document>();
  // "runs" starts as an empty array, so an invocation stopped before its first run still reports
  // []. The options are stored as given, so jobs stays 0 when the number of cores was left to
  // decide. addRun reads options.dryRun back from here, so renaming that key means changing it
  // there too.
  document->root = Json{{"version", kReportVersion},
                        {"tool", Json{{"name", "bindle-cli"}, {"version", BINDLE_VERSION}, {"commit", BINDLE_COMMIT}}},
                        {"options", Json{{"tree", options.tree},
                                         {"dryRun", options.dryRun},
                                         {"refresh", options.refresh},
                                         {"dereference", options.dereference},
                                         {"jobs", options.jobs},
                                         {"archive", options.archive ? Json(*options.archive) : Json(nullptr)},
                                         {"output", options.output ? Json(*options.output) : Json(nullptr)},
                                         {"update", options.update}}},
                        {"runs", Json::array()}};
  // Plain new, because make_unique cannot reach the private constructor.
  return std::unique_ptr<Report>(new Report(std::move(output), std::move(document)));
}

void Report::addRun(const RunRecord& run) {
  const RunResult& result = run.result;
  // Null when the run only listed or its project could not be opened; the gather-dependent fields
  // below then become null or empty arrays.
  const copier::GatherResult* gather = result.gather ? &*result.gather : nullptr;

  Json entries = Json::array();
  std::unordered_map<std::size_t, const copier::EntryResult*> byEntry;
  const copier::EntryResult* package = nullptr;
  if (gather) {
    for (const copier::EntryResult& r : gather->results) {
      // An index within the listing ties a result to that entry. One past its end belongs to the
      // project package, which is not a listed entry: with 3 entries, index 2 is the last entry
      // and index 3 the package.
      if (r.entry < result.listing.entries.size()) {
        byEntry.emplace(r.entry, &r);
      } else {
        package = &r;
      }
    }
  }
  // Walks the listing, not the results, so the report keeps list order whatever order the results
  // are in, and entries without a result still appear.
  for (std::size_t i = 0; i < result.listing.entries.size(); ++i) {
    const auto found = byEntry.find(i);
    const copier::NeededEntry& listed = result.listing.entries[i];
    if (listed.source.empty() && !run.projectFolder.empty()) {
      // A listing that gave only the partial path: the source is that path below the project folder.
      copier::NeededEntry entry = listed;
      // Set on a copy, as the run's result is const. "/w/App" and "A.m" give "/w/App/A.m", which
      // entryJson also needs to find the kind on disk.
      entry.source = copier::lexicallyNormal(run.projectFolder + "/" + listed.partialPath);
      entries.push_back(entryJson(entry, found == byEntry.end() ? nullptr : found->second, gather != nullptr));
      continue;
    }
    entries.push_back(entryJson(listed, found == byEntry.end() ? nullptr : found->second, gather != nullptr));
  }
  // The package gets an entry of its own after the listed ones, and only when something was
  // gathered.
  if (gather && !run.package.empty()) {
    copier::NeededEntry entry;
    entry.partialPath = platform::lastPathComponent(run.package);
    entry.source = run.package;
    entry.origin = copier::EntryOrigin::ProjectPackage;
    entries.push_back(entryJson(entry, package, true));
  }

  Json leftBehind = Json::array();
  if (gather) {
    for (const copier::LeftBehind& item : gather->leftBehind) {
      leftBehind.push_back(Json{{"path", item.path}, {"kind", item.folder ? "folder" : "file"}, {"bytes", item.bytes}});
    }
  }

  // What an update removed from the gathered folder (a dry run: would remove).
  Json removed = Json::array();
  if (gather) {
    const char* outcome = document_->root["options"]["dryRun"].get<bool>() ? "would remove" : "removed";
    for (const copier::RemovedItem& item : gather->removed) {
      removed.push_back(Json{{"path", item.path}, {"kind", kindName(item.kind)}, {"outcome", outcome}});
    }
  }

  Json failure = nullptr;
  if (result.openFailure) {
    // Indexed by the numeric value of the failure's kind, so the order must match that enum: value
    // 0 is "not found", value 3 "empty". A new kind needs its word here at the same position, as
    // the index is not checked.
    static constexpr const char* kKinds[] = {"not found", "permission denied",   "no project file",
                                             "empty",     "not a property list", "not a project",
                                             "other",     "not a workspace"};
    failure =
        Json{{"kind", kKinds[static_cast<int>(result.openFailure->kind)]}, {"message", result.openFailure->message}};
  }

  Json totals = nullptr;
  if (gather) {
    totals = summaryJson(gather->summary);
    totals["excludedByPattern"] = gather->summary.excludedByPattern;
    copier::GatherSummary& sum = document_->totals;
    const copier::GatherSummary& s = gather->summary;
    sum.copied += s.copied;
    sum.unchanged += s.unchanged;
    sum.missing += s.missing;
    sum.failed += s.failed;
    sum.excluded += s.excluded;
    sum.filtered += s.filtered;
    sum.wouldCopy += s.wouldCopy;
    sum.bytesCopied += s.bytesCopied;
    sum.leftBehind += s.leftBehind;
    // The invocation counts as cancelled as soon as one run was; the other fields here are sums.
    sum.cancelled = sum.cancelled || s.cancelled;
    sum.differs += s.differs;
    sum.notListed += s.notListed;
    sum.linksKeptOutside += s.linksKeptOutside;
    sum.removed += s.removed;
    sum.excludedByPattern += s.excludedByPattern;
  }
  // These two are added outside the gather block, so a run that failed to open still counts. The
  // seconds are the caller's measure of the whole run, while the run's own "totals" hold the
  // gather's seconds, so the two need not add up.
  document_->totals.couldntLines += result.couldntLines;
  document_->totals.seconds += run.seconds;

  // The larger arrays are moved in to avoid deep copies and must not be used after this.
  document_->root["runs"].push_back(Json{{"path", run.path},
                                         {"package", orNull(run.package)},
                                         {"projectFile", orNull(result.projectFile)},
                                         {"projectFolder", orNull(run.projectFolder)},
                                         {"gatheredFolder", gather ? orNull(gather->gatheredFolder) : Json(nullptr)},
                                         {"destination", gather ? orNull(gather->destination) : Json(nullptr)},
                                         {"openFailure", failure},
                                         {"couldntLines", result.couldntLines},
                                         {"seconds", run.seconds},
                                         {"entries", std::move(entries)},
                                         {"leftBehind", std::move(leftBehind)},
                                         {"removed", std::move(removed)},
                                         {"totals", std::move(totals)},
                                         {"notWritten", gather ? orNull(gather->notWritten) : Json(nullptr)},
                                         {"projectFolders", onceEach(result.listing.projectFolders)}});
}

// exitStatus is the status decided before writing; a failure to write the report itself can only
// be told through the return value.
bool Report::write(int exitStatus, std::string& error) {
  Json& root = document_->root;
  root["totals"] = summaryJson(document_->totals);
  root["totals"]["excludedByPattern"] = document_->totals.excludedByPattern;
  root["exitStatus"] = exitStatus;
  // Names are written as they are; bytes that are not UTF-8 become U+FFFD, as JSON needs.
  std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  if (!file_) {
    // The message relies on errno as the failed write left it, so nothing may come between the
    // two. With SIGPIPE ignored, a closed pipe arrives here as an error instead of ending the
    // process.
    if (platform::writeAll(STDOUT_FILENO, text)) return true;
    error = std::string("could not write the report: ") + std::strerror(errno);
    return false;
  }
  std::string why;
  // commit runs only after the whole text was written, so a failed write is never committed.
  if (!file_->write(text, why) || !file_->commit(why)) {
    error = "could not write the report to " + why;
    return false;
  }
  return true;
}

}  // namespace cli
