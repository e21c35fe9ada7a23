// How copyFileAtPath puts a copy in place, exposed so that tests can run each way.
#pragma once

#include <string>

namespace platform::detail {

enum class CopyStrategy {
  // An unnamed file linked in when complete where the system has them (Linux), else the next.
  Automatic,
  // A hidden temporary name beside the destination, renamed without replacing anything.
  TemporaryName,
};

bool copyFile(const std::string& source, const std::string& toPath, CopyStrategy strategy);

}  // namespace platform::detail
