/*
 * Loads a folder of the file tree and prints it for all three group classes, which differ just in
 * className().
 */
#include "model/PBXGroup.h"

#include "model/RefType.h"
#include "platform/Format.h"

PBXGroup::~PBXGroup() { releaseNodes(children_); }

void PBXGroup::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  inflateList(objData, "children", archive, children_);
  path_ = plist::valueForKey(objData, "path");
  sourceTree_ = plist::valueForKey(objData, "sourceTree");
  refType_ = plist::valueForKey(objData, "refType");
  name_ = plist::valueForKey(objData, "name");
}

// An absent refType_ reads as 0 here and gives "Absolute Path", so use storedRefType() to tell
// absent from a stored 0.
std::string PBXGroup::refType() const { return refTypeName(refType_); }

std::optional<std::string> PBXGroup::description() const {
  return platform::stringWithFormat("%@ { name = %@, path = %@, refType = %@, sourceTree = %@ }", className(), name_,
                                    path_, refType(), sourceTree_);
}
