#include "gui/ProjectPackage.h"

#include "app/OpenedPath.h"
#include "platform/PathUtilities.h"

#include <QDir>
#include <QFile>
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
  // The run's own rule, so that the window accepts exactly the folders the run opens.
  const std::vector<std::string> packages = app::projectPackagesInFolder(QFile::encodeName(folder).toStdString());
  return packages.size() == 1 ? QFile::decodeName(QByteArray::fromStdString(packages.front())) : QString();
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
