/*
 * Reads a build file entry into its file node, its optional package product node and its raw
 * settings.
 */
#include "model/PBXBuildFile.h"

#include <iterator>
#include <string_view>

#include "platform/Format.h"

PBXBuildFile::~PBXBuildFile() {
  releaseNode(fileRef_);
  releaseNode(productRef_);
}

void PBXBuildFile::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  // Build files are the next most common objects: their keys are read in one pass.
  static constexpr std::string_view kKeys[] = {"fileRef", "settings", "productRef"};
  // Starts as null pointers, so without object data the reads below see absent values.
  const plist::PlistValue* found[std::size(kKeys)] = {};
  if (objData) objData->find(kKeys, found);
  fileRef_ = inflateNodeAt(objData, found[0], archive);
  settings_ = plist::share(objData, found[1]);
  // Guarded because count() reports a second child as soon as productRef_ is set.
  if (found[2]) productRef_ = inflateNodeAt(objData, found[2], archive);
}

std::optional<std::string> PBXBuildFile::description() const {
  return platform::stringWithFormat("%@ { settings = %@ }", className(), settings_);
}
