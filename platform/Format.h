// %@ formatting: a string prints as itself, a property-list value in a one-line text form,
// an absent value as "(null)".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PropertyList.h"

namespace platform {

inline constexpr std::string_view kNullText = "(null)";

std::string describe(std::string_view s);
inline std::string describe(const std::string& s) { return s; }
inline std::string describe(const char* s) { return s ? std::string(s) : std::string(kNullText); }
std::string describe(const std::optional<std::string>& s);
// Strings as their bytes; arrays "(a, b)"; dictionaries "{a = b; c = (d); }"; data "<0fbd7765>".
std::string describe(const PlistValue* v);
inline std::string describe(const PlistRef& v) { return describe(v.get()); }
inline std::string describe(std::nullptr_t) { return std::string(kNullText); }

// Replaces each "%@" of `format`, left to right, with the next argument's text.
std::string formatWithArguments(std::string_view format, const std::vector<std::string>& args);

template <class... Args>
std::string stringWithFormat(std::string_view format, const Args&... args) {
  return formatWithArguments(format, std::vector<std::string>{describe(args)...});
}

}  // namespace platform
