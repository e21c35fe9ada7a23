// A build phase that copies its files into a folder of the product or of the build.
#pragma once

#include "model/PBXBuildPhase.h"

class PBXCopyFilesBuildPhase : public PBXBuildPhase {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXCopyFilesBuildPhase"; }
  std::optional<std::string> description() const override;

 private:
  plist::PlistRef name_;
  plist::PlistRef dstSubfolderSpec_;
  plist::PlistRef dstPath_;
};
