#include "model/PBXFileSystemSynchronizedRootGroup.h"

#include "platform/Format.h"

void PBXFileSystemSynchronizedRootGroup::initWithObjData(const platform::PlistRef& objData, PBXArchive&) {
  objectData_ = objData;
  path_ = platform::valueForKey(objData, "path");
  name_ = platform::valueForKey(objData, "name");
  sourceTree_ = platform::valueForKey(objData, "sourceTree");
}

std::optional<std::string> PBXFileSystemSynchronizedRootGroup::description() const {
  return platform::stringWithFormat("%@ { name = %@, path = %@, sourceTree = %@ }", className(), name_, path_,
                                    sourceTree_);
}
