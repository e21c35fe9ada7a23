// Shows a folder in the desktop's file manager, never in Bindle: on Linux through the file
// manager's own D-Bus interface (org.freedesktop.FileManager1), which no other program's claim
// on folders can redirect, and only where no file manager answers there, through the desktop's
// handler for folders (xdg-open); on macOS in the Finder. The path goes as one argument; no
// shell reads it.
#pragma once

#include <QString>

namespace filemanager {

// Returns at once; a file manager that cannot be reached shows nothing.
void showFolder(const QString& folder);

// A folder as showFolder does; a file selected in its folder; a path that does not exist
// (a missing entry), the nearest folder above it that does.
void showPath(const QString& path);

}  // namespace filemanager
