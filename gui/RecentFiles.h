// The projects opened lately, most recent first, kept in the application's settings. Only a
// run that opened its project records it, by the path it opened; an entry whose project has
// gone is left out when the list is read, and dropped when the list is next written.
#pragma once

#include <QString>
#include <QStringList>

namespace recentfiles {

constexpr int kMaxEntries = 10;

// The entries that still exist, most recent first.
QStringList load();
// Puts path first, once.
void add(const QString& path);
void clear();

// What the menu shows for each path: the shortest end of its package's path, in whole
// components, that no other package's path ends with (the whole path, from "/", when there is
// none), followed by "/project.pbxproj" for a project file:
// {"/a/Tools/App/App.xcodeproj", "/a/Other/App/App.xcodeproj/project.pbxproj", "/a/Lib.xcodeproj"}
// -> {"Tools/App/App.xcodeproj", "Other/App/App.xcodeproj/project.pbxproj", "Lib.xcodeproj"}.
QStringList labels(const QStringList& paths);

}  // namespace recentfiles
