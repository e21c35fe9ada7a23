/*
 * Adds the three values of an outside build tool to what an aggregate target reads; children and
 * teardown are left to the base class.
 */
#include "model/PBXLegacyTarget.h"

#include "platform/Format.h"

void PBXLegacyTarget::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // This override replaces the base reader, so without the explicit call the base part of the
  // target would not be read.
  PBXAggregateTarget::initWithObjData(objData, archive);
  buildToolPath_ = plist::valueForKey(objData, "buildToolPath");
  buildArgumentsString_ = plist::valueForKey(objData, "buildArgumentsString");
  buildWorkingDirectory_ = plist::valueForKey(objData, "buildWorkingDirectory");
}

std::optional<std::string> PBXLegacyTarget::description() const {
  return platform::stringWithFormat(
      "%@ { name = %@, productName = %@, buildToolPath = %@, buildArgumentsString = %@, buildWorkingDirectory = %@, "
      "buildSettings = %@ }",
      className(), name(), productName(), buildToolPath_, buildArgumentsString_, buildWorkingDirectory_,
      buildSettings());
}
