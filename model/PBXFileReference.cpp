#include "model/PBXFileReference.h"

#include "model/RefType.h"
#include "platform/Format.h"

void PBXFileReference::initWithObjData(const platform::PlistRef& objData, PBXArchive&) {
  objectData_ = objData;
  explicitFileType_ = platform::valueForKey(objData, "explicitFileType");
  path_ = platform::valueForKey(objData, "path");
  sourceTree_ = platform::valueForKey(objData, "sourceTree");
  refType_ = platform::valueForKey(objData, "refType");
  includeInIndex_ = platform::valueForKey(objData, "includeInIndex");
}

std::string PBXFileReference::refType() const { return refTypeName(refType_); }

std::optional<std::string> PBXFileReference::description() const {
  return platform::stringWithFormat(
      "%@ { path = %@, explicitFileType = %@, refType = %@, sourceTree = %@, includeInIndex = %@ }",
      className(), path_, explicitFileType_, refType(), sourceTree_, includeInIndex_);
}
