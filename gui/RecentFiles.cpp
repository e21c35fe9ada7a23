#include "gui/RecentFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <map>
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
  std::vector<QStringList> parts;
  std::vector<qsizetype> depth;
  for (const QString& path : paths) {
    parts.push_back(path.split('/', Qt::SkipEmptyParts));
    // A project file is named with its package: "App.xcodeproj/project.pbxproj".
    const bool projectFile = !parts.back().isEmpty() && parts.back().back() == QLatin1String("project.pbxproj");
    depth.push_back(std::min<qsizetype>(projectFile ? 2 : 1, parts.back().size()));
  }
  const auto tail = [&](std::size_t i) {
    const qsizetype n = depth[i];
    QString label = parts[i].mid(parts[i].size() - n).join('/');
    return n == parts[i].size() ? QLatin1Char('/') + label : label;
  };
  // Entries that share a label show one more component each, until none does or there is no
  // more to show.
  for (bool grew = true; grew;) {
    grew = false;
    std::map<QString, std::vector<std::size_t>> byLabel;
    for (std::size_t i = 0; i < parts.size(); ++i) byLabel[tail(i)].push_back(i);
    for (const auto& [label, entries] : byLabel) {
      if (entries.size() < 2) continue;
      for (std::size_t i : entries) {
        if (depth[i] < parts[i].size()) {
          ++depth[i];
          grew = true;
        }
      }
    }
  }
  QStringList out;
  for (std::size_t i = 0; i < parts.size(); ++i) out.append(tail(i));
  return out;
}

}  // namespace recentfiles
