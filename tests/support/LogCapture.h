// Captures the system-log entries written while it lives, one string per entry; or, as
// QuietLog, only keeps them out of the test's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace testsupport {

class LogCapture {
 public:
  // With `keep` false the entries are dropped as they come.
  explicit LogCapture(bool keep = true)
      : previous_(platform::setLogSink([this, keep](std::string_view entry) {
          if (keep) entries_.emplace_back(entry);
        })) {}
  ~LogCapture() { platform::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
  platform::LogSink previous_;
};

// Swallows the system-log entries written while it lives (the model reports shared
// references and absent objects there) for tests that do not look at them.
class QuietLog : public LogCapture {
 public:
  QuietLog() : LogCapture(false) {}
};

}  // namespace testsupport
