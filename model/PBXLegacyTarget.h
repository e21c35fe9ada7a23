// A target that runs an outside build tool (make) with arguments, in a working folder.
#pragma once

#include "model/PBXAggregateTarget.h"

class PBXLegacyTarget : public PBXAggregateTarget {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXLegacyTarget"; }
  std::optional<std::string> description() const override;

 private:
  plist::PlistRef buildToolPath_;
  plist::PlistRef buildArgumentsString_;
  plist::PlistRef buildWorkingDirectory_;
};
