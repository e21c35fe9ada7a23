// A Swift package in a folder on disk, relative to the project folder.
#pragma once

#include "model/ProjectNode.h"

class XCLocalSwiftPackageReference : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "XCLocalSwiftPackageReference"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

  const plist::PlistRef& relativePath() const { return relativePath_; }

 private:
  plist::PlistRef relativePath_;
};
