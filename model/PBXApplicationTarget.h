// A target of the old project format, and its kinds that add nothing to it.
#pragma once

#include "model/TargetAdditions.h"

class PBXApplicationTarget : public ProjectNode {
 public:
  ~PBXApplicationTarget() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXApplicationTarget"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // 1 + build phases + dependencies, + 1 with a build configuration list, + package product
  // dependencies.
  std::int32_t count() const override;
  // 0: the product reference, then the build phases and the dependencies; then what newer
  // files add: the build configuration list and the package products.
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
  TargetAdditions additions_;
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

class PBXToolTarget : public PBXApplicationTarget {
 public:
  std::string className() const override { return "PBXToolTarget"; }
};

class PBXLibraryTarget : public PBXApplicationTarget {
 public:
  std::string className() const override { return "PBXLibraryTarget"; }
};

class PBXBundleTarget : public PBXApplicationTarget {
 public:
  std::string className() const override { return "PBXBundleTarget"; }
};
