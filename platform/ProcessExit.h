// Ending the process without tearing down what it built.
#pragma once

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BINDLE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BINDLE_SANITIZED 1
#endif
#endif
#ifndef BINDLE_SANITIZED
#define BINDLE_SANITIZED 0
#endif

namespace platform {

// Flushes the C streams and ends the process at once with status. A large project's graph,
// listing and results are a great many small allocations: the system takes them back with
// the process at once, where freeing them one by one takes a tenth of a second. Call it only
// once everything the program writes is written and closed. Sanitized builds return instead,
// so that the caller frees everything and the teardown stays checked.
inline void exitWithoutTeardown(int status) {
#if !BINDLE_SANITIZED
  std::fflush(nullptr);
  std::_Exit(status);
#else
  (void)status;
#endif
}

}  // namespace platform
