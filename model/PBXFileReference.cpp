#include "model/PBXFileReference.h"

#include "model/RefType.h"
#include "platform/Format.h"

void PBXFileReference::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  if (!objData) return;
  explicitFileType_ = objData->find("explicitFileType");
  path_ = objData->find("path");
  sourceTree_ = objData->find("sourceTree");
  refType_ = objData->find("refType");
  includeInIndex_ = objData->find("includeInIndex");
}

std::string PBXFileReference::refType() const { return refTypeName(storedRefType()); }

std::optional<std::string> PBXFileReference::description() const {
  return platform::stringWithFormat(
      "%@ { path = %@, explicitFileType = %@, refType = %@, sourceTree = %@, includeInIndex = %@ }", className(),
      path(), explicitFileType(), refType(), sourceTree(), includeInIndex());
}
