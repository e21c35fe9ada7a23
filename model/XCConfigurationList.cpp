/*
 * Turns a configuration list's plist dictionary into a node: the configurations are inflated
 * through the archive as its children, while the default's name and visibility stay plist values,
 * shown in the description.
 */
#include "model/XCConfigurationList.h"

#include "platform/Format.h"

XCConfigurationList::~XCConfigurationList() { releaseNodes(buildConfigurations_); }

void XCConfigurationList::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  inflateList(objData, "buildConfigurations", archive, buildConfigurations_);
  defaultConfigurationName_ = plist::valueForKey(objData, "defaultConfigurationName");
  // Held as a plist value, not a bool, so it fills a %@ just as the name does.
  defaultConfigurationIsVisible_ = plist::valueForKey(objData, "defaultConfigurationIsVisible");
}

std::optional<std::string> XCConfigurationList::description() const {
  return platform::stringWithFormat("%@ { defaultConfigurationName = %@, defaultConfigurationIsVisible = %@ }",
                                    className(), defaultConfigurationName_, defaultConfigurationIsVisible_);
}
