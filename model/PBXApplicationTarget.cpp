/*
 * Fills a target node from its object data and presents its children as one flat, indexed list.
 * Child objects are inflated through the archive, while names and settings stay plain values for
 * description() and the accessors. count() and objectAtIndex() must agree on the same layout, so a
 * new kind of child has to be added to both.
 */
#include "model/PBXApplicationTarget.h"

#include "platform/Format.h"

PBXApplicationTarget::~PBXApplicationTarget() {
  releaseNodes(buildPhases_);
  releaseNodes(dependencies_);
  releaseNode(productReference_);
  additions_.release();
}

void PBXApplicationTarget::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  inflateList(objData, "buildPhases", archive, buildPhases_);
  inflateList(objData, "dependencies", archive, dependencies_);
  productReference_ = inflateNode(objData, "productReference", archive);
  productSettingsXML_ = plist::valueForKey(objData, "productSettingsXML");
  productInstallPath_ = plist::valueForKey(objData, "productInstallPath");
  productName_ = plist::valueForKey(objData, "productName");
  buildSettings_ = plist::valueForKey(objData, "buildSettings");
  name_ = plist::valueForKey(objData, "name");
  additions_.inflate(objData, archive);
}

std::optional<std::string> PBXApplicationTarget::description() const {
  return platform::stringWithFormat(
      "%@ { name = %@, productInstallPath = %@, productName = %@, buildSettings = %@, productSettingsXML = %@ }",
      className(), name_, productInstallPath_, productName_, buildSettings_, productSettingsXML_);
}

// The leading 1 is the product reference's place, counted whether or not the pointer is set. Three
// phases and two dependencies give 6 before the additions.
std::int32_t PBXApplicationTarget::count() const {
  return static_cast<std::int32_t>(1 + buildPhases_.size() + dependencies_.size()) + additions_.count();
}

std::shared_ptr<ProjectNode> PBXApplicationTarget::objectAtIndex(std::int32_t index) const {
  const auto phases = static_cast<std::int32_t>(buildPhases_.size());
  const auto dependencies = static_cast<std::int32_t>(dependencies_.size());
  if (index == 0) return productReference_;
  if (index <= phases) return nodeAt(buildPhases_, index - 1);
  // With three phases and two dependencies, index 4 becomes dependency 0 and index 6 becomes
  // additions index 0.
  if (index <= phases + dependencies) return nodeAt(dependencies_, index - 1 - phases);
  return additions_.objectAtIndex(index - 1 - phases - dependencies);
}
