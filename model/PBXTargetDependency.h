// A target's dependency on another target: the target itself, the proxy that names it, or
// (for a Swift package plugin) the package product.
#pragma once

#include "model/NodeReferences.h"

class PBXTargetDependency : public ProjectNode {
 public:
  ~PBXTargetDependency() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXTargetDependency"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // Of "target", "targetProxy" and "productRef", those the object has, in this order.
  std::int32_t count() const override { return static_cast<std::int32_t>(children_.size()); }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override { return nodeAt(children_, index); }

  const std::shared_ptr<ProjectNode>& target() const { return target_; }

 private:
  NodeList children_;
  std::shared_ptr<ProjectNode> target_;
  plist::PlistRef name_;
};
