// The values a build setting takes once an .xcconfig chain and a target's own settings are
// layered the way Xcode layers them: the chain in order, then the target's settings over it.
//
// Each condition variant of the setting ("INFOPLIST_FILE", "INFOPLIST_FILE[sdk=iphoneos*]")
// is a value of its own. A definition's "$(inherited)" (or "${inherited}") is replaced by the
// value the same variant had before it (for a new conditional variant, the value the setting
// had without conditions; nothing when there was none). "$(VAR)" and "${VAR}" are then
// expanded from the final values of VAR: the variant with the same conditions, else the one
// without conditions, else a builtin the caller passes (SRCROOT, PROJECT_DIR). A reference
// that cannot be expanded (an unknown variable, an operator such as "$(NAME:lower)", a cycle,
// a value past kSettingMaxValue bytes) is kept as written and the value flagged unexpanded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/Xcconfig.h"

namespace formats {

inline constexpr std::size_t kSettingMaxValue = 64 * 1024;

// Settings as a target or the caller holds them, in their order: key (conditions allowed,
// "KEY[config=Debug]") and value.
using KeyValues = std::vector<std::pair<std::string, std::string>>;

struct SettingValue {
  std::vector<SettingCondition> conditions;  // the variant; empty for the value without conditions
  std::string value;                         // expanded as far as it goes, white space around it trimmed
  bool unexpanded = false;                   // a variable reference is left in value as written
  std::string file;                          // the definition that set it last: its file and line,
  std::uint32_t line = 0;                    // or "" and 0 for the target's own settings
};

// The values of setting `name`, one per condition variant, in the order the variants are
// first defined; empty when nothing defines it.
std::vector<SettingValue> valuesOfSetting(const XcconfigChain& chain, std::string_view name,
                                          const KeyValues& targetSettings = {}, const KeyValues& builtins = {});

}  // namespace formats
