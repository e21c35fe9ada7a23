// One product of a Swift package that a target links or a build file names.
#pragma once

#include "model/NodeReferences.h"

class XCSwiftPackageProductDependency : public ProjectNode {
 public:
  ~XCSwiftPackageProductDependency() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "XCSwiftPackageProductDependency"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The package under "package", when there is one (a product of a package of the
  // workspace has none).
  std::int32_t count() const override { return package_ ? 1 : 0; }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    return index == 0 ? package_ : nullptr;
  }

 private:
  std::shared_ptr<ProjectNode> package_;
  plist::PlistRef productName_;
};
