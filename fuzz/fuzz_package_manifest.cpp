// Feeds arbitrary bytes to the package manifest's reader; every dependency and problem it
// reports lies inside the text, in order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/PackageManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const formats::PackagePathDependencies read = formats::readPackagePathDependencies("/p/Package.swift", text);
  std::uint32_t lines = 1;
  // One more than the newlines: "a\nb" has 2 lines, the highest line number a result may carry.
  for (const char c : text) lines += c == '\n';
  std::uint32_t previous = 0;
  for (const auto& dependency : read.dependencies) {
    // Equal line numbers pass, since two dependencies can share a line; only going backwards
    // traps.
    if (dependency.line < previous || dependency.line > lines || dependency.column == 0) __builtin_trap();
    if (dependency.path.size() > text.size()) __builtin_trap();
    previous = dependency.line;
  }
  for (const auto& problem : read.problems) {
    // Exempt from the position checks below, as this kind concerns the size of the text and not a
    // place in it.
    if (problem.kind == formats::ProblemKind::tooLarge) continue;
    if (problem.line == 0 || problem.line > lines || problem.reason.empty()) __builtin_trap();
  }
  (void)formats::resolvedDependencyPaths(read, "/p");
  return 0;
}
