/*
 * Keeps per-project settings as one array in the application's settings. Getters load the whole
 * array and pick out an entry; setters go through change(), which edits the loaded copy and writes
 * the whole array back only if the entry differs. The folder chosen last is a separate key, shared
 * by the projects.
 */
#include "gui/ProjectSettings.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/Settings.h"

namespace projectsettings {

namespace {

// One array of projects, each by its package's path: a package path is no settings key
// (its "/" would nest groups), so it is a value.
constexpr const char* kProjects = "projects";
constexpr const char* kPackage = "package";
constexpr const char* kExclude = "exclude";
constexpr const char* kGatheredInto = "gatheredInto";
// Outside the array, so save() leaves it alone when it clears the projects.
constexpr const char* kLastGatherInto = "gather/lastIntoFolder";

struct Project {
  QString package;
  QStringList exclude;
  QString gatheredInto;
  bool operator==(const Project&) const = default;
};

// An absent array reads as size 0 and gives no projects. Entries without a package are skipped,
// since nothing could look them up.
std::vector<Project> load(QSettings& stored) {
  std::vector<Project> projects;
  const int n = stored.beginReadArray(kProjects);
  for (int i = 0; i < n; ++i) {
    stored.setArrayIndex(i);
    Project project{stored.value(kPackage).toString(), stored.value(kExclude).toStringList(),
                    stored.value(kGatheredInto).toString()};
    if (!project.package.isEmpty()) projects.push_back(std::move(project));
  }
  stored.endArray();
  return projects;
}

// Writes the projects that still hold a setting.
void save(QSettings& stored, const std::vector<Project>& projects) {
  // Cleared first, so a shorter list leaves no old entries behind and a value that became empty
  // doesn't survive under its key.
  stored.remove(kProjects);
  if (std::all_of(projects.begin(), projects.end(),
                  [](const Project& p) { return p.exclude.isEmpty() && p.gatheredInto.isEmpty(); })) {
    return;
  }
  stored.beginWriteArray(kProjects);
  int i = 0;
  for (const Project& project : projects) {
    if (project.exclude.isEmpty() && project.gatheredInto.isEmpty()) continue;
    // The index advances only for entries written, so the array has no gaps: of three projects
    // with the middle one empty, the others get 0 and 1.
    stored.setArrayIndex(i++);
    stored.setValue(kPackage, project.package);
    if (!project.exclude.isEmpty()) stored.setValue(kExclude, project.exclude);
    if (!project.gatheredInto.isEmpty()) stored.setValue(kGatheredInto, project.gatheredInto);
  }
  stored.endArray();
}

// An unknown package yields an entry with empty settings, and nothing is stored for it.
Project find(const QString& package) {
  const std::unique_ptr<QSettings> stored = settings::open();
  for (Project& project : load(*stored)) {
    if (project.package == package) return project;
  }
  return {package, {}, {}};
}

// Changes the project's entry, adding it when there is none.
template <typename Change>
void change(const QString& package, Change&& apply) {
  if (package.isEmpty()) return;
  const std::unique_ptr<QSettings> stored = settings::open();
  std::vector<Project> projects = load(*stored);
  auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.package == package; });
  if (it == projects.end()) it = projects.insert(projects.end(), Project{package, {}, {}});
  // Copied after the insertion, so giving a new project an empty value compares equal and writes
  // nothing.
  const Project before = *it;
  apply(*it);
  if (*it != before) save(*stored, projects);
}

}  // namespace

QStringList excludePatterns(const QString& package) {
  return package.isEmpty() ? QStringList() : find(package).exclude;
}

// The first occurrence keeps its place: "*.mov", "", "Vendor/", "*.mov" becomes "*.mov",
// "Vendor/".
void setExcludePatterns(const QString& package, const QStringList& patterns) {
  QStringList kept;
  for (const QString& pattern : patterns) {
    if (!pattern.isEmpty() && !kept.contains(pattern)) kept.append(pattern);
  }
  change(package, [&](Project& project) { project.exclude = kept; });
}

QString gatheredInto(const QString& package) { return package.isEmpty() ? QString() : find(package).gatheredInto; }

void setGatheredInto(const QString& package, const QString& folder) {
  change(package, [&](Project& project) { project.gatheredInto = folder; });
}

// A remembered folder that has since been deleted fails isDir(), so the dialog starts at the
// fallback.
QString gatherIntoStart(const QString& fallback) {
  const QString last = settings::open()->value(kLastGatherInto).toString();
  return !last.isEmpty() && QFileInfo(last).isDir() ? last : fallback;
}

void setLastGatherInto(const QString& folder) { settings::open()->setValue(kLastGatherInto, folder); }

}  // namespace projectsettings
