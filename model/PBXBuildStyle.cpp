/*
 * Keeps a build style's name and settings as plain values; nothing is inflated, so the archive
 * goes unused.
 */
#include "model/PBXBuildStyle.h"

#include "platform/Format.h"

void PBXBuildStyle::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  buildSettings_ = plist::valueForKey(objData, "buildSettings");
  name_ = plist::valueForKey(objData, "name");
}

std::optional<std::string> PBXBuildStyle::description() const {
  return platform::stringWithFormat("%@ { name = %@, buildSettings = %@ }", className(), name_, buildSettings_);
}
