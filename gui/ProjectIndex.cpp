#include "gui/ProjectIndex.h"

#include <algorithm>
#include <unordered_set>

#include "app/WorkspaceItem.h"
#include "gui/ProjectRow.h"
#include "model/PBXFileReference.h"
#include "model/PBXFileSystemSynchronizedRootGroup.h"
#include "model/PBXGroup.h"
#include "model/PBXProject.h"
#include "model/RefType.h"
#include "paths/ZQPartialPaths.h"

ProjectIndex::ProjectIndex(const ZQBindleAppDelegate& delegate, std::shared_ptr<BrowserItem> root)
    : delegate_(delegate), root_(std::move(root)) {
  if (auto archive = std::dynamic_pointer_cast<PBXArchive>(root_)) {
    archives_.push_back(std::move(archive));
  } else if (const auto* workspace = dynamic_cast<const app::WorkspaceItem*>(root_.get())) {
    for (const std::shared_ptr<PBXArchive>& project : workspace->projects()) {
      if (project) archives_.push_back(project);
    }
  }
  for (const std::shared_ptr<PBXArchive>& archive : archives_) {
    const plist::PlistRef& dict = archive->fileDictionary();
    const plist::PlistValue* objects = dict ? dict->find("objects") : nullptr;
    if (objects && objects->isDictionary()) objects_.push_back(objects);
  }
  places_ = std::async(std::launch::async, [archives = archives_] {
              Places places;
              for (const std::shared_ptr<PBXArchive>& archive : archives) indexPlaces(*archive, places);
              return places;
            }).share();
}

void ProjectIndex::indexIDs() const {
  if (idsIndexed_) return;
  idsIndexed_ = true;
  for (const plist::PlistValue* objects : objects_) {
    ids_.reserve(ids_.size() + objects->size());
    for (std::size_t i = 0; i < objects->size(); ++i) ids_.emplace(&objects->valueAt(i), objects->keyAt(i));
  }
}

QString ProjectIndex::objectID(const BrowserItem* item) const {
  const auto* node = dynamic_cast<const ProjectNode*>(item);
  if (!node || !node->objectData()) return {};
  indexIDs();
  const auto found = ids_.find(node->objectData().get());
  if (found == ids_.end()) return {};
  return QString::fromUtf8(found->second.data(), static_cast<qsizetype>(found->second.size()));
}

plist::PlistRef ProjectIndex::objectData(const QString& id) const {
  const std::string key = id.toStdString();
  for (const std::shared_ptr<PBXArchive>& archive : archives_) {
    const plist::PlistRef& dict = archive->fileDictionary();
    const plist::PlistValue* objects = dict ? dict->find("objects") : nullptr;
    if (!objects || !objects->isDictionary()) continue;
    if (const plist::PlistValue* data = objects->find(key)) return plist::share(dict, data);
  }
  return nullptr;
}

bool ProjectIndex::isObjectID(std::string_view text) const {
  if (text.empty()) return false;
  return std::any_of(objects_.begin(), objects_.end(),
                     [text](const plist::PlistValue* objects) { return objects->find(text) != nullptr; });
}

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString describeResolution(const plist::PlistRef& storedRefType, const plist::PlistRef& sourceTree,
                           const ReferenceResolution& resolution) {
  if (storedRefType) {
    return QStringLiteral("refType %1 (%2)")
        .arg(QString::fromStdString(plist::describe(storedRefType)), fromView(resolution.refType));
  }
  if (const std::optional<std::string_view> tree = plist::stringValue(sourceTree)) {
    const QString name = fromView(*tree);
    if (resolution.namedSourceTree) return QStringLiteral("sourceTree %1 (a folder outside the project)").arg(name);
    return QStringLiteral("sourceTree %1 (%2)").arg(name, fromView(resolution.refType));
  }
  return QStringLiteral("no refType or sourceTree (%1)").arg(fromView(resolution.refType));
}

}  // namespace

void ProjectIndex::indexPlaces(const PBXArchive& archive, Places& places) {
  const auto* project = dynamic_cast<const PBXProject*>(archive.rootObject().get());
  const auto* mainGroup = project ? dynamic_cast<const PBXGroup*>(project->mainGroup().get()) : nullptr;
  if (!mainGroup) return;
  const std::string folder = archive.projectFolderPath();

  // The same resolution as the listing's: each entry against its enclosing group's place,
  // the project folder or the build folder. The main group's children resolve against the
  // project folder.
  const auto resolve = [&](const plist::PlistRef& pathValue, const plist::PlistRef& storedRefType,
                           const plist::PlistRef& sourceTree, const Place& enclosing) {
    const ReferenceResolution resolution = referenceResolution(storedRefType, sourceTree);
    const std::string_view partial = plist::stringValue(pathValue).value_or(std::string_view());
    Place place;
    place.resolvedBy = describeResolution(storedRefType, sourceTree, resolution);
    if (resolution.namedSourceTree) {
      place.path = "$(" + *resolution.namedSourceTree + ")/" + std::string(partial);
      place.outside = true;
    } else if (resolution.refType == "Relative to Enclosing Group") {
      place.path = ZQPartialPaths::stringByCombiningWithPartialPath(enclosing.path, partial);
      place.outside = enclosing.outside;
    } else if (resolution.refType == "Relative to Project") {
      place.path = ZQPartialPaths::stringByCombiningWithPartialPath(folder, partial);
    } else if (resolution.refType == "Relative to Build Product") {
      place.path = ZQPartialPaths::stringByCombiningWithPartialPath(archive.buildProductPath(), partial);
    } else {
      place.path = std::string(partial);
    }
    return place;
  };

  Place top{folder, QStringLiteral("the project folder"), false};
  if (!places.emplace(mainGroup, top).second) return;
  struct Open {
    const PBXGroup* group;
    Place place;
  };
  std::vector<Open> stack{{mainGroup, top}};
  while (!stack.empty()) {
    Open open = std::move(stack.back());
    stack.pop_back();
    for (std::int32_t i = 0; i < open.group->count(); ++i) {
      const std::shared_ptr<ProjectNode> child = open.group->objectAtIndex(i);
      if (!child || places.contains(child.get())) continue;
      if (const auto* version = dynamic_cast<const XCVersionGroup*>(child.get())) {
        places.emplace(version, resolve(version->path(), version->storedRefType(), version->sourceTree(), open.place));
      } else if (const auto* group = dynamic_cast<const PBXGroup*>(child.get())) {
        Place place = resolve(group->path(), group->storedRefType(), group->sourceTree(), open.place);
        places.emplace(group, place);
        stack.push_back({group, std::move(place)});
      } else if (const auto* file = dynamic_cast<const PBXFileReference*>(child.get())) {
        places.emplace(file, resolve(file->path(), file->storedRefType(), file->sourceTree(), open.place));
      } else if (const auto* synced = dynamic_cast<const PBXFileSystemSynchronizedRootGroup*>(child.get())) {
        places.emplace(synced, resolve(synced->path(), nullptr, synced->sourceTree(), open.place));
      }
    }
  }
}

std::optional<ProjectIndex::Place> ProjectIndex::placeOf(const BrowserItem* item) const {
  const Places& places = this->places();
  const auto found = places.find(item);
  if (found == places.end()) return std::nullopt;
  return found->second;
}

template <typename Visit>
void ProjectIndex::walkRows(Visit visit) const {
  if (!root_) return;
  std::unordered_set<const BrowserItem*> seen;
  struct Step {
    const BrowserItem* item;
    std::vector<int> rows;
  };
  std::vector<Step> stack{{root_.get(), {0}}};
  std::vector<std::shared_ptr<BrowserItem>> keep;  // children stay alive while walked
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    if (!seen.insert(step.item).second) continue;
    if (visit(step.item, step.rows)) return;
    if (!delegate_.outlineViewIsItemExpandable(step.item)) continue;
    const std::int32_t n = delegate_.outlineViewNumberOfChildrenOfItem(step.item);
    // Pushed last child first, so the first child is walked next.
    for (std::int32_t i = n - 1; i >= 0; --i) {
      std::shared_ptr<BrowserItem> child = delegate_.outlineViewChildOfItem(i, step.item);
      if (!child || seen.contains(child.get())) continue;
      std::vector<int> rows = step.rows;
      rows.push_back(i);
      stack.push_back({child.get(), std::move(rows)});
      keep.push_back(std::move(child));
    }
  }
}

std::vector<std::vector<int>> ProjectIndex::find(const QString& text) const {
  std::vector<std::vector<int>> matches;
  if (text.isEmpty()) return matches;
  walkRows([&](const BrowserItem* item, const std::vector<int>& rows) {
    const QString shown = QString::fromStdString(delegate_.outlineViewObjectValueForItem(item));
    if (shown.contains(text, Qt::CaseInsensitive) || objectID(item).contains(text, Qt::CaseInsensitive) ||
        projectrow::text(projectrow::labelOf(*item)).contains(text, Qt::CaseInsensitive)) {
      matches.push_back(rows);
    }
    return false;
  });
  return matches;
}

std::vector<int> ProjectIndex::rowsOfObject(const QString& id) const {
  std::vector<int> found;
  if (id.isEmpty()) return found;
  walkRows([&](const BrowserItem* item, const std::vector<int>& rows) {
    if (objectID(item) != id) return false;
    found = rows;
    return true;
  });
  return found;
}

std::vector<int> ProjectIndex::rowsOfItem(const BrowserItem* item) const {
  std::vector<int> found;
  if (!item) return found;
  walkRows([&](const BrowserItem* at, const std::vector<int>& rows) {
    if (at != item) return false;
    found = rows;
    return true;
  });
  return found;
}
