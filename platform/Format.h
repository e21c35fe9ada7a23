// %@ formatting: a string prints as itself, an absent value as "(null)"; other kinds of value
// bring their own describe() overload, found by argument-dependent lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kNullText = "(null)";

std::string describe(std::string_view s);
inline std::string describe(const std::string& s) { return s; }
inline std::string describe(const char* s) { return s ? std::string(s) : std::string(kNullText); }
std::string describe(const std::optional<std::string>& s);
inline std::string describe(std::nullptr_t) { return std::string(kNullText); }

// Replaces each "%@" of `format`, left to right, with the next argument's text.
std::string formatWithArguments(std::string_view format, const std::vector<std::string>& args);

template <class... Args>
std::string stringWithFormat(std::string_view format, const Args&... args) {
  return formatWithArguments(format, std::vector<std::string>{describe(args)...});
}

}  // namespace platform
