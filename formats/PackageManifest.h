// The local packages a Swift package manifest (Package.swift) depends on by path:
//   .package(path: "../Core")
//   .package(name: "Core", path: "../Core")
// The manifest is read as Swift tokens and never run: only a string literal given to the
// path: label of a .package( call counts. Comments (nested block comments too) and strings are
// skipped as Swift skips them, so a "path:" in either names nothing. Plain and raw ("#"...""#)
// single-line literals are decoded; an expression, an interpolated string, a multi-line string
// or an escape the reader does not decode is a problem at its line, and names nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Problem.h"

namespace formats {

inline constexpr std::size_t kPackageManifestMaxBytes = 1024 * 1024;

struct PackagePathDependency {
  std::string path;  // the literal's value, as written in the manifest: "../Core"
  std::uint32_t line = 0;
  std::uint32_t column = 0;  // of the literal
};

struct PackagePathDependencies {
  std::vector<PackagePathDependency> dependencies;  // in the order written
  std::vector<Problem> problems;                    // in the order met
};

// Reads the text of the manifest at manifestPath, which names the problems' file.
PackagePathDependencies readPackagePathDependencies(std::string_view manifestPath, std::string_view text);

// Each dependency's path resolved against packageFolder (the folder that holds Package.swift)
// and normalized on its characters: "/p/App" with "../Core" -> "/p/Core".
std::vector<std::string> resolvedDependencyPaths(const PackagePathDependencies& read, std::string_view packageFolder);

}  // namespace formats
