/*
 * Loads the reference to a sub-project's product and prints it, with the proxy as its one possible
 * child.
 */
#include "model/PBXReferenceProxy.h"

#include "platform/Format.h"

PBXReferenceProxy::~PBXReferenceProxy() { releaseNode(remoteRef_); }

void PBXReferenceProxy::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // Stays null when the key yields no node; count() is then 0, so the browser gets no empty child.
  remoteRef_ = inflatePresentNode(objData, "remoteRef", archive);
  fileType_ = plist::valueForKey(objData, "fileType");
  path_ = plist::valueForKey(objData, "path");
  sourceTree_ = plist::valueForKey(objData, "sourceTree");
}

std::optional<std::string> PBXReferenceProxy::description() const {
  return platform::stringWithFormat("%@ { path = %@, fileType = %@, sourceTree = %@ }", className(), path_, fileType_,
                                    sourceTree_);
}
