/*
 * Picks five values out of a file reference's object data and keeps them as bare pointers, which
 * the accessors turn into shared references on request.
 */
#include "model/PBXFileReference.h"

#include <iterator>
#include <string_view>

#include "model/RefType.h"
#include "platform/Format.h"

void PBXFileReference::initWithObjData(const plist::PlistRef& objData, PBXArchive&) {
  // Without data the pointers keep their null defaults.
  if (!objData) return;
  // Most of a project's objects are file references: their keys are read in one pass.
  static constexpr std::string_view kKeys[] = {"explicitFileType", "path", "sourceTree", "refType", "includeInIndex"};
  const plist::PlistValue* found[std::size(kKeys)];
  objData->find(kKeys, found);
  // The indexes follow the order of kKeys, so change both together.
  explicitFileType_ = found[0];
  path_ = found[1];
  sourceTree_ = found[2];
  refType_ = found[3];
  includeInIndex_ = found[4];
}

// Gives a name for display; storedRefType() gives the raw value, possibly absent.
std::string PBXFileReference::refType() const { return refTypeName(storedRefType()); }

std::optional<std::string> PBXFileReference::description() const {
  return platform::stringWithFormat(
      "%@ { path = %@, explicitFileType = %@, refType = %@, sourceTree = %@, includeInIndex = %@ }", className(),
      path(), explicitFileType(), refType(), sourceTree(), includeInIndex());
}
