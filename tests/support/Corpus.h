// The real project files in ../shared/corpus: outside CI a test may skip where they are
// absent; when CI runs the tests (CI=true), their absence is a failure, so that a run that
// checked none of them cannot pass for one that checked them all.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testsupport {

inline bool corpusRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace testsupport

// Ends the test for an absent corpus: a failure under CI=true, a skip with `message` elsewhere.
#define BINDLE_CORPUS_ABSENT(message)                                  \
  do {                                                                 \
    if (testsupport::corpusRequired()) {                               \
      GTEST_FAIL() << message << " (CI=true: the corpus is required)"; \
    }                                                                  \
    GTEST_SKIP() << message;                                           \
  } while (0)
