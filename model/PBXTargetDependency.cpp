/*
 * Gathers up to three references of a dependency into one child list, leaving out absent ones so
 * that the indexes have no gaps.
 */
#include "model/PBXTargetDependency.h"

#include "platform/Format.h"

PBXTargetDependency::~PBXTargetDependency() {
  releaseNodes(children_);
  releaseNode(target_);
}

void PBXTargetDependency::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  target_ = inflatePresentNode(objData, "target", archive);
  // The node is also kept in target_, because the first child may be a proxy when there is no
  // target.
  if (target_) children_.push_back(target_);
  for (const char* key : {"targetProxy", "productRef"}) {
    if (auto node = inflatePresentNode(objData, key, archive)) children_.push_back(std::move(node));
  }
  name_ = plist::valueForKey(objData, "name");
}

std::optional<std::string> PBXTargetDependency::description() const {
  return platform::stringWithFormat("%@ { name = %@ }", className(), name_);
}
