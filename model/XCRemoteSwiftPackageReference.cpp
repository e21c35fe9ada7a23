/*
 * Keeps the repository address and the version requirement as plist values for the description;
 * the requirement is not interpreted, and the archive goes unused because neither is inflated.
 */
#include "model/XCRemoteSwiftPackageReference.h"

#include "platform/Format.h"

void XCRemoteSwiftPackageReference::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  repositoryURL_ = plist::valueForKey(objData, "repositoryURL");
  requirement_ = plist::valueForKey(objData, "requirement");
}

std::optional<std::string> XCRemoteSwiftPackageReference::description() const {
  return platform::stringWithFormat("%@ { repositoryURL = %@, requirement = %@ }", className(), repositoryURL_,
                                    requirement_);
}
