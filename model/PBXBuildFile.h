// One file of a build phase: a reference to the file and its settings.
#pragma once

#include "model/NodeReferences.h"

class PBXBuildFile : public ProjectNode {
 public:
  ~PBXBuildFile() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::string className() const override { return "PBXBuildFile"; }
  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // 1, + 1 with a package product under "productRef".
  std::int32_t count() const override { return productRef_ ? 2 : 1; }
  // The file reference at every index but 1 of a build file with a package product, which
  // gives the product.
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    return index == 1 && productRef_ ? productRef_ : fileRef_;
  }

 private:
  std::shared_ptr<ProjectNode> fileRef_;
  std::shared_ptr<ProjectNode> productRef_;
  plist::PlistRef settings_;
};
