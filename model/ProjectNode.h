// The base of every class inflated from a project file's objects table, and of what the
// project browser can show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "plist/PropertyList.h"

class PBXArchive;
class ProjectNode;

// An item of the project browser: the archive or a node. Mirrors the root object's
// description and the count / objectAtIndex pair that nodes may offer.
class BrowserItem {
 public:
  virtual ~BrowserItem() = default;

  // The name of the class this item was created as.
  virtual std::string className() const = 0;
  // The browser's text for the item.
  virtual std::optional<std::string> description() const = 0;
  // Whether the class offers count and objectAtIndex.
  virtual bool offersCount() const { return false; }
  virtual std::int32_t count() const { return 0; }
  // The child at index; nullptr outside 0 to count() - 1.
  virtual std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const;
};

class ProjectNode : public BrowserItem {
 public:
  // Holds objData as objectData() and reads it through initWithObjData: how the archive
  // makes every node.
  void inflateFrom(plist::PlistRef objData, PBXArchive& archive) {
    objectData_ = std::move(objData);
    initWithObjData(objectData_, archive);
  }
  // Reads the object data (objectData() already holds it) and inflates the references
  // through the archive.
  virtual void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) = 0;

  // The default description, for a class without one of its own: the class, the object ID
  // and the stored "isa", as "PBXDummyObject { objectID = 0123456789ABCDEF01234567, isa =
  // PBXToolTarget }". It never depends on where the node lives, so two runs print the same.
  std::optional<std::string> description() const override;

  const plist::PlistRef& objectData() const { return objectData_; }
  // The ID the node was inflated from, absent until a referring node names it (the root,
  // which only the archive names, has none).
  const plist::PlistRef& objectID() const { return objectID_; }
  // Records the ID that the node was reached by; the first one stays.
  void nameObjectID(plist::PlistRef objectID) {
    if (!objectID_) objectID_ = std::move(objectID);
  }

 protected:
  plist::PlistRef objectData_;

 private:
  plist::PlistRef objectID_;
};
