// One loaded project file, inflated into a graph of nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/NodeArena.h"
#include "model/NodeRegistry.h"
#include "model/ObjectIndex.h"
#include "model/ProjectNode.h"
#include "plist/PropertyList.h"

// Why a project dictionary (possibly absent) holds no project, as "not a project: ..."; nullopt
// when it has an objects table and a root object ID that names an object in it. Loading such a
// dictionary still ends with a root node (a placeholder); this says why an open shows nothing.
// Callers name the file: path + ": " + *problem.
std::optional<std::string> projectProblem(const plist::PlistRef& dictionary);

class PBXArchive : public BrowserItem {
 public:
  // The most inflations that may be under way at once. A reference that would go deeper gets
  // a placeholder, so a pathological file cannot exhaust the stack.
  static constexpr int kMaxInflationDepth = 1000;

  // Loads the graph from the project dictionary (possibly absent) of the package at projectPath.
  static std::shared_ptr<PBXArchive> initWithDictionary(const plist::PlistRef& dictionary,
                                                        const std::string& projectPath);

  // The node for an object ID (possibly absent), created on its first request.
  std::shared_ptr<ProjectNode> inflateObject(const plist::PlistRef& objectID);
  // The same for an ID value that lives in the archive's document (possibly nullptr), without
  // taking a reference to it.
  std::shared_ptr<ProjectNode> inflateObject(const plist::PlistValue* objectID);
  // Appends the nodes for the IDs of `list` (an array of the archive's document), in list
  // order; the same as inflateObject on each element, absent results left out.
  void inflateObjects(const plist::PlistValue& list, std::vector<std::shared_ptr<ProjectNode>>& into);

  // The object data that the objects table holds for an ID, without inflating it; absent when
  // the ID is absent or names no object.
  plist::PlistRef objectDataForID(const plist::PlistRef& objectID) const;

  const std::shared_ptr<ProjectNode>& rootObject() const { return rootObject_; }
  // The project dictionary the graph was loaded from (possibly absent).
  const plist::PlistRef& fileDictionary() const { return fileDictionary_; }
  const std::string& projectPath() const { return projectPath_; }
  // The folder that holds the project package.
  std::string projectFolderPath() const;
  // projectFolderPath joined with "build".
  std::string buildProductPath() const;

  std::string className() const override { return "PBXArchive"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  std::int32_t count() const override { return 1; }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

 private:
  // Where the nodes are made; it lives on until the last of them is gone.
  NodeArenaHold arena_;
  plist::PlistRef archiveVersion_;
  std::shared_ptr<ProjectNode> rootObject_;
  plist::PlistRef fileDictionary_;
  // The nodes of the IDs that are not in Xcode's form (24 upper-case hex digits) or that name
  // no object, by ID. A key names one entry of the objects table, so keying by the ID is
  // keying by the entry.
  std::unordered_map<std::string, std::shared_ptr<ProjectNode>> nameToObject_;
  std::string projectPath_;
  // The "objects" table of fileDictionary_, looked up once.
  const plist::PlistValue* objects_ = nullptr;
  // The identity map of the table's IDs in Xcode's form.
  ObjectIndex index_;
  NodeRegistry::Factory chooseClass(const plist::PlistRef& objData);
  // The classes of the last "isa" values, by where their bytes lie in the archive's document,
  // and by their text: the reader keeps only so many strings once, so a common class name
  // also lies at many other places.
  struct ClassSeen {
    std::string_view name;
    NodeRegistry::Factory factory = nullptr;
  };
  static constexpr std::size_t kClassesSeen = 16;
  ClassSeen classesSeen_[kClassesSeen];
  ClassSeen classesByText_[kClassesSeen];
  // Inflation once the ID's object data (possibly nullptr) and the place its node is entered
  // (nullptr for an absent ID) are known.
  std::shared_ptr<ProjectNode> inflateEntry(const plist::PlistValue* objectID, const plist::PlistValue* entry,
                                            std::shared_ptr<ProjectNode>* held);
  // The number of inflations under way.
  int depth_ = 0;
};
