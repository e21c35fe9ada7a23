// A target without a product of its own, which builds its dependencies and runs its phases.
#pragma once

#include "model/TargetAdditions.h"

class PBXAggregateTarget : public ProjectNode {
 public:
  ~PBXAggregateTarget() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXAggregateTarget"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The build configuration list when there is one, the build phases, the dependencies, then
  // the package products.
  std::int32_t count() const override;
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

  const plist::PlistRef& name() const { return name_; }
  const plist::PlistRef& productName() const { return productName_; }
  const plist::PlistRef& buildSettings() const { return buildSettings_; }

 private:
  TargetAdditions additions_;
  NodeList buildPhases_;
  NodeList dependencies_;
  plist::PlistRef name_;
  plist::PlistRef productName_;
  plist::PlistRef buildSettings_;
};
