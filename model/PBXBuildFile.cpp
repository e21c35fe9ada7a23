#include "model/PBXBuildFile.h"

#include "platform/Format.h"

PBXBuildFile::~PBXBuildFile() {
  releaseNode(fileRef_);
  releaseNode(productRef_);
}

void PBXBuildFile::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  fileRef_ = inflateNode(objData, "fileRef", archive);
  settings_ = plist::valueForKey(objData, "settings");
  productRef_ = inflatePresentNode(objData, "productRef", archive);
}

std::optional<std::string> PBXBuildFile::description() const {
  return platform::stringWithFormat("%@ { settings = %@ }", className(), settings_);
}
