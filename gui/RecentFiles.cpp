#include "gui/RecentFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/Settings.h"

namespace recentfiles {

namespace {

constexpr const char* kKey = "recentFiles";

// Earlier versions recorded every path asked for, options and failed opens included; what
// does not name an existing project by an absolute path is not shown.
bool isShown(const QString& path) { return path.startsWith('/') && QFileInfo::exists(path); }

}  // namespace

QStringList load() {
  QStringList files = settings::open()->value(kKey).toStringList();
  files.removeIf([](const QString& path) { return !isShown(path); });
  return files;
}

void add(const QString& path) {
  QStringList files = load();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kMaxEntries) files.removeLast();
  settings::open()->setValue(kKey, files);
}

void clear() { settings::open()->remove(kKey); }

QStringList labels(const QStringList& paths) {
  // Projects are told apart by their packages' paths: a project file is named as its package
  // is, with "/project.pbxproj" after it.
  std::vector<QStringList> packages;
  std::vector<bool> projectFiles;
  for (const QString& path : paths) {
    QStringList parts = path.split('/', Qt::SkipEmptyParts);
    projectFiles.push_back(parts.size() > 1 && parts.back() == QLatin1String("project.pbxproj"));
    if (projectFiles.back()) parts.removeLast();
    packages.push_back(std::move(parts));
  }
  const auto tail = [&](std::size_t i, qsizetype n) { return packages[i].mid(packages[i].size() - n).join('/'); };
  QStringList out;
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const qsizetype size = packages[i].size();
    qsizetype n = std::min<qsizetype>(1, size);
    const auto shared = [&] {
      for (std::size_t j = 0; j < packages.size(); ++j) {
        if (j != i && packages[j].size() >= n && tail(j, n) == tail(i, n)) return true;
      }
      return false;
    };
    while (n < size && shared()) ++n;
    QString label = tail(i, n);
    if (n == size) label.prepend('/');
    if (projectFiles[i]) label += QLatin1String("/project.pbxproj");
    out.append(label);
  }
  return out;
}

}  // namespace recentfiles
