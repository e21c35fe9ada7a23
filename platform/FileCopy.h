// The byte copy under the complete-or-nothing write of platform/ConfinedFolder.h, on its own
// so that tests can reach it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace platform::detail {

// Copies the bytes of the regular file `in` (opened with `st`) to the empty file `out`: a
// clone where the file system offers one, else in the kernel, else by hand; the holes of a
// sparse source stay holes. changed: the source ended before the size `st` gave (one that
// grew shows in fileChangedSince).
bool copyBytes(int in, int out, const struct stat& st, std::uint64_t& copied, bool& changed);

}  // namespace platform::detail
