/*
 * Inflates the package as the node's one possible child and keeps the product name for the
 * description.
 */
#include "model/XCSwiftPackageProductDependency.h"

#include "platform/Format.h"

XCSwiftPackageProductDependency::~XCSwiftPackageProductDependency() { releaseNode(package_); }

void XCSwiftPackageProductDependency::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // A null result makes count() 0, and objectAtIndex(0) then returns null too.
  package_ = inflatePresentNode(objData, "package", archive);
  productName_ = plist::valueForKey(objData, "productName");
}

std::optional<std::string> XCSwiftPackageProductDependency::description() const {
  return platform::stringWithFormat("%@ { productName = %@ }", className(), productName_);
}
