// The .xcconfig chain: a build configuration file and the files it includes, read into the
// settings they define, in the order Xcode applies them.
//
// Syntax, line by line:
//   // a comment         "//" starts a comment anywhere, inside a value too ("http://x" is "http:")
//   #include "a.xcconfig"   relative to the including file's folder, or absolute; <a.xcconfig> too
//   #include? "a.xcconfig"  optional: a missing file is no problem
//   KEY = value
//   KEY[config=Debug][sdk=iphoneos*] = value   conditions, also written [config=Debug,sdk=iphoneos*]
//
// Each file is read once, where it is first met: a second #include of a file already read is
// skipped, and an #include of a file still being read (a cycle) is reported and not followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FileText.h"
#include "formats/Problem.h"

namespace formats {

inline constexpr std::size_t kXcconfigMaxFiles = 64;
inline constexpr std::size_t kXcconfigMaxBytes = 1024 * 1024;

struct SettingCondition {
  std::string name;   // "config", "sdk", "arch"
  std::string value;  // "Debug", "iphoneos*"
  friend bool operator==(const SettingCondition&, const SettingCondition&) = default;
};

struct XcconfigSetting {
  std::string key;                           // "OTHER_LDFLAGS"
  std::vector<SettingCondition> conditions;  // in the order written
  std::string value;                         // as written, white space around it trimmed
  std::string file;                          // the file that defines it
  std::uint32_t line = 0;
};

struct XcconfigChain {
  std::vector<std::string> files;         // the base file and every file it includes, in the order first met
  std::vector<XcconfigSetting> settings;  // in the order Xcode applies them
  std::vector<Problem> problems;          // in the order met
};

// Reads the chain that starts at baseFile (an absolute path, normalized on its characters).
// Every file is read through readFile, at most kXcconfigMaxBytes each; the chain stops at
// kXcconfigMaxFiles files, with a problem for the first include past the bound.
XcconfigChain readXcconfigChain(const std::string& baseFile, const FileReader& readFile);

// One setting line's left-hand side: "KEY[sdk=iphoneos*]" -> key "KEY", conditions
// [("sdk","iphoneos*")]. False when it is not one. Target build settings use the same keys.
bool parseSettingKey(std::string_view text, std::string& key, std::vector<SettingCondition>& conditions);

}  // namespace formats
