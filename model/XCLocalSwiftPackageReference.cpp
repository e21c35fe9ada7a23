/*
 * Keeps the package's path as the plist value it was read as; nothing here resolves it or inflates
 * a child.
 */
#include "model/XCLocalSwiftPackageReference.h"

#include "platform/Format.h"

void XCLocalSwiftPackageReference::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  relativePath_ = plist::valueForKey(objData, "relativePath");
}

std::optional<std::string> XCLocalSwiftPackageReference::description() const {
  return platform::stringWithFormat("%@ { relativePath = %@ }", className(), relativePath_);
}
