// Captures the system-log entries written while it lives, one string per entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Log.h"

namespace testsupport {

class LogCapture {
 public:
  LogCapture() : previous_(platform::setLogSink([this](std::string_view entry) { entries_.emplace_back(entry); })) {}
  ~LogCapture() { platform::setLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& entries() const { return entries_; }
  void clear() { entries_.clear(); }

 private:
  std::vector<std::string> entries_;
  platform::LogSink previous_;
};

}  // namespace testsupport
