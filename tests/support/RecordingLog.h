// An output log that records each append as its own piece, so tests can check both the text
// and how it was written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/ZQBindleAppDelegate.h"

namespace testsupport {

class RecordingLog final : public TextStorage {
 public:
  void appendString(std::string_view text) override { pieces.emplace_back(text); }
  std::string text() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
  std::vector<std::string> pieces;
};

}  // namespace testsupport
