/*
 * Extends the common build phase with a name and a destination.
 */
#include "model/PBXCopyFilesBuildPhase.h"

#include "platform/Format.h"

void PBXCopyFilesBuildPhase::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // The base call fills the file list; without it the phase would show no children. This
  // description() leaves out the base's values.
  PBXBuildPhase::initWithObjData(objData, archive);
  name_ = plist::valueForKey(objData, "name");
  dstSubfolderSpec_ = plist::valueForKey(objData, "dstSubfolderSpec");
  dstPath_ = plist::valueForKey(objData, "dstPath");
}

std::optional<std::string> PBXCopyFilesBuildPhase::description() const {
  return platform::stringWithFormat("%@ { name = %@, dstSubfolderSpec = %@, dstPath = %@ }", className(), name_,
                                    dstSubfolderSpec_, dstPath_);
}
