// A Swift package fetched from a repository, with the versions the project accepts.
#pragma once

#include "model/ProjectNode.h"

class XCRemoteSwiftPackageReference : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "XCRemoteSwiftPackageReference"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

 private:
  plist::PlistRef repositoryURL_;
  plist::PlistRef requirement_;
};
