/*
 * Copies a build rule's five values out of its object data and formats them for display. The
 * archive parameter is unnamed because no value is followed as a reference to another object.
 */
#include "model/PBXBuildRule.h"

#include "platform/Format.h"

void PBXBuildRule::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  name_ = plist::valueForKey(objData, "name");
  compilerSpec_ = plist::valueForKey(objData, "compilerSpec");
  fileType_ = plist::valueForKey(objData, "fileType");
  filePatterns_ = plist::valueForKey(objData, "filePatterns");
  script_ = plist::valueForKey(objData, "script");
}

std::optional<std::string> PBXBuildRule::description() const {
  return platform::stringWithFormat(
      "%@ { name = %@, compilerSpec = %@, fileType = %@, filePatterns = %@, script = %@ }", className(), name_,
      compilerSpec_, fileType_, filePatterns_, script_);
}
