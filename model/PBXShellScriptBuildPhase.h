// A build phase that runs a script: its files, then the script as a row of its own.
#pragma once

#include "model/PBXBuildPhase.h"

class PBXShellScriptBuildPhase : public PBXBuildPhase {
 public:
  ~PBXShellScriptBuildPhase() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXShellScriptBuildPhase"; }
  std::optional<std::string> description() const override;
  // The files, then a row for "shellScript" when there is one.
  std::int32_t count() const override;
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

 private:
  std::shared_ptr<ProjectNode> script_;
  plist::PlistRef name_;
  plist::PlistRef shellPath_;
  plist::PlistRef inputPaths_;
  plist::PlistRef outputPaths_;
};
