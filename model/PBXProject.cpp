/*
 * Turns the root object's references into nodes and serves them in two ways: as one flat list, and
 * by kind through buildStyleAtIndex() and targetAtIndex(), whose indexes start at 0.
 */
#include "model/PBXProject.h"

#include "platform/Format.h"

PBXProject::~PBXProject() {
  releaseNodes(buildStyles_);
  releaseNodes(targets_);
  releaseNode(mainGroup_);
  releaseNode(buildConfigurationList_);
  releaseNodes(packageReferences_);
}

void PBXProject::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  projectDirPath_ = plist::valueForKey(objData, "projectDirPath");
  inflateList(objData, "buildStyles", archive, buildStyles_);
  inflateList(objData, "targets", archive, targets_);
  mainGroup_ = inflateNode(objData, "mainGroup", archive);
  buildConfigurationList_ = inflatePresentNode(objData, "buildConfigurationList", archive);
  inflateList(objData, "packageReferences", archive, packageReferences_);
}

std::optional<std::string> PBXProject::description() const {
  return platform::stringWithFormat("PBXProject { projectDirPath = %@ }", projectDirPath_);
}

std::int32_t PBXProject::count() const {
  // The plain 1 is the main group's slot, counted even when null; the configuration list takes a
  // slot just when it exists.
  return buildStyleCount() + targetCount() + 1 + (buildConfigurationList_ ? 1 : 0) +
         static_cast<std::int32_t>(packageReferences_.size());
}

std::shared_ptr<ProjectNode> PBXProject::objectAtIndex(std::int32_t index) const {
  if (index == 0) return mainGroup_;
  if (index <= buildStyleCount()) return nodeAt(buildStyles_, index - 1);
  // From here rest counts from the first target. With 2 styles and 3 targets, index 4 gives rest
  // 1, the second target. Index 6 gives 3, then 0 once the targets are taken off: the
  // configuration list or, without one, the first package reference.
  std::int32_t rest = index - buildStyleCount() - 1;
  if (rest < targetCount()) return nodeAt(targets_, rest);
  rest -= targetCount();
  if (buildConfigurationList_) {
    if (rest == 0) return buildConfigurationList_;
    --rest;
  }
  return nodeAt(packageReferences_, rest);
}

std::shared_ptr<ProjectNode> PBXProject::buildStyleAtIndex(std::int32_t index) const {
  return nodeAt(buildStyles_, index);
}

std::shared_ptr<ProjectNode> PBXProject::targetAtIndex(std::int32_t index) const { return nodeAt(targets_, index); }
