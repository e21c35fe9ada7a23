/*
 * Loads what build phases have in common: the list of files, inflated through the archive, and
 * three plain values kept as the file holds them. Kinds with keys of their own can call this
 * initializer first and then read theirs.
 */
#include "model/PBXBuildPhase.h"

#include "platform/Format.h"

PBXBuildPhase::~PBXBuildPhase() { releaseNodes(files_); }

void PBXBuildPhase::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  inflateList(objData, "files", archive, files_);
  runOnlyForDeploymentPostprocessing_ = plist::valueForKey(objData, "runOnlyForDeploymentPostprocessing");
  productInstallPath_ = plist::valueForKey(objData, "productInstallPath");
  buildActionMask_ = plist::valueForKey(objData, "buildActionMask");
}

std::optional<std::string> PBXBuildPhase::description() const {
  return platform::stringWithFormat(
      "%@ { productInstallPath = %@, buildActionMask = %@, runOnlyForDeploymentPostprocessing = %@ }", className(),
      productInstallPath_, buildActionMask_, runOnlyForDeploymentPostprocessing_);
}
