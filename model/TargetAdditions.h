// The children that newer files add to a target of any kind: its build configuration list
// and its Swift package products. Kept apart so that each target class appends them after
// the children it has always had, and an older file, which has neither key, shows none.
#pragma once

#include "model/NodeReferences.h"

struct TargetAdditions {
  std::shared_ptr<ProjectNode> buildConfigurationList;
  NodeList packageProductDependencies;

  // Inflates "buildConfigurationList" (only when present), then "packageProductDependencies".
  void inflate(const plist::PlistRef& objData, PBXArchive& archive);
  void release();

  // The list first, when there is one, then the package products.
  std::int32_t count() const;
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const;
};
