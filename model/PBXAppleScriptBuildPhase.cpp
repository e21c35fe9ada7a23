/*
 * Extends a build phase with two values, which are kept as property list values and printed by
 * description.
 */
#include "model/PBXAppleScriptBuildPhase.h"

#include "platform/Format.h"

void PBXAppleScriptBuildPhase::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // The base class reads its part of the same objData first.
  PBXBuildPhase::initWithObjData(objData, archive);
  contextName_ = plist::valueForKey(objData, "contextName");
  isSharedContext_ = plist::valueForKey(objData, "isSharedContext");
}

std::optional<std::string> PBXAppleScriptBuildPhase::description() const {
  return platform::stringWithFormat("%@ { contextName = %@, isSharedContext = %@ }", className(), contextName_,
                                    isSharedContext_);
}
