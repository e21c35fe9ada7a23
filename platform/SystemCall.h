// Helpers for calling the system directly.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform {

// Calls f until it no longer fails with EINTR (a signal cut the call short); its last result.
template <class F>
auto retryOnEintr(F f) {
  decltype(f()) r;
  do {
    r = f();
  } while (r == -1 && errno == EINTR);
  return r;
}

// Writes all of `text` to `fd`; false on an error other than an interrupted call.
inline bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace platform
