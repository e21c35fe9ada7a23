// A build phase of a target, and its kinds that add nothing to it.
#pragma once

#include "model/NodeReferences.h"

// Base of the build phases, whose children are exactly the nodes in files_, so count() and
// objectAtIndex() need no offset. The kinds below inherit loading, child access and description,
// and override only className(), which the inherited description() calls virtually to print the
// right kind. A kind with more keys overrides the initializer and description as well.
class PBXBuildPhase : public ProjectNode {
 public:
  ~PBXBuildPhase() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXBuildPhase"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  std::int32_t count() const override { return static_cast<std::int32_t>(files_.size()); }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override { return nodeAt(files_, index); }

 private:
  // Filled by initWithObjData and given up in the destructor; a phase without files counts 0.
  NodeList files_;
  // This value and the two below are kept unparsed and, in this class, serve only description().
  plist::PlistRef runOnlyForDeploymentPostprocessing_;
  plist::PlistRef buildActionMask_;
  plist::PlistRef productInstallPath_;
};

class PBXHeadersBuildPhase : public PBXBuildPhase {
 public:
  std::string className() const override { return "PBXHeadersBuildPhase"; }
};

class PBXFrameworksBuildPhase : public PBXBuildPhase {
 public:
  std::string className() const override { return "PBXFrameworksBuildPhase"; }
};

class PBXResourcesBuildPhase : public PBXBuildPhase {
 public:
  std::string className() const override { return "PBXResourcesBuildPhase"; }
};

class PBXSourcesBuildPhase : public PBXBuildPhase {
 public:
  std::string className() const override { return "PBXSourcesBuildPhase"; }
};

class PBXRezBuildPhase : public PBXBuildPhase {
 public:
  std::string className() const override { return "PBXRezBuildPhase"; }
};

class PBXJavaArchiveBuildPhase : public PBXBuildPhase {
 public:
  std::string className() const override { return "PBXJavaArchiveBuildPhase"; }
};
