#include "model/PBXFileReference.h"

#include "model/RefType.h"
#include "platform/Format.h"

void PBXFileReference::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  objectData_ = objData;
  explicitFileType_ = plist::valueForKey(objData, "explicitFileType");
  path_ = plist::valueForKey(objData, "path");
  sourceTree_ = plist::valueForKey(objData, "sourceTree");
  refType_ = plist::valueForKey(objData, "refType");
  includeInIndex_ = plist::valueForKey(objData, "includeInIndex");
}

std::string PBXFileReference::refType() const { return refTypeName(refType_); }

std::optional<std::string> PBXFileReference::description() const {
  return platform::stringWithFormat(
      "%@ { path = %@, explicitFileType = %@, refType = %@, sourceTree = %@, includeInIndex = %@ }", className(), path_,
      explicitFileType_, refType(), sourceTree_, includeInIndex_);
}
