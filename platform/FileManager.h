// File-system operations by path, the copier's look at its sources. Writing into the gathered
// folder goes through folder handles instead (platform/ConfinedFolder.h).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// True when anything exists at path (links are followed, as Foundation does).
bool fileExistsAtPath(const std::string& path);
// The same, and whether it is a folder.
bool fileExistsAtPath(const std::string& path, bool& isDirectory);
// Creates one folder with default attributes; false when it exists already or its parent is missing.
bool createDirectoryAtPath(const std::string& path);
// The immediate entries of a folder, by name, in the file system's order; nullopt when unreadable.
std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path);

// True when path itself is a symbolic link (not followed), dangling or not.
bool isSymbolicLink(const std::string& path);
// The target text of the symbolic link at path, unresolved; nullopt when path is no link.
std::optional<std::string> readLink(const std::string& path);
// The same for the link `name` in the folder open as `folder` (AT_FDCWD: the working folder).
std::optional<std::string> readLinkAt(int folder, const std::string& name);
// Creates a symbolic link at `at` holding `target`; false when anything exists at `at`.
bool createSymbolicLink(const std::string& target, const std::string& at);
// The path the system holds for an open file or folder, every link resolved: what was really
// opened, whatever the path said (Linux: /proc/self/fd; macOS: F_GETPATH). Nullopt where the
// system cannot tell.
std::optional<std::string> pathOfOpenFile(int fd);
// The names in the folder open as `fd` (taken over and closed), as contentsOfDirectoryAtPath.
std::optional<std::vector<std::string>> contentsOfOpenFolder(int fd);
// The process's file-creation mask, read without changing it where the system tells it (other
// threads may be making files at that moment).
mode_t fileCreationMask();
// The absolute path with every link, "." and ".." resolved; nullopt when path does not exist.
std::optional<std::string> realPath(const std::string& path);
// A relative path joined to the working folder as written, links unresolved, as the desktop
// shell hands a path to a program: "App.xcodeproj" in /w -> "/w/App.xcodeproj".
std::string absolutePathFromWorkingDirectory(const std::string& path);

}  // namespace platform
