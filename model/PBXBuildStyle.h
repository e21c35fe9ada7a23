// A named set of build settings of the old project format.
#pragma once

#include "model/ProjectNode.h"

class PBXBuildStyle : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXBuildStyle"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

 private:
  plist::PlistRef name_;
  plist::PlistRef buildSettings_;
};
