#include "gui/ProjectPackage.h"

#include <QDir>
#include <QFileInfo>

namespace projectpackage {

QString withoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

bool isPackageName(const QString& path) {
  const QString name = withoutTrailingSlash(path);
  return name.endsWith(".xcodeproj") || name.endsWith(".xcode") || name.endsWith(".pbproj");
}

bool isOpenable(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  if (info.isDir()) return isPackageName(info.filePath());
  return info.isFile() && info.fileName() == "project.pbxproj";
}

QString displayName(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  if (info.fileName() == "project.pbxproj" && !info.dir().dirName().isEmpty()) return info.dir().dirName();
  return info.fileName();
}

}  // namespace projectpackage
