// JSON of a property-list value, for `bindle-cli --json`.
#pragma once

#include <string>

#include "platform/PropertyList.h"

namespace platform {

// Dictionaries become objects with their keys in file order, arrays arrays, strings strings,
// and data a string of lowercase hex digits between angle brackets ("<0fbd7765>"). Bytes
// that are not valid UTF-8 are written as U+FFFD. Indented by two spaces per level, empty
// containers as "{}" and "[]", ending with a line feed.
std::string toJson(const PlistValue& value);

}  // namespace platform
