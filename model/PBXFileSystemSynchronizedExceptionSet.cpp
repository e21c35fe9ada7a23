/*
 * Loads one exception set and prints it. The node it applies to becomes the single child, while
 * the exception paths stay the raw stored value.
 */
#include "model/PBXFileSystemSynchronizedExceptionSet.h"

#include "platform/Format.h"

PBXFileSystemSynchronizedExceptionSet::~PBXFileSystemSynchronizedExceptionSet() { releaseNode(appliesTo_); }

void PBXFileSystemSynchronizedExceptionSet::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // appliesToKey() is virtual, so this one reader looks under "target" or "buildPhase" as the
  // subclass says.
  appliesTo_ = inflatePresentNode(objData, appliesToKey(), archive);
  membershipExceptions_ = plist::valueForKey(objData, "membershipExceptions");
}

std::optional<std::string> PBXFileSystemSynchronizedExceptionSet::description() const {
  return platform::stringWithFormat("%@ { membershipExceptions = %@ }", className(), membershipExceptions_);
}
