// A target of the old project format, and its framework kind.
#pragma once

#include "model/NodeReferences.h"

class PBXApplicationTarget : public ProjectNode {
 public:
  ~PBXApplicationTarget() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXApplicationTarget"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // 1 + build phases + dependencies.
  std::int32_t count() const override;
  // 0: the product reference, then the build phases and the dependencies.
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

  const std::shared_ptr<ProjectNode>& productReference() const { return productReference_; }
  const plist::PlistRef& productSettingsXML() const { return productSettingsXML_; }
  const plist::PlistRef& productName() const { return productName_; }
  const plist::PlistRef& productInstallPath() const { return productInstallPath_; }
  const plist::PlistRef& name() const { return name_; }
  const plist::PlistRef& buildSettings() const { return buildSettings_; }

 private:
  NodeList buildPhases_;
  NodeList dependencies_;
  std::shared_ptr<ProjectNode> productReference_;
  plist::PlistRef productSettingsXML_;
  plist::PlistRef productName_;
  plist::PlistRef productInstallPath_;
  plist::PlistRef name_;
  plist::PlistRef buildSettings_;
};

class PBXFrameworkTarget : public PBXApplicationTarget {
 public:
  std::string className() const override { return "PBXFrameworkTarget"; }
};
