/*
 * Names the base that a path is resolved against. Both public functions share one table for a
 * stored refType; sourceTree counts just when there is none.
 */
#include "model/RefType.h"

#include "platform/PathUtilities.h"

namespace {

// The names are string literals, so the view stays valid after the plist is gone.
std::string_view refTypeNameView(const plist::PlistRef& storedRefType) {
  const std::optional<std::string_view> text = plist::stringValue(storedRefType);
  switch (text ? platform::intValue(*text) : 0) {
    case 0:
      return "Absolute Path";
    case 2:
      return "Relative to Project";
    case 3:
      return "Relative to Build Product";
    case 4:
      return "Relative to Enclosing Group";
    default:
      return "UNKNOWN REF MODE";
  }
}

}  // namespace

std::string refTypeName(const plist::PlistRef& storedRefType) { return std::string(refTypeNameView(storedRefType)); }

ReferenceResolution referenceResolution(const plist::PlistRef& storedRefType, const plist::PlistRef& sourceTree) {
  // Presence alone decides: a stored "1" gives "UNKNOWN REF MODE" even beside a sourceTree of
  // "<group>".
  if (storedRefType) return {refTypeNameView(storedRefType), std::nullopt};
  const std::optional<std::string_view> tree = plist::stringValue(sourceTree);
  if (!tree || *tree == "<absolute>") return {"Absolute Path", std::nullopt};
  if (*tree == "<group>") return {"Relative to Enclosing Group", std::nullopt};
  if (*tree == "SOURCE_ROOT") return {"Relative to Project", std::nullopt};
  if (*tree == "BUILT_PRODUCTS_DIR") return {"Relative to Build Product", std::nullopt};
  // The copy keeps the name valid on its own, since tree is just a view.
  return {std::string_view(), std::string(*tree)};
}
