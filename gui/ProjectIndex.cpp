/*
 * Answers what the window asks about one opened root: the object ID of a node, the path an entry
 * of the file tree stands for, and the browser row an item sits on. The constructor gathers the
 * archives and their objects tables and starts indexTree on another thread; placeOf and
 * forEachPlace wait for its result, while the ID table is built by the first objectID call.
 * walkTree follows the groups of a project and walkRows the rows the delegate reports, so an item
 * can have a row but no place. Paths are resolved from the main group downwards on request.
 */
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
  // A root that is neither an archive nor a workspace leaves archives_ empty; ID and place lookups
  // then find nothing.
  if (auto archive = std::dynamic_pointer_cast<PBXArchive>(root_)) {
    archives_.push_back(std::move(archive));
  } else if (const auto* workspace = dynamic_cast<const app::WorkspaceItem*>(root_.get())) {
    for (const std::shared_ptr<PBXArchive>& project : workspace->projects()) {
      if (project) archives_.push_back(project);
    }
  }
  // An archive without an objects dictionary is skipped here, so objects_ can be shorter than
  // archives_, and an index into one must not be used for the other.
  for (const std::shared_ptr<PBXArchive>& archive : archives_) {
    const plist::PlistRef& dict = archive->fileDictionary();
    const plist::PlistValue* objects = dict ? dict->find("objects") : nullptr;
    if (objects && objects->isDictionary()) objects_.push_back(objects);
  }
  // The task holds its own copies of the archive pointers and does not use this. The last future
  // of a std::async task waits when it is destroyed, so dropping the index early blocks until the
  // walk has ended.
  tree_ = std::async(std::launch::async, [archives = archives_] { return indexTree(archives); }).share();
}

// Builds ids_ once, on first need. Neither the flag nor the table is locked, so the const calls
// that lead here have to come from one thread.
void ProjectIndex::indexIDs() const {
  if (idsIndexed_) return;
  idsIndexed_ = true;
  for (std::size_t table = 0; table < objects_.size(); ++table) {
    for (std::size_t entry = 0; entry < objects_[table]->size(); ++entry) {
      ids_.push_back({static_cast<std::uint32_t>(table), static_cast<std::uint32_t>(entry)});
    }
  }
  // std::less gives a total order even for pointers into different tables, which a plain < does
  // not promise. The search in objectID has to use the same order.
  std::sort(ids_.begin(), ids_.end(),
            [this](ObjectAt a, ObjectAt b) { return std::less<>()(objectAt(a), objectAt(b)); });
}

// Goes from a node to its ID by the address of its data: the node is known only if its data is the
// very value in the objects table, not an equal copy.
QString ProjectIndex::objectID(const BrowserItem* item) const {
  const auto* node = dynamic_cast<const ProjectNode*>(item);
  if (!node || !node->objectData()) return {};
  indexIDs();
  const plist::PlistValue* data = node->objectData().get();
  const auto found = std::lower_bound(ids_.begin(), ids_.end(), data, [this](ObjectAt at, const plist::PlistValue* v) {
    return std::less<>()(objectAt(at), v);
  });
  // lower_bound gives the first address not below the wanted one, which may belong to another
  // object, so equality is checked too.
  if (found == ids_.end() || objectAt(*found) != data) return {};
  const std::string_view id = objects_[found->table]->keyAt(found->entry);
  return QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
}

// Goes through the archives rather than objects_, because plist::share needs the owning dictionary
// along with the entry.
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

// Words for how a path was resolved, with a stored refType named ahead of a sourceTree. The
// two-argument arg() fills both places in one pass, so a "%1" inside a name read from the project
// is left as it is.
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

// Value is whatever the caller carries from a group down to its entries: the group itself in
// indexTree, a resolved Place in forEachPlace. An archive without a readable project or main group
// gives no visit at all.
template <typename Value, typename MakeTop, typename Make, typename Visit>
void ProjectIndex::walkTree(const PBXArchive& archive, MakeTop makeTop, Make make, Visit visit) {
  const auto* project = dynamic_cast<const PBXProject*>(archive.rootObject().get());
  const auto* mainGroup = project ? dynamic_cast<const PBXGroup*>(project->mainGroup().get()) : nullptr;
  if (!mainGroup) return;
  // A group's entries in order, then its groups from a stack (the last one first); an entry
  // reached again keeps the place it was first reached at.
  std::unordered_set<const ProjectNode*> seen{mainGroup};
  // The main group is visited with a null group value, which is how visitors recognise it.
  Value top = makeTop(archive, *mainGroup);
  visit(mainGroup, nullptr, top);
  struct Open {
    const PBXGroup* group;
    Value value;
  };
  std::vector<Open> stack{{mainGroup, std::move(top)}};
  // With groups A and B in the main group, the order is A, B, the entries of B, then those of A.
  // An entry held by both therefore gets its place in B. Changing the stack to a queue would
  // change such places.
  while (!stack.empty()) {
    Open open = std::move(stack.back());
    stack.pop_back();
    for (std::int32_t i = 0; i < open.group->count(); ++i) {
      const std::shared_ptr<ProjectNode> child = open.group->objectAtIndex(i);
      if (!child || seen.contains(child.get())) continue;
      // A version group is tested first and never entered, even if it also passes as a PBXGroup:
      // it gets a place, its children do not.
      const bool version = dynamic_cast<const XCVersionGroup*>(child.get()) != nullptr;
      const auto* group = version ? nullptr : dynamic_cast<const PBXGroup*>(child.get());
      if (!version && !group && !dynamic_cast<const PBXFileReference*>(child.get()) &&
          !dynamic_cast<const PBXFileSystemSynchronizedRootGroup*>(child.get())) {
        continue;
      }
      seen.insert(child.get());
      Value value = make(archive, *child, open.value);
      // The group's value is passed by address and lives only until this group is done, so a
      // visitor must copy what it keeps. The entry's own value is moved to the stack only after
      // the visit.
      visit(child.get(), &open.value, value);
      if (group) stack.push_back({group, std::move(value)});
    }
  }
}

// Runs on the worker thread. It records an item and the group it was found in, from which placeOf
// can climb back to the main group.
ProjectIndex::Tree ProjectIndex::indexTree(const std::vector<std::shared_ptr<PBXArchive>>& archives) {
  Tree tree;
  for (const std::shared_ptr<PBXArchive>& archive : archives) {
    const PBXGroup* top = nullptr;
    // Each entry's value is the entry itself.
    walkTree<const PBXGroup*>(
        *archive, [](const PBXArchive&, const PBXGroup& mainGroup) { return &mainGroup; },
        [](const PBXArchive&, const ProjectNode& item, const PBXGroup*) {
          // Null for a file or synchronized folder, which is harmless: only groups are entered, so
          // only their values are handed on as a parent.
          return dynamic_cast<const PBXGroup*>(&item);
        },
        [&](const ProjectNode* item, const PBXGroup* const* group, const PBXGroup*) {
          if (!group) top = static_cast<const PBXGroup*>(item);
          tree.found.push_back({item, group ? *group : nullptr});
        });
    // A main group shared with a project before is placed in that one.
    if (top && std::none_of(tree.tops.begin(), tree.tops.end(), [top](const Top& t) { return t.mainGroup == top; })) {
      tree.tops.push_back({top, archive.get()});
    }
  }
  // The first place of each item, found by its address.
  std::stable_sort(tree.found.begin(), tree.found.end(),
                   [](const Found& a, const Found& b) { return std::less<>()(a.item, b.item); });
  // Within one project the walk has already dropped repeats, so these come from items shared
  // between projects. The stable sort kept walk order among equals, and unique keeps the first, so
  // the earlier project wins.
  tree.found.erase(std::unique(tree.found.begin(), tree.found.end(),
                               [](const Found& a, const Found& b) { return a.item == b.item; }),
                   tree.found.end());
  tree.found.shrink_to_fit();
  return tree;
}

ProjectIndex::Place ProjectIndex::topPlace(const PBXArchive& archive) {
  return {archive.projectFolderPath(), QStringLiteral("the project folder"), false};
}

// The same resolution as the listing's: each entry against its enclosing group's place, the
// project folder or the build folder.
ProjectIndex::Place ProjectIndex::resolve(const PBXArchive& archive, const ProjectNode& item, const Place& enclosing) {
  // These hold the values while partial, a view of the path's text, is in use below. A
  // synchronized folder sets no storedRefType, so its sourceTree decides.
  plist::PlistRef pathValue, storedRefType, sourceTree;
  if (const auto* group = dynamic_cast<const PBXGroup*>(&item)) {
    pathValue = group->path();
    storedRefType = group->storedRefType();
    sourceTree = group->sourceTree();
  } else if (const auto* file = dynamic_cast<const PBXFileReference*>(&item)) {
    pathValue = file->path();
    storedRefType = file->storedRefType();
    sourceTree = file->sourceTree();
  } else if (const auto* synced = dynamic_cast<const PBXFileSystemSynchronizedRootGroup*>(&item)) {
    pathValue = synced->path();
    sourceTree = synced->sourceTree();
  }
  const ReferenceResolution resolution = referenceResolution(storedRefType, sourceTree);
  const std::string_view partial = plist::stringValue(pathValue).value_or(std::string_view());
  Place place;
  place.resolvedBy = describeResolution(storedRefType, sourceTree, resolution);
  // A path "usr/lib" in the source tree SDKROOT becomes "$(SDKROOT)/usr/lib"; the variable is not
  // expanded.
  if (resolution.namedSourceTree) {
    place.path = "$(" + *resolution.namedSourceTree + ")/" + std::string(partial);
    place.outside = true;
  } else if (resolution.refType == "Relative to Enclosing Group") {
    // Being outside is inherited here only. An entry relative to the project or build folder is
    // inside again, even below a group that is outside.
    place.path = ZQPartialPaths::stringByCombiningWithPartialPath(enclosing.path, partial);
    place.outside = enclosing.outside;
  } else if (resolution.refType == "Relative to Project") {
    place.path = ZQPartialPaths::stringByCombiningWithPartialPath(archive.projectFolderPath(), partial);
  } else if (resolution.refType == "Relative to Build Product") {
    place.path = ZQPartialPaths::stringByCombiningWithPartialPath(archive.buildProductPath(), partial);
  } else {
    // Other reference types take the stored path unchanged, without the enclosing group.
    place.path = std::string(partial);
  }
  return place;
}

// Climbs from the item to its main group by repeated searches in the sorted table, then resolves
// downwards, since a place depends on the one above it. Items outside the file tree, such as
// targets, give nullopt.
std::optional<ProjectIndex::Place> ProjectIndex::placeOf(const BrowserItem* item) const {
  const Tree& tree = this->tree();
  const auto foundAt = [&tree](const BrowserItem* wanted) -> const Found* {
    const auto at =
        std::lower_bound(tree.found.begin(), tree.found.end(), wanted,
                         [](const Found& found, const BrowserItem* b) { return std::less<>()(found.item, b); });
    return at != tree.found.end() && at->item == wanted ? &*at : nullptr;
  };
  // Up to the main group, then its place and each one's below it in turn.
  std::vector<const ProjectNode*> path;
  const Found* found = foundAt(item);
  if (!found) return std::nullopt;
  while (found->group) {
    path.push_back(static_cast<const ProjectNode*>(found->item));
    found = foundAt(found->group);
    if (!found) return std::nullopt;
  }
  const auto top =
      std::find_if(tree.tops.begin(), tree.tops.end(), [found](const Top& t) { return t.mainGroup == found->item; });
  if (top == tree.tops.end()) return std::nullopt;
  Place place = topPlace(*top->archive);
  // path was filled from the item upwards, so it is read backwards: the outermost group first, the
  // item last.
  for (auto at = path.rbegin(); at != path.rend(); ++at) place = resolve(*top->archive, **at, place);
  return place;
}

// Repeats are dropped per project, so an item shared by two projects' trees can be visited once
// for each.
void ProjectIndex::forEachPlace(const std::function<void(const BrowserItem*, const Place&)>& visit) const {
  for (const Top& top : tree().tops) {
    walkTree<Place>(
        *top.archive, [](const PBXArchive& archive, const PBXGroup&) { return topPlace(archive); }, resolve,
        [&](const ProjectNode* item, const Place*, const Place& place) { visit(item, place); });
  }
}

template <typename Visit>
void ProjectIndex::walkRows(Visit visit) const {
  if (!root_) return;
  std::unordered_set<const BrowserItem*> seen;
  struct Step {
    const BrowserItem* item;
    std::vector<int> rows;
  };
  // The root is row 0 of the invisible root, so the second child of its first child has the rows
  // {0, 0, 1}.
  std::vector<Step> stack{{root_.get(), {0}}};
  // Besides the raw pointers on the stack, seen relies on this: a freed child's address could be
  // reused and a new item taken for one already walked.
  std::vector<std::shared_ptr<BrowserItem>> keep;  // children stay alive while walked
  while (!stack.empty()) {
    Step step = std::move(stack.back());
    stack.pop_back();
    // An item is marked when taken off the stack, not when pushed. It may wait there twice, and
    // the place that comes first in browser order wins; marking on push could favour a later,
    // shallower one.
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

// Matches the browser's text, the object ID and the row label with its kind, so "target" also
// finds targets by kind. Returning false keeps the walk going through the whole tree.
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
  // objectID is empty for items without one, so an empty ID would otherwise match the first such
  // item.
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
