// The base of every class inflated from a project file's objects table, and of what the
// project browser can show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
  // The browser's text for the item. The default description names the class and the
  // item's address, as "<PBXDummyObject: 0x6020000001b0>".
  virtual std::optional<std::string> description() const;
  // Whether the class offers count and objectAtIndex.
  virtual bool offersCount() const { return false; }
  virtual std::int32_t count() const { return 0; }
  // The child at index; nullptr outside 0 to count() - 1.
  virtual std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const;
};

class ProjectNode : public BrowserItem {
 public:
  // Reads the object data and inflates the references through the archive.
  virtual void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) = 0;

  const plist::PlistRef& objectData() const { return objectData_; }

 protected:
  plist::PlistRef objectData_;
};
