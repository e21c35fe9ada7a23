// The two kinds of exception set of a synchronized folder (Xcode 16): the files of the folder
// that one target does not build, and the files that one build phase treats otherwise.
#pragma once

#include "model/NodeReferences.h"

// What both kinds hold: the paths inside the folder, and the one node they apply to.
class PBXFileSystemSynchronizedExceptionSet : public ProjectNode {
 public:
  ~PBXFileSystemSynchronizedExceptionSet() override;
  void initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) override;

  std::optional<std::string> description() const override;
  bool offersCount() const override { return true; }
  // The target or the build phase, when the set names one.
  std::int32_t count() const override { return appliesTo_ ? 1 : 0; }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    return index == 0 ? appliesTo_ : nullptr;
  }

 protected:
  // The key that names the node the set applies to.
  virtual const char* appliesToKey() const = 0;

 private:
  std::shared_ptr<ProjectNode> appliesTo_;
  plist::PlistRef membershipExceptions_;
};

class PBXFileSystemSynchronizedBuildFileExceptionSet : public PBXFileSystemSynchronizedExceptionSet {
 public:
  std::string className() const override { return "PBXFileSystemSynchronizedBuildFileExceptionSet"; }

 protected:
  const char* appliesToKey() const override { return "target"; }
};

class PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet : public PBXFileSystemSynchronizedExceptionSet {
 public:
  std::string className() const override { return "PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet"; }

 protected:
  const char* appliesToKey() const override { return "buildPhase"; }
};
