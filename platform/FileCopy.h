// How copyFileAtPath puts a copy in place, exposed so that tests can run each way.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace platform::detail {

enum class CopyStrategy {
  // An unnamed file linked in when complete where the system has them (Linux), else the next.
  Automatic,
  // A hidden temporary name beside the destination, renamed without replacing anything.
  TemporaryName,
};

bool copyFile(const std::string& source, const std::string& toPath, CopyStrategy strategy);

// Copies the bytes of the regular file `in` (opened with `st`) to the empty file `out`: a
// clone where the file system offers one, else in the kernel, else by hand; the holes of a
// sparse source stay holes. changed: the source ended before the size `st` gave (one that
// grew shows in fileChangedSince).
bool copyBytes(int in, int out, const struct stat& st, std::uint64_t& copied, bool& changed);

}  // namespace platform::detail
