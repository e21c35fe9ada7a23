// The listing's two process-wide values. Every walk undoes its own changes, so each listing
// finds them at their resting values: the prefix "\n" (once created) and the depth 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace copier {

struct ListingState {
  // A line feed and one tab per open group level below the main group; created at first use.
  std::optional<std::string> indentationPrefix;
  // How many groups named "Frameworks" or "Products" enclose the walk's position.
  std::int32_t exclusionDepth = 0;
};

// The one instance for the whole process.
ListingState& listingState();

}  // namespace copier
