// A folder whose whole content belongs to the project (Xcode 16). Its exception sets only
// change which targets build which files, so they are not inflated.
#pragma once

#include "model/ProjectNode.h"

class PBXFileSystemSynchronizedRootGroup : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXFileSystemSynchronizedRootGroup"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

  // The values as the file holds them: possibly absent, possibly of another kind.
  const plist::PlistRef& path() const { return path_; }
  const plist::PlistRef& name() const { return name_; }
  const plist::PlistRef& sourceTree() const { return sourceTree_; }

 private:
  plist::PlistRef path_;
  plist::PlistRef name_;
  plist::PlistRef sourceTree_;
};
