/*
 * Reads an aggregate target from its object data and presents the nodes it refers to as one
 * indexed run of children. initWithObjData fills the lists that count and objectAtIndex read, and
 * the destructor passes them to the teardown work list.
 */
#include "model/PBXAggregateTarget.h"

#include "platform/Format.h"

PBXAggregateTarget::~PBXAggregateTarget() {
  releaseNodes(buildPhases_);
  releaseNodes(dependencies_);
  additions_.release();
}

// inflateList appends, so a second call on the same target would list its phases and dependencies
// twice.
void PBXAggregateTarget::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  inflateList(objData, "buildPhases", archive, buildPhases_);
  inflateList(objData, "dependencies", archive, dependencies_);
  additions_.inflate(objData, archive);
  name_ = plist::valueForKey(objData, "name");
  productName_ = plist::valueForKey(objData, "productName");
  buildSettings_ = plist::valueForKey(objData, "buildSettings");
}

std::optional<std::string> PBXAggregateTarget::description() const {
  return platform::stringWithFormat("%@ { name = %@, productName = %@, buildSettings = %@ }", className(), name_,
                                    productName_, buildSettings_);
}

std::int32_t PBXAggregateTarget::count() const {
  return static_cast<std::int32_t>(buildPhases_.size() + dependencies_.size()) + additions_.count();
}

// With a configuration list, two phases and one dependency, index 0 is the list, 1 and 2 the
// phases, 3 the dependency and 4 the first package product. Without the list everything moves down
// by one.
std::shared_ptr<ProjectNode> PBXAggregateTarget::objectAtIndex(std::int32_t index) const {
  const std::int32_t list = additions_.buildConfigurationList ? 1 : 0;
  const auto phases = static_cast<std::int32_t>(buildPhases_.size());
  const auto dependencies = static_cast<std::int32_t>(dependencies_.size());
  // A negative index ends here as nullptr, whether or not there is a list.
  if (index < list) return index == 0 ? additions_.buildConfigurationList : nullptr;
  if (index < list + phases) return nodeAt(buildPhases_, index - list);
  if (index < list + phases + dependencies) return nodeAt(dependencies_, index - list - phases);
  return nodeAt(additions_.packageProductDependencies, index - list - phases - dependencies);
}
