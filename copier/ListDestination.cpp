/*
 * Hands each write of a gather to a dry-run destination and records the ones that succeed, so that
 * sources() can later turn the records into source paths. A file's record carries its source, but
 * links and folders are known only by destination, so sources() maps them back through the entries
 * of the gather result. It must be called after the gather, with the result and the listing of
 * that same run, because entries are matched by index.
 */
#include "copier/ListDestination.h"

#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

#include "copier/LexicalPath.h"
#include "copier/Plan.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace copier {

WriteStatus ListDestination::makeFolder(const std::string& path, mode_t mode, bool& made) {
  WriteStatus status = written_.makeFolder(path, mode, made);
  if (status.ok && made) made_.push_back({DestinationEntry::Kind::Folder, path, {}});
  return status;
}

WriteStatus ListDestination::writeFile(const std::string& path, const SourceFile& source, bool replace) {
  WriteStatus status = written_.writeFile(path, source, replace);
  if (status.ok) made_.push_back({DestinationEntry::Kind::File, path, source.path});
  return status;
}

WriteStatus ListDestination::makeLink(const std::string& path, const std::string& target) {
  WriteStatus status = written_.makeLink(path, target);
  if (status.ok) made_.push_back({DestinationEntry::Kind::Link, path, {}});
  return status;
}

std::vector<std::string> ListDestination::sources(const GatherResult& result, const ListingResult& listing,
                                                  const std::string& projectFolder,
                                                  const std::string& projectPackage) const {
  // Each entry the gather wrote that can hold links and folders or be one, by its destination
  // below the root: what lies below it in the destination lies as far below its source.
  const std::string root = lexicallyNormal(root_);
  std::unordered_map<std::string, std::string> sourceOf;
  for (const EntryResult& r : result.results) {
    if (r.outcome != Outcome::Copied && r.outcome != Outcome::Unchanged) continue;
    // A file's source is in its own record, and nothing can lie below it.
    if (r.kind == EntryKind::File) continue;
    std::optional<std::string> relative = relativeToBase(lexicallyNormal(r.destination), root);
    if (!relative || relative->empty()) continue;
    std::string source;
    // An index past the listed entries has no entry to read; it stands for the project package.
    if (r.entry >= listing.entries.size()) {
      source = projectPackage;
    } else {
      const NeededEntry& entry = listing.entries[r.entry];
      source = entry.source.starts_with('/') ? entry.source : projectFolder + "/" + entry.partialPath;
    }
    // When two entries share a destination, the first one keeps it.
    sourceOf.try_emplace(std::move(*relative), lexicallyNormal(source));
  }
  const auto mappedSource = [&](const std::string& path) -> std::optional<std::string> {
    // Tries the whole path, then each enclosing folder, so the deepest entry wins. With "a/b"
    // mapped to "/s/b", "a/b/c/d" fails twice, then matches "a/b" and gives "/s/b/c/d". Cutting
    // only at a "/" keeps "a/bc" from matching "a/b".
    for (std::size_t end = path.size(); end != std::string::npos && end > 0; end = path.rfind('/', end - 1)) {
      const auto it = sourceOf.find(path.substr(0, end));
      if (it != sourceOf.end()) return it->second + path.substr(end);
      if (end == 0) break;
    }
    return std::nullopt;
  };
  // The engine follows a link inside the project as what it points to; a reader given the
  // link's path would take the link instead.
  const auto followed = [](std::string source) {
    // stat would follow the link and so could not tell that it is one.
    struct stat st;
    if (::lstat(source.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (std::optional<std::string> real = platform::realPath(source)) return *real;
    }
    return source;
  };

  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < made_.size(); ++i) {
    const Made& m = made_[i];
    std::optional<std::string> source;
    switch (m.kind) {
      case DestinationEntry::Kind::File:
        source = followed(m.source);
        break;
      case DestinationEntry::Kind::Link:
        // Not passed through followed(): here the link itself is what gets written.
        source = mappedSource(m.path);
        break;
      case DestinationEntry::Kind::Folder: {
        // What lies inside a folder is written right after it.
        if (i + 1 < made_.size() && made_[i + 1].path.starts_with(m.path + "/")) continue;
        source = mappedSource(m.path);
        if (!source) continue;
        source = followed(*source);
        const std::optional<std::vector<std::string>> names = platform::contentsOfDirectoryAtPath(*source);
        // A folder whose source holds something, such as filtered-out files, is skipped, as naming
        // it would bring those in; so is one that cannot be read.
        if (!names || !names->empty()) continue;
        break;
      }
      default:
        continue;
    }
    // A link that maps to no entry is dropped; a source written to two destinations keeps its
    // first position.
    if (source && seen.insert(*source).second) out.push_back(std::move(*source));
  }
  return out;
}

}  // namespace copier
