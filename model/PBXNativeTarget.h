// A target of the current project format.
#pragma once

#include "model/TargetAdditions.h"

class PBXNativeTarget : public ProjectNode {
 public:
  ~PBXNativeTarget() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXNativeTarget"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // 1 + build phases + build rules + dependencies, + 1 with a build configuration list,
  // + package product dependencies.
  std::int32_t count() const override;
  // 0: the product reference, then the build phases, the build rules and the dependencies;
  // then what newer files add: the build configuration list and the package products.
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

  const std::shared_ptr<ProjectNode>& productReference() const { return productReference_; }
  const plist::PlistRef& productType() const { return productType_; }
  const plist::PlistRef& productName() const { return productName_; }
  const plist::PlistRef& productInstallPath() const { return productInstallPath_; }
  const plist::PlistRef& name() const { return name_; }
  const plist::PlistRef& buildSettings() const { return buildSettings_; }

 private:
  NodeList buildPhases_;
  NodeList buildRules_;
  NodeList dependencies_;
  std::shared_ptr<ProjectNode> productReference_;
  TargetAdditions additions_;
  plist::PlistRef productType_;
  plist::PlistRef productName_;
  plist::PlistRef productInstallPath_;
  plist::PlistRef name_;
  plist::PlistRef buildSettings_;
};
