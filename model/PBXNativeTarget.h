// A target of the current project format.
#pragma once

#include "model/NodeReferences.h"

class PBXNativeTarget : public ProjectNode {
 public:
  ~PBXNativeTarget() override;
  void initWithObjData(const platform::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXNativeTarget"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // 1 + build phases + build rules + dependencies.
  std::int32_t count() const override;
  // 0: the product reference, then the build phases, the build rules and the dependencies.
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

  const std::shared_ptr<ProjectNode>& productReference() const { return productReference_; }
  const platform::PlistRef& productType() const { return productType_; }
  const platform::PlistRef& productName() const { return productName_; }
  const platform::PlistRef& productInstallPath() const { return productInstallPath_; }
  const platform::PlistRef& name() const { return name_; }
  const platform::PlistRef& buildSettings() const { return buildSettings_; }

 private:
  NodeList buildPhases_;
  NodeList buildRules_;
  NodeList dependencies_;
  std::shared_ptr<ProjectNode> productReference_;
  platform::PlistRef productType_;
  platform::PlistRef productName_;
  platform::PlistRef productInstallPath_;
  platform::PlistRef name_;
  platform::PlistRef buildSettings_;
};
