// One file of a build phase: a reference to the file and its settings.
#pragma once

#include "model/NodeReferences.h"

class PBXBuildFile : public ProjectNode {
 public:
  ~PBXBuildFile() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXBuildFile"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  std::int32_t count() const override { return 1; }
  // The file reference, whatever the index.
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t) const override { return fileRef_; }

 private:
  std::shared_ptr<ProjectNode> fileRef_;
  plist::PlistRef settings_;
};
