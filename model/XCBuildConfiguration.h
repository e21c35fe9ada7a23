// One named build configuration (Debug, Release): its base configuration file and its build
// settings, one child row per setting.
#pragma once

#include "model/NodeReferences.h"

class XCBuildConfiguration : public ProjectNode {
 public:
  ~XCBuildConfiguration() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "XCBuildConfiguration"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The base configuration file first, when there is one: the file reference under
  // "baseConfigurationReference", or, where Xcode 16 names it by a synchronized folder and a
  // path inside it, a row for "baseConfigurationReferenceRelativePath". Then a row per build
  // setting, sorted by key.
  std::int32_t count() const override { return static_cast<std::int32_t>(children_.size()); }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override { return nodeAt(children_, index); }

  const plist::PlistRef& name() const { return name_; }
  const plist::PlistRef& buildSettings() const { return buildSettings_; }

 private:
  NodeList children_;
  plist::PlistRef name_;
  plist::PlistRef buildSettings_;
};
