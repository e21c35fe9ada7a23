/*
 * Keeps the newer target keys as a small child list with indexes from 0, which a target puts after
 * its own children.
 */
#include "model/TargetAdditions.h"

void TargetAdditions::inflate(const plist::PlistRef& objData, PBXArchive& archive) {
  buildConfigurationList = inflatePresentNode(objData, "buildConfigurationList", archive);
  inflateList(objData, "packageProductDependencies", archive, packageProductDependencies);
}

void TargetAdditions::release() {
  releaseNode(buildConfigurationList);
  releaseNodes(packageProductDependencies);
}

std::int32_t TargetAdditions::count() const {
  return (buildConfigurationList ? 1 : 0) + static_cast<std::int32_t>(packageProductDependencies.size());
}

std::shared_ptr<ProjectNode> TargetAdditions::objectAtIndex(std::int32_t index) const {
  // With a configuration list, index 2 means package product 1; without one it stays 2, in step
  // with count().
  if (buildConfigurationList) {
    if (index == 0) return buildConfigurationList;
    --index;
  }
  return nodeAt(packageProductDependencies, index);
}
