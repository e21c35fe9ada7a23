// The system log: every entry goes through NSLog, one entry per call.
#pragma once

#include <functional>
#include <string_view>

#include "platform/Format.h"

namespace platform {

using LogSink = std::function<void(std::string_view entry)>;

// Routes every later entry to `sink`; an empty sink restores the default (standard error,
// one write per entry followed by a line feed). Returns the previous sink.
LogSink setLogSink(LogSink sink);

void NSLog(std::string_view entry);

template <class... Args>
void NSLog(std::string_view format, const Args&... args) {
  NSLog(std::string_view(stringWithFormat(format, args...)));
}

}  // namespace platform
