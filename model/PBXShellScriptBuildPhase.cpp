/*
 * Extends the build phase with its script settings and one more child, placed right after the
 * children of the base class.
 */
#include "model/PBXShellScriptBuildPhase.h"

#include "model/PropertyRow.h"
#include "platform/Format.h"

PBXShellScriptBuildPhase::~PBXShellScriptBuildPhase() { releaseNode(script_); }

void PBXShellScriptBuildPhase::initWithObjData(const plist::PlistRef& objData, PBXArchive& archive) {
  PBXBuildPhase::initWithObjData(objData, archive);
  name_ = plist::valueForKey(objData, "name");
  shellPath_ = plist::valueForKey(objData, "shellPath");
  inputPaths_ = plist::valueForKey(objData, "inputPaths");
  outputPaths_ = plist::valueForKey(objData, "outputPaths");
  // The script is a plain value and not a referenced object, so a PropertyRow wraps it to let it
  // stand among nodes. Without the key script_ stays null and no row is counted.
  if (plist::PlistRef script = plist::valueForKey(objData, "shellScript")) {
    script_ = std::make_shared<PropertyRow>("shellScript", std::move(script));
  }
}

std::optional<std::string> PBXShellScriptBuildPhase::description() const {
  return platform::stringWithFormat("%@ { name = %@, shellPath = %@, inputPaths = %@, outputPaths = %@ }", className(),
                                    name_, shellPath_, inputPaths_, outputPaths_);
}

std::int32_t PBXShellScriptBuildPhase::count() const { return PBXBuildPhase::count() + (script_ ? 1 : 0); }

std::shared_ptr<ProjectNode> PBXShellScriptBuildPhase::objectAtIndex(std::int32_t index) const {
  // When the base counts 3, the script is index 3. The qualified call matters: a plain count()
  // includes the row and would give 4.
  if (script_ && index == PBXBuildPhase::count()) return script_;
  return PBXBuildPhase::objectAtIndex(index);
}
