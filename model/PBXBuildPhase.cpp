#include "model/PBXBuildPhase.h"

#include "platform/Format.h"

PBXBuildPhase::~PBXBuildPhase() { releaseNodes(files_); }

void PBXBuildPhase::initWithObjData(const platform::PlistRef& objData, PBXArchive& archive) {
  objectData_ = objData;
  inflateList(objData, "files", archive, files_);
  runOnlyForDeploymentPostprocessing_ = platform::valueForKey(objData, "runOnlyForDeploymentPostprocessing");
  productInstallPath_ = platform::valueForKey(objData, "productInstallPath");
  buildActionMask_ = platform::valueForKey(objData, "buildActionMask");
}

std::optional<std::string> PBXBuildPhase::description() const {
  return platform::stringWithFormat(
      "%@ { productInstallPath = %@, buildActionMask = %@, runOnlyForDeploymentPostprocessing = %@ }",
      className(), productInstallPath_, buildActionMask_, runOnlyForDeploymentPostprocessing_);
}
