// What a dependency or a reference proxy points at in a project: the project (this one or a
// sub-project's file reference) and the ID of the object there.
#pragma once

#include "model/NodeReferences.h"

class PBXContainerItemProxy : public ProjectNode {
 public:
  ~PBXContainerItemProxy() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXContainerItemProxy"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The sub-project's file reference under "containerPortal"; none when the portal is this
  // file's own project, the root, which holds the proxy itself.
  std::int32_t count() const override { return containerPortal_ ? 1 : 0; }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    return index == 0 ? containerPortal_ : nullptr;
  }

 private:
  std::shared_ptr<ProjectNode> containerPortal_;
  plist::PlistRef proxyType_;
  plist::PlistRef remoteGlobalIDString_;
  plist::PlistRef remoteInfo_;
};
