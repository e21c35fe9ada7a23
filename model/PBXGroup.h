// A folder of the project's file tree, its variant kind, and the version group of a Core Data
// model bundle (".xcdatamodeld"), which holds the model versions as its children.
#pragma once

#include "model/NodeReferences.h"

class PBXGroup : public ProjectNode {
 public:
  ~PBXGroup() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXGroup"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  std::int32_t count() const override { return static_cast<std::int32_t>(children_.size()); }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override { return nodeAt(children_, index); }

  const NodeList& children() const { return children_; }
  // The values as the file holds them: possibly absent, possibly of another kind.
  const plist::PlistRef& path() const { return path_; }
  const plist::PlistRef& sourceTree() const { return sourceTree_; }
  const plist::PlistRef& name() const { return name_; }
  // The name of the stored reference type.
  std::string refType() const;
  // The stored reference type itself, absent when the file has none.
  const plist::PlistRef& storedRefType() const { return refType_; }

 private:
  NodeList children_;
  plist::PlistRef path_;
  plist::PlistRef sourceTree_;
  plist::PlistRef refType_;
  plist::PlistRef name_;
};

class PBXVariantGroup : public PBXGroup {
 public:
  std::string className() const override { return "PBXVariantGroup"; }
};

class XCVersionGroup : public PBXGroup {
 public:
  std::string className() const override { return "XCVersionGroup"; }
};
