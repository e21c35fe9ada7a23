// What the tests of sources swapped while they are copied share: the swap itself, and the
// search of a gathered tree for bytes that must never reach it.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

#if defined(__linux__) && defined(SYS_renameat2)
#define BINDLE_TEST_HAS_EXCHANGE 1
// Exchanges two names in one step, whatever each is.
inline bool exchangeNames(const std::string& a, const std::string& b) {
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) == 0;
}
#endif

// The first regular file below `root` that holds `marker`; "" when none does (or there is no
// `root`). A link is never read: one a swap left in place is kept as a link, its target unread.
inline std::string fileHolding(const std::string& root, const std::string& marker) {
  namespace fs = std::filesystem;
  if (!fs::exists(root)) return "";
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.find(marker) != std::string::npos) return it->path().string();
  }
  return "";
}

}  // namespace testsupport
