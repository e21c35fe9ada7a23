/*
 * Fills a synchronized folder from its object data and prints it; its three text values are kept
 * as stored, with no check of their kind.
 */
#include "model/PBXFileSystemSynchronizedRootGroup.h"

#include "platform/Format.h"

PBXFileSystemSynchronizedRootGroup::~PBXFileSystemSynchronizedRootGroup() { releaseNodes(exceptions_); }

void PBXFileSystemSynchronizedRootGroup::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  path_ = plist::valueForKey(objData, "path");
  name_ = plist::valueForKey(objData, "name");
  sourceTree_ = plist::valueForKey(objData, "sourceTree");
  // The description leaves these sets out; callers reach them through count() and objectAtIndex().
  inflateList(objData, "exceptions", archive, exceptions_);
}

std::optional<std::string> PBXFileSystemSynchronizedRootGroup::description() const {
  return platform::stringWithFormat("%@ { name = %@, path = %@, sourceTree = %@ }", className(), name_, path_,
                                    sourceTree_);
}
