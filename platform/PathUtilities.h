// Path-string operations with the behaviour of their Foundation namesakes. "/" is the only
// separator; nothing here touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "/tmp/scratch.tiff" -> "scratch.tiff"; "/tmp/" -> "tmp"; "/" -> "/"; "" -> "".
std::string lastPathComponent(std::string_view path);
// "/tmp/scratch.tiff" -> "tiff"; "a.b.c" -> "c"; "/tmp/" -> ""; ".bashrc" -> "".
std::string pathExtension(std::string_view path);
// True when path names a project package: its extension is "xcode", "pbproj" or "xcodeproj",
// compared exactly (case-sensitively). Every place that tells a package from a project file
// asks this.
bool isProjectPackagePath(std::string_view path);
// "/tmp" + "x" -> "/tmp/x"; "/tmp/" + "x" -> "/tmp/x"; "/" + "x" -> "/x"; "" + "x" -> "x".
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// "/tmp/scratch.tiff" -> "/tmp"; "/tmp/" -> "/"; "/tmp" -> "/"; "/" -> "/"; "x" -> "".
std::string stringByDeletingLastPathComponent(std::string_view path);
// "/tmp/scratch" -> {"/", "tmp", "scratch"}; "tmp/scratch" -> {"tmp", "scratch"}.
std::vector<std::string> pathComponents(std::string_view path);
// The leading decimal integer (after white space, with an optional sign); 0 when none.
std::int32_t intValue(std::string_view s);
std::int32_t intValue(const std::optional<std::string>& s);
// Without these a std::string or a literal would fit both overloads above.
inline std::int32_t intValue(const std::string& s) { return intValue(std::string_view(s)); }
inline std::int32_t intValue(const char* s) { return s ? intValue(std::string_view(s)) : 0; }

}  // namespace platform
