#include "model/PBXBuildStyle.h"

#include "platform/Format.h"

void PBXBuildStyle::initWithObjData(const platform::PlistRef& objData, PBXArchive&) {
  objectData_ = objData;
  buildSettings_ = platform::valueForKey(objData, "buildSettings");
  name_ = platform::valueForKey(objData, "name");
}

std::optional<std::string> PBXBuildStyle::description() const {
  return platform::stringWithFormat("%@ { name = %@, buildSettings = %@ }", className(), name_,
                                    buildSettings_);
}
