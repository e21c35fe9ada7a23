#include "model/XCBuildConfiguration.h"

#include "model/PropertyRow.h"
#include "platform/Format.h"

XCBuildConfiguration::~XCBuildConfiguration() { releaseNodes(children_); }

void XCBuildConfiguration::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  if (auto base = inflatePresentNode(objData, "baseConfigurationReference", archive)) {
    children_.push_back(std::move(base));
  }
  // The anchor is a synchronized folder whose exception sets name targets, which may be
  // under way right now: it is shown by its path, not inflated from here.
  appendPropertyRow(objData, "baseConfigurationReferenceRelativePath", children_);
  name_ = plist::valueForKey(objData, "name");
  buildSettings_ = plist::valueForKey(objData, "buildSettings");
  appendSettingRows(buildSettings_, children_);
}

std::optional<std::string> XCBuildConfiguration::description() const {
  return platform::stringWithFormat("%@ { name = %@ }", className(), name_);
}
