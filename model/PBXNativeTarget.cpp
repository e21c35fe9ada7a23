/*
 * Loads a target, holds its references and shows them as one flat child list. initWithObjData()
 * fills the lists, count() adds up their sizes, and objectAtIndex() finds the right list by taking
 * off the sizes of those before it. Both must change together when a list is added.
 */
#include "model/PBXNativeTarget.h"

#include "platform/Format.h"

PBXNativeTarget::~PBXNativeTarget() {
  releaseNodes(buildPhases_);
  releaseNodes(buildRules_);
  releaseNodes(dependencies_);
  releaseNode(productReference_);
  additions_.release();
}

void PBXNativeTarget::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  inflateList(objData, "buildPhases", archive, buildPhases_);
  inflateList(objData, "buildRules", archive, buildRules_);
  inflateList(objData, "dependencies", archive, dependencies_);
  productReference_ = inflateNode(objData, "productReference", archive);
  productType_ = plist::valueForKey(objData, "productType");
  productInstallPath_ = plist::valueForKey(objData, "productInstallPath");
  productName_ = plist::valueForKey(objData, "productName");
  buildSettings_ = plist::valueForKey(objData, "buildSettings");
  name_ = plist::valueForKey(objData, "name");
  additions_.inflate(objData, archive);
}

std::optional<std::string> PBXNativeTarget::description() const {
  return platform::stringWithFormat(
      "%@ { name = %@, productType = %@, productInstallPath = %@, productName = %@, buildSettings = %@ }", className(),
      name_, productType_, productInstallPath_, productName_, buildSettings_);
}

std::int32_t PBXNativeTarget::count() const {
  // The 1 is the product reference, counted even when it is null: index 0 may then yield nullptr,
  // but the later indexes never shift.
  return static_cast<std::int32_t>(1 + buildPhases_.size() + buildRules_.size() + dependencies_.size()) +
         additions_.count();
}

std::shared_ptr<ProjectNode> PBXNativeTarget::objectAtIndex(std::int32_t index) const {
  const auto phases = static_cast<std::int32_t>(buildPhases_.size());
  const auto rules = static_cast<std::int32_t>(buildRules_.size());
  const auto dependencies = static_cast<std::int32_t>(dependencies_.size());
  // With 2 phases, 1 rule and 1 dependency, indexes 1 and 2 are the phases, 3 the rule and 4 the
  // dependency; index 5 reaches additions_ as 5 - 1 - 2 - 1 - 1 = 0.
  if (index == 0) return productReference_;
  if (index <= phases) return nodeAt(buildPhases_, index - 1);
  if (index <= phases + rules) return nodeAt(buildRules_, index - 1 - phases);
  if (index <= phases + rules + dependencies) return nodeAt(dependencies_, index - 1 - phases - rules);
  return additions_.objectAtIndex(index - 1 - phases - rules - dependencies);
}
