// Output logs for tests: RecordingLog records each append of the delegate's log as its own
// piece, so tests can check both the text and how it was written, with a hook that sees each
// append as it comes; StringLog is the copier's
// output log as one string, with a hook that sees each append as it comes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "copier/Copier.h"

namespace testsupport {

class RecordingLog final : public TextStorage {
 public:
  void appendString(std::string_view text) override {
    pieces.emplace_back(text);
    if (onAppend) onAppend(text);
  }
  std::string text() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
  std::vector<std::string> pieces;
  // Sees each piece as it is appended.
  std::function<void(std::string_view)> onAppend;
};

class StringLog final : public copier::OutputLog {
 public:
  void append(std::string_view text) override {
    text_.append(text);
    if (onAppend) onAppend(text);
  }
  const std::string& text() const { return text_; }
  std::function<void(std::string_view)> onAppend;

 private:
  std::string text_;
};

}  // namespace testsupport
