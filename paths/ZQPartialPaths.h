// Paths relative to a base folder, with a leading run of "../" steps for the levels they
// climb. These work on the characters alone: "/" is the only separator, nothing touches the
// file system, and nothing is normalized beyond what each operation says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZQPartialPaths {

// "/a/x/y.m" against "/a/b/c" -> "../../x/y.m"; "/a/b/c.m" against "/a/b" -> "c.m".
std::string stringBySubtractingBasePath(std::string_view path, std::string_view basePath);
// "/a/b" with "../c/d.m" -> "/a/c/d.m"; "/a/b" with "/x/y" -> "/x/y"; "/a/b/" with "" -> "/a/b/".
std::string stringByCombiningWithPartialPath(std::string_view base, std::string_view partialPath);
// The number of leading "../" steps: "../../x" -> 2; "./../x" -> 0.
std::int32_t upwardsDepth(std::string_view path);

}  // namespace ZQPartialPaths

namespace ZQPathCombiningExtensions {

// The largest upwardsDepth of the paths; 0 for none.
std::int32_t maxUpwardsDepth(const std::vector<std::string>& paths);

}  // namespace ZQPathCombiningExtensions
