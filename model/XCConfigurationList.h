// The build configurations of a project or a target, and which of them is the default.
#pragma once

#include "model/NodeReferences.h"

class XCConfigurationList : public ProjectNode {
 public:
  ~XCConfigurationList() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "XCConfigurationList"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The build configurations in the file's order.
  std::int32_t count() const override { return static_cast<std::int32_t>(buildConfigurations_.size()); }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    return nodeAt(buildConfigurations_, index);
  }

  const plist::PlistRef& defaultConfigurationName() const { return defaultConfigurationName_; }

 private:
  NodeList buildConfigurations_;
  plist::PlistRef defaultConfigurationName_;
  plist::PlistRef defaultConfigurationIsVisible_;
};
