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

QString onlyPackageIn(const QString& folder) {
  QString found;
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (!isPackageName(entry.filePath())) continue;
    if (!found.isEmpty()) return {};
    found = entry.filePath();
  }
  return found;
}

bool isOpenable(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  if (info.isDir()) return isPackageName(info.filePath()) || !onlyPackageIn(info.filePath()).isEmpty();
  return info.isFile() && info.fileName() == "project.pbxproj";
}

QString displayName(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  if (info.fileName() == "project.pbxproj" && !info.dir().dirName().isEmpty()) return info.dir().dirName();
  return info.fileName();
}

}  // namespace projectpackage
