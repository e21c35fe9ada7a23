// The root object of a project file: build styles, targets and the main group.
#pragma once

#include "model/NodeReferences.h"

class PBXProject : public ProjectNode {
 public:
  ~PBXProject() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXProject"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // 1 + build styles + targets, + 1 with a build configuration list, + package references.
  std::int32_t count() const override;
  // 0: the main group, then the build styles, then the targets; then what newer files add:
  // the build configuration list and the Swift package references.
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override;

  const std::shared_ptr<ProjectNode>& mainGroup() const { return mainGroup_; }
  std::int32_t buildStyleCount() const { return static_cast<std::int32_t>(buildStyles_.size()); }
  std::shared_ptr<ProjectNode> buildStyleAtIndex(std::int32_t index) const;
  std::int32_t targetCount() const { return static_cast<std::int32_t>(targets_.size()); }
  std::shared_ptr<ProjectNode> targetAtIndex(std::int32_t index) const;
  const plist::PlistRef& projectDirPath() const { return projectDirPath_; }

 private:
  [[maybe_unused]] bool hasScannedForEncodings_ = false;
  plist::PlistRef projectDirPath_;
  NodeList buildStyles_;
  NodeList targets_;
  std::shared_ptr<ProjectNode> mainGroup_;
  std::shared_ptr<ProjectNode> buildConfigurationList_;
  NodeList packageReferences_;
};
