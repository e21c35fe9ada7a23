// How a target builds the files of one type or name pattern: a compiler, or a script.
#pragma once

#include "model/ProjectNode.h"

class PBXBuildRule : public ProjectNode {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXBuildRule"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }

 private:
  plist::PlistRef name_;
  plist::PlistRef compilerSpec_;
  plist::PlistRef fileType_;
  plist::PlistRef filePatterns_;
  plist::PlistRef script_;
};
