#include "model/PBXContainerItemProxy.h"

#include "model/PBXArchive.h"
#include "platform/Format.h"

PBXContainerItemProxy::~PBXContainerItemProxy() { releaseNode(containerPortal_); }

void PBXContainerItemProxy::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // A project is only ever the root, which is being initialized while its proxies are:
  // inflating it here would be a reference to itself.
  const plist::PlistRef portal = archive.objectDataForID(plist::valueForKey(objData, "containerPortal"));
  if (plist::stringValue(plist::valueForKey(portal, "isa")) != "PBXProject") {
    containerPortal_ = inflatePresentNode(objData, "containerPortal", archive);
  }
  proxyType_ = plist::valueForKey(objData, "proxyType");
  remoteGlobalIDString_ = plist::valueForKey(objData, "remoteGlobalIDString");
  remoteInfo_ = plist::valueForKey(objData, "remoteInfo");
}

std::optional<std::string> PBXContainerItemProxy::description() const {
  return platform::stringWithFormat("%@ { proxyType = %@, remoteGlobalIDString = %@, remoteInfo = %@ }", className(),
                                    proxyType_, remoteGlobalIDString_, remoteInfo_);
}
