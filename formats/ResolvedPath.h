// Paths joined and normalized on their characters alone, as the readers resolve what a
// document names. Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

namespace formats {

// "/w/a" + "b/../c" -> "/w/a/c"; "/w/a" + "/x/./y" -> "/x/y"; "/w/a" + "../../../x" -> "/x";
// "/w/a" + "" -> "/w/a"; "/w/a/" + "b/" -> "/w/a/b". A relative base stays relative and keeps
// the ".." it cannot resolve: "a" + "../../b" -> "../b".
std::string resolvedPath(std::string_view base, std::string_view relative);

}  // namespace formats
