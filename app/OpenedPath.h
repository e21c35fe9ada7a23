// What a run opens when the user names a folder or mistypes a package: the folder's only
// project package, or the packages to choose from, or the package whose name is close.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The project packages (folders named *.xcodeproj, *.xcode or *.pbproj) directly inside
// `folder`, as full paths sorted by name; empty when there are none or it cannot be read.
std::vector<std::string> projectPackagesInFolder(const std::string& folder);
// The same for workspace packages (folders named *.xcworkspace).
std::vector<std::string> workspacePackagesInFolder(const std::string& folder);

// What to open for `path` (absolute and normal) when it is an existing folder that is not a
// package: its only project package and a one-line note saying so. Nullopt for anything else
// (a package, a file, a missing path, a folder with no package or with several).
struct FolderOpening {
  std::string package;
  std::string note;
};
// A folder that holds an .xcworkspace beside its projects (the usual CocoaPods layout) opens
// the workspace when it is the only one.
std::optional<FolderOpening> onlyPackageInFolder(const std::string& path);

// The workspace package that `path` opens: the .xcworkspace itself, or the one that holds the
// contents.xcworkspacedata given; nullopt for anything else.
std::optional<std::string> workspacePackageOf(const std::string& path);

// For a path that does not exist: the project package beside it whose name is close to the
// one given ("Ap.xcodeproj", "app.xcodeproj" or "App" for "App.xcodeproj"); nullopt when
// there is none, or more than one is equally close.
std::optional<std::string> closePackageName(const std::string& missingPath);

}  // namespace app
