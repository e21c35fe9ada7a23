/*
 * Decides which paths the window can open and which package each one leads to. Paths are first
 * stripped of trailing slashes or normalized, then judged by name; a folder that is not itself a
 * package is searched for a single one through the run's own rule. isOpenable looks at what exists
 * on disk, while packageOf can answer for a package name that does not exist.
 */
#include "gui/ProjectPackage.h"

#include "app/OpenedPath.h"
#include "copier/Copier.h"
#include "copier/LexicalPath.h"
#include "platform/PathUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace projectpackage {

QString withoutTrailingSlash(QString path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// Workspace packages (*.xcworkspace) open as projects do.
bool isPackageName(const QString& path) {
  const std::string name = withoutTrailingSlash(path).toStdString();
  return platform::isProjectPackagePath(name) || copier::isWorkspacePackagePath(name);
}

QString onlyPackageIn(const QString& folder) {
  // The run's own rule (one workspace, else one project package), so that the window accepts
  // exactly the folders the run opens.
  const std::optional<app::FolderOpening> opening =
      app::onlyPackageInFolder(QFile::encodeName(withoutTrailingSlash(folder)).toStdString());
  return opening ? QFile::decodeName(QByteArray::fromStdString(opening->package)) : QString();
}

namespace {

// The document inside a package that opens it: project.pbxproj, or a workspace's
// contents.xcworkspacedata.
bool isPackageDocument(const QFileInfo& info) {
  if (info.fileName() == "project.pbxproj") return true;
  return info.fileName() == "contents.xcworkspacedata" &&
         copier::isWorkspacePackagePath(info.dir().dirName().toStdString());
}

}  // namespace

bool isOpenable(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  // The name is tested first, so a package is accepted as it stands and not searched for another
  // inside it.
  if (info.isDir()) return isPackageName(info.filePath()) || !onlyPackageIn(info.filePath()).isEmpty();
  return info.isFile() && isPackageDocument(info);
}

QString displayName(const QString& path) {
  const QFileInfo info(withoutTrailingSlash(path));
  // "/p/App.xcodeproj/project.pbxproj" shows as "App.xcodeproj", not by the document's name.
  if (isPackageDocument(info) && !info.dir().dirName().isEmpty()) return info.dir().dirName();
  return info.fileName();
}

QString packageOf(const QString& path) {
  if (path.isEmpty()) return {};
  const QString normal = QFile::decodeName(
      QByteArray::fromStdString(copier::normalizedAbsolutePath(QFile::encodeName(path).toStdString())));
  const QFileInfo info(normal);
  if (isPackageName(normal)) return normal;
  // The parent must have a package name: a project.pbxproj in a plain folder passes isOpenable but
  // gives an empty result here.
  if (isPackageDocument(info) && isPackageName(info.path())) return info.path();
  if (info.isDir()) return onlyPackageIn(normal);
  return {};
}

QString projectFolderOf(const QString& path) {
  const QString package = packageOf(path);
  return package.isEmpty() ? QString() : QFileInfo(package).path();
}

}  // namespace projectpackage
