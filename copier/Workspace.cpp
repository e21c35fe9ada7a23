// A workspace document read through formats/ into what the listing walks.
#include <string>
#include <utility>

#include "copier/Copier.h"
#include "copier/LexicalPath.h"
#include "formats/FileText.h"
#include "formats/Workspace.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

// Gives the words for a location that yields no path. For an unknown kind the text read from the
// document is quoted with its colon put back, so a kindText of "foo" gives: an unknown location
// kind "foo:".
std::string notCollectedText(formats::NotCollected why, const formats::WorkspaceLocation& location) {
  switch (why) {
    case formats::NotCollected::developerLocation:
      return "a developer: location";
    case formats::NotCollected::unknownKind:
      return location.kindText.empty() ? "a location without a kind"
                                       : "an unknown location kind \"" + location.kindText + ":\"";
    case formats::NotCollected::missingLocation:
      return "no location";
    case formats::NotCollected::relativeAbsolute:
      return "an absolute: location with a relative path";
    case formats::NotCollected::groupNotCollected:
      return "inside a group whose location names nothing";
  }
  // Reached only by a value that matches none of the cases above.
  return "no location";
}

// The item gets either a path or a notCollected text, not both, so a location that leads nowhere
// still becomes an item.
WorkspaceItem itemOf(const formats::WorkspaceLocation& location, std::size_t depth) {
  WorkspaceItem item;
  item.depth = depth;
  item.location = location.location;
  if (location.path) {
    item.path = lexicallyNormal(*location.path);
  } else {
    // A location with neither a path nor a reason counts as missing.
    item.notCollected =
        notCollectedText(location.notCollected.value_or(formats::NotCollected::missingLocation), location);
  }
  return item;
}

std::string problemLine(const formats::Problem& problem, const std::string& document) {
  std::string line = document + ": ";
  // A line of 0 or less means the problem has no position, and the message then goes straight from
  // the document to the reason.
  if (problem.line > 0) {
    line += "line " + std::to_string(problem.line) + ", column " + std::to_string(problem.column) + ": ";
  }
  return line + problem.reason;
}

}  // namespace

// Judges by the spelling alone, case included. Trailing slashes are dropped first, so
// "App.xcworkspace/" matches too; a lone "/" is kept.
bool isWorkspacePackagePath(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path.ends_with(".xcworkspace");
}

// On failure the result comes back early with problem set and no items, but with package, folder
// and document already filled in.
WorkspaceContents readWorkspaceContents(const std::string& package) {
  WorkspaceContents contents;
  contents.package = package;
  contents.folder = platform::stringByDeletingLastPathComponent(package);
  contents.document = platform::stringByAppendingPathComponent(package, formats::kWorkspaceContentsName);
  const formats::FileText text = formats::readFileText(contents.document, formats::kWorkspaceMaxBytes);
  if (!text.text) {
    contents.problem =
        contents.document + ": " +
        (text.tooLarge ? "larger than " + std::to_string(formats::kWorkspaceMaxBytes) + " bytes" : text.reason);
    return contents;
  }
  const formats::WorkspaceDocument document = formats::readWorkspace(package, *text.text);
  if (document.problem) {
    contents.problem = problemLine(*document.problem, contents.document);
    return contents;
  }
  // The groups that enclose each reference are written out where the document opens them,
  // so that the items keep the document's order; a group that holds nothing is still shown.
  // Groups and references are merged back into document order by their lines.
  const auto showGroup = [&](std::size_t group) {
    std::size_t depth = 0;
    // Counts the enclosing groups by walking up the parents: 0 for a top-level group, 2 for one
    // inside two others.
    for (auto parent = document.groups[group].parent; parent; parent = document.groups[*parent].parent) ++depth;
    WorkspaceItem item = itemOf(document.groups[group].location, depth);
    item.isGroup = true;
    item.name = document.groups[group].name;
    contents.items.push_back(std::move(item));
  };
  std::size_t nextGroup = 0;
  for (const formats::WorkspaceFileRef& ref : document.fileRefs) {
    for (; nextGroup < document.groups.size() && document.groups[nextGroup].line <= ref.line; ++nextGroup) {
      showGroup(nextGroup);
    }
    WorkspaceItem item = itemOf(ref.location, ref.groups.size());
    item.isProjectPackage = ref.isProjectPackage;
    contents.items.push_back(std::move(item));
  }
  // Groups that open after the last reference, or all of them when there are no references.
  for (; nextGroup < document.groups.size(); ++nextGroup) showGroup(nextGroup);
  return contents;
}

}  // namespace copier
