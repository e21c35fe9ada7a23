// The placeholder for every object the registry has no class for.
#pragma once

#include "model/ProjectNode.h"

class PBXDummyObject : public ProjectNode {
 public:
  // Holds objData (possibly absent) and logs a banner with its "isa" and its whole data.
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXDummyObject"; }
};
