// The refType name table: a group's or file reference's stored reference type as a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plist/PropertyList.h"

// The leading integer of the stored string (absent or no string reads as 0), by name:
// 0 "Absolute Path", 2 "Relative to Project", 3 "Relative to Build Product",
// 4 "Relative to Enclosing Group", anything else "UNKNOWN REF MODE".
std::string refTypeName(const plist::PlistRef& storedRefType);

// How the listing resolves a group or file reference: against which base, named as the
// refType names are. A stored "refType" decides; without one, "sourceTree" does: "<group>",
// "SOURCE_ROOT", "BUILT_PRODUCTS_DIR" and "<absolute>" read as "Relative to Enclosing Group",
// "Relative to Project", "Relative to Build Product" and "Absolute Path". Any other source
// tree string (SDKROOT, DEVELOPER_DIR, a user-defined name) names a folder outside the project,
// returned in namedSourceTree. With neither key, or a source tree that is no string, the
// entry is "Absolute Path".
struct ReferenceResolution {
  std::string_view refType;  // one of the names above: text that lives for the whole program
  // The folder's name, as in "SDKROOT", when the entry lies in a named source tree; refType
  // is then not used.
  std::optional<std::string> namedSourceTree;
};
ReferenceResolution referenceResolution(const plist::PlistRef& storedRefType, const plist::PlistRef& sourceTree);
