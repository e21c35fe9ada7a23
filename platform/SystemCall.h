// Helpers for calling the system directly.
#pragma once

#include <cerrno>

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

}  // namespace platform
