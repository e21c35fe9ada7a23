// A folder whose whole content belongs to the project (Xcode 16), with its exception sets,
// which change which targets build which of its files.
#pragma once

#include "model/NodeReferences.h"

class PBXFileSystemSynchronizedRootGroup : public ProjectNode {
 public:
  ~PBXFileSystemSynchronizedRootGroup() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXFileSystemSynchronizedRootGroup"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The exception sets under "exceptions", in the file's order.
  std::int32_t count() const override { return static_cast<std::int32_t>(exceptions_.size()); }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override { return nodeAt(exceptions_, index); }

  // The values as the file holds them: possibly absent, possibly of another kind.
  const plist::PlistRef& path() const { return path_; }
  const plist::PlistRef& name() const { return name_; }
  const plist::PlistRef& sourceTree() const { return sourceTree_; }

 private:
  NodeList exceptions_;
  plist::PlistRef path_;
  plist::PlistRef name_;
  plist::PlistRef sourceTree_;
};
