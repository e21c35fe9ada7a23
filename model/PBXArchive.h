// One loaded project file, inflated into a graph of nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ProjectNode.h"
#include "platform/PropertyList.h"

class PBXArchive : public BrowserItem {
 public:
  // The most inflations that may be under way at once. A reference that would go deeper gets
  // a placeholder, so a pathological file cannot exhaust the stack.
  static constexpr int kMaxInflationDepth = 1000;

  // Loads the graph from the project dictionary (possibly absent) of the package at projectPath.
  static std::shared_ptr<PBXArchive> initWithDictionary(const platform::PlistRef& dictionary,
                                                        const std::string& projectPath);

  // The node for an object ID (possibly absent), created on its first request.
  std::shared_ptr<ProjectNode> inflateObject(const platform::PlistRef& objectID);

  // The object data that the objects table holds for an ID, without inflating it; absent when
  // the ID is absent or names no object.
  platform::PlistRef objectDataForID(const platform::PlistRef& objectID) const;

  const std::shared_ptr<ProjectNode>& rootObject() const { return rootObject_; }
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
  platform::PlistRef archiveVersion_;
  std::shared_ptr<ProjectNode> rootObject_;
  platform::PlistRef fileDictionary_;
  std::unordered_map<std::string, std::shared_ptr<ProjectNode>> nameToObject_;
  std::string projectPath_;
  // The "objects" table of fileDictionary_, looked up once.
  const platform::PlistValue* objects_ = nullptr;
  // The identity map of the IDs that name an entry of the objects table, keyed by the entry
  // (an open-addressing table twice the table's size); nameToObject_ keeps the IDs that name
  // none. A slot with an entry but no node belongs to an object still being initialized.
  struct EntrySlot {
    const platform::PlistValue* entry = nullptr;
    std::shared_ptr<ProjectNode> node;
  };
  std::vector<EntrySlot> nodesByEntry_;
  EntrySlot& slotFor(const platform::PlistValue* entry);
  // The number of inflations under way.
  int depth_ = 0;
};
