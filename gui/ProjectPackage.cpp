/*
 * Tests and names project paths only after stripping trailing slashes, since QFileInfo::fileName()
 * is empty for a path ending in "/".
 */
#include "gui/ProjectPackage.h"

#include "platform/PathUtilities.h"

#include <QDir>
#include <QFileInfo>

namespace projectpackage {

QString withoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

bool isPackageName(const QString& path) {
  return platform::isProjectPackagePath(withoutTrailingSlash(path).toStdString());
}

bool isOpenable(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  if (info.isDir()) return isPackageName(info.filePath());
  return info.isFile() && info.fileName() == "project.pbxproj";
}

QString displayName(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  // "/a/App.xcodeproj/project.pbxproj" shows as "App.xcodeproj"; for "/project.pbxproj" the folder
  // name is empty, so the file name is used.
  if (info.fileName() == "project.pbxproj" && !info.dir().dirName().isEmpty()) return info.dir().dirName();
  return info.fileName();
}

}  // namespace projectpackage
