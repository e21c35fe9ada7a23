// What the window looks up about the root it shows (a project's archive, or a workspace and its
// projects' archives), built on the GUI thread from the archives and their dictionaries (all
// immutable once a run has posted them): each node's object ID, each file tree entry's full
// path and how it was resolved, and the browser rows that match a search. The file tree is
// indexed on a thread of its own, its places resolved when asked for.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ZQBindleAppDelegate.h"

class PBXGroup;

class ProjectIndex {
 public:
  ProjectIndex(const ZQBindleAppDelegate& delegate, std::shared_ptr<BrowserItem> root);

  // The project's archive; a workspace's first project's. Null when the root shows none.
  std::shared_ptr<PBXArchive> archive() const { return archives_.empty() ? nullptr : archives_.front(); }

  // The object ID under which the project file stores the node's data; empty for the archive,
  // the workspace and a placeholder of a missing object.
  QString objectID(const BrowserItem* item) const;
  // The object data of an ID, from the first project whose objects table has it; nullptr when
  // none has.
  plist::PlistRef objectData(const QString& id) const;
  bool isObjectID(std::string_view text) const;

  // Where the listing puts a group, file reference, version group or synchronized folder of
  // the main group's tree: its full path, and how it was resolved ("refType 4 (Relative to
  // Enclosing Group)", "sourceTree <group>", ...).
  struct Place {
    std::string path;
    QString resolvedBy;
    bool outside = false;  // in a named source tree ("$(SDKROOT)/..."), never collected
  };
  std::optional<Place> placeOf(const BrowserItem* item) const;
  // Calls visit(item, place) for every item that has a place, in no particular order. The
  // places are resolved as the walk goes, none kept.
  void forEachPlace(const std::function<void(const BrowserItem*, const Place&)>& visit) const;

  // The browser rows (child positions from the invisible root) of the items whose text or
  // object ID contains `text` (case-insensitive), in the browser's order; a node that sits in
  // several places is found at its first.
  std::vector<std::vector<int>> find(const QString& text) const;
  // The first browser row of the item with this object ID; empty when it is not shown.
  std::vector<int> rowsOfObject(const QString& id) const;
  // The first browser row of the item; empty when it is not shown.
  std::vector<int> rowsOfItem(const BrowserItem* item) const;

 private:
  void indexIDs() const;
  // Where each entry of a main group's tree was first found: the group it was found in (none
  // for a main group). Its place follows from theirs, so it is
  // resolved when asked for; a hundred thousand paths, kept, would cost the window as much
  // as the rest of its index.
  struct Found {
    const BrowserItem* item;
    const PBXGroup* group;
  };
  struct Top {
    const PBXGroup* mainGroup;
    const PBXArchive* archive;
  };
  struct Tree {
    std::vector<Found> found;  // by item's address
    std::vector<Top> tops;
  };
  static Tree indexTree(const std::vector<std::shared_ptr<PBXArchive>>& archives);
  // The tree, waited for when it is not indexed yet.
  const Tree& tree() const { return tree_.get(); }
  // The main group's place, and the place of an entry of the tree in the one it was found in.
  static Place topPlace(const PBXArchive& archive);
  static Place resolve(const PBXArchive& archive, const ProjectNode& item, const Place& enclosing);
  // Walks the main group's tree as the listing does, each entry once (at the first place it
  // is found): visit(entry, value of its group or nullptr for the main group, its value), the
  // values made by makeTop(archive, main group) and make(archive, entry, value of its group).
  template <typename Value, typename MakeTop, typename Make, typename Visit>
  static void walkTree(const PBXArchive& archive, MakeTop makeTop, Make make, Visit visit);
  // Walks the browser's rows depth first, each item once; stops when visit returns true.
  template <typename Visit>
  void walkRows(Visit visit) const;

  const ZQBindleAppDelegate& delegate_;
  std::shared_ptr<BrowserItem> root_;
  // The archives below the root, in browser order: the root itself, or a workspace's projects.
  std::vector<std::shared_ptr<PBXArchive>> archives_;
  // Each archive's objects table (kept alive by the archive's dictionary), where it has one.
  std::vector<const plist::PlistValue*> objects_;
  mutable bool idsIndexed_ = false;
  // Every object of the tables, as its table and its entry there, in the order of the objects'
  // addresses: found by halves, 8 bytes an object.
  struct ObjectAt {
    std::uint32_t table;
    std::uint32_t entry;
  };
  const plist::PlistValue* objectAt(ObjectAt at) const { return &objects_[at.table]->valueAt(at.entry); }
  mutable std::vector<ObjectAt> ids_;
  // Indexed on a thread of its own from the moment the archive arrives (its nodes never change
  // once inflated): a large project's tree takes milliseconds, which the window's thread need
  // not spend when the run's result comes to be marked.
  std::shared_future<Tree> tree_;
};
