// The workspace document (contents.xcworkspacedata inside an .xcworkspace package, or inside
// the project.xcworkspace of a project package): the files and projects it names, with each
// location resolved to an absolute path.
//
// A location is "kind:path". Where each kind is resolved from, for /w/App.xcworkspace:
//   group:P      the enclosing group's folder, or /w at the top level
//   container:P  /w, the folder that holds the workspace ("container:" is /w itself)
//   absolute:P   P, which must be absolute
//   self:P       the package that holds the workspace: for /w/App.xcodeproj/project.xcworkspace
//                "self:" is /w/App.xcodeproj (and so is the older "self:App.xcodeproj"); for a
//                workspace outside a project package, the workspace package itself
//   developer:P  the developer folder: listed, never collected
// Paths are normalized on their characters; a "../" that climbs above /w stays resolved.
//
// The XML is read with its document type refused outright (a workspace never has one, and
// entities are how hostile XML expands), elements nested at most kWorkspaceMaxDepth deep,
// attribute values at most kWorkspaceMaxAttribute bytes long and kWorkspaceMaxItems items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Problem.h"

namespace formats {

inline constexpr std::size_t kWorkspaceMaxBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kWorkspaceMaxDepth = 256;
inline constexpr std::size_t kWorkspaceMaxAttribute = 64 * 1024;
// Groups and file references together; a real workspace has hundreds.
inline constexpr std::size_t kWorkspaceMaxItems = 100000;

enum class LocationKind { group, container, absolute, self, developer, unknown, missing };

// Why a location names nothing to collect.
enum class NotCollected {
  developerLocation,  // developer: is the user's Xcode, not the project's
  unknownKind,        // a kind this reader does not know, or no "kind:" at all
  missingLocation,    // the element has no location attribute
  relativeAbsolute,   // absolute: followed by a relative path
  groupNotCollected,  // group: inside a group whose own location names nothing
};

struct WorkspaceLocation {
  std::string location;  // the attribute as written: "group:Pods/Pods.xcodeproj"
  LocationKind kind = LocationKind::missing;
  std::string kindText;                      // the text before the first ':': "group"; "" when there is none
  std::string relative;                      // the text after it: "Pods/Pods.xcodeproj"
  std::optional<std::string> path;           // the absolute path, when it names one
  std::optional<NotCollected> notCollected;  // why not, when path is absent
};

struct WorkspaceGroup {
  WorkspaceLocation location;
  std::optional<std::string> name;
  std::optional<std::size_t> parent;  // index in WorkspaceDocument::groups
  std::uint32_t line = 0;
};

struct WorkspaceFileRef {
  WorkspaceLocation location;
  bool isProjectPackage = false;    // names an .xcodeproj, .xcode or .pbproj package
  std::vector<std::size_t> groups;  // the enclosing groups, outermost first (indices in groups)
  std::uint32_t line = 0;
};

struct WorkspaceDocument {
  std::vector<WorkspaceGroup> groups;      // in document order
  std::vector<WorkspaceFileRef> fileRefs;  // in document order
  std::optional<Problem> problem;          // set when the document was refused; then both are empty
};

// Reads the text of workspacePackage's contents.xcworkspacedata. workspacePackage is the
// absolute path of the .xcworkspace (or project.xcworkspace) folder; it names the problem's
// path too.
WorkspaceDocument readWorkspace(std::string_view workspacePackage, std::string_view text);

// The name of the document inside a workspace package.
inline constexpr std::string_view kWorkspaceContentsName = "contents.xcworkspacedata";

}  // namespace formats
