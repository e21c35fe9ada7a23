// The refType name table: a group's or file reference's stored reference type as a name.
#pragma once

#include <string>

#include "platform/PropertyList.h"

// The leading integer of the stored string (absent or no string reads as 0), by name:
// 0 "Absolute Path", 2 "Relative to Project", 3 "Relative to Build Product",
// 4 "Relative to Enclosing Group", anything else "UNKNOWN REF MODE".
std::string refTypeName(const platform::PlistRef& storedRefType);
