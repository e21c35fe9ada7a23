#include "model/RefType.h"

#include "platform/PathUtilities.h"

std::string refTypeName(const platform::PlistRef& storedRefType) {
  const std::optional<std::string_view> text = platform::stringValue(storedRefType);
  switch (text ? platform::intValue(*text) : 0) {
    case 0: return "Absolute Path";
    case 2: return "Relative to Project";
    case 3: return "Relative to Build Product";
    case 4: return "Relative to Enclosing Group";
    default: return "UNKNOWN REF MODE";
  }
}
