#include "model/PBXBuildFile.h"

#include "platform/Format.h"

PBXBuildFile::~PBXBuildFile() { releaseNode(fileRef_); }

void PBXBuildFile::initWithObjData(const platform::PlistRef& objData, PBXArchive& archive) {
  objectData_ = objData;
  fileRef_ = inflateNode(objData, "fileRef", archive);
  settings_ = platform::valueForKey(objData, "settings");
}

std::optional<std::string> PBXBuildFile::description() const {
  return platform::stringWithFormat("%@ { settings = %@ }", className(), settings_);
}
