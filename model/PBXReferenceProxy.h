// A product of a sub-project, as this project refers to it, and the proxy that names it there.
#pragma once

#include "model/NodeReferences.h"

class PBXReferenceProxy : public ProjectNode {
 public:
  ~PBXReferenceProxy() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXReferenceProxy"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The proxy under "remoteRef", when there is one.
  std::int32_t count() const override { return remoteRef_ ? 1 : 0; }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    return index == 0 ? remoteRef_ : nullptr;
  }

 private:
  std::shared_ptr<ProjectNode> remoteRef_;
  plist::PlistRef fileType_;
  plist::PlistRef path_;
  plist::PlistRef sourceTree_;
};
