// A build phase that compiles its AppleScript files, in a script context of its own or shared.
#pragma once

#include "model/PBXBuildPhase.h"

class PBXAppleScriptBuildPhase : public PBXBuildPhase {
 public:
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXAppleScriptBuildPhase"; }
  std::optional<std::string> description() const override;

 private:
  plist::PlistRef contextName_;
  plist::PlistRef isSharedContext_;
};
