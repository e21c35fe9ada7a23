#include "platform/Log.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/SystemCall.h"

namespace platform {
namespace {

// One write(2) per entry, so entries from several threads or processes never interleave.
// Nowhere is left to report a failing log.
void writeToStandardError(std::string_view entry) {
  std::string line;
  line.reserve(entry.size() + 1);
  line.append(entry);
  line.push_back('\n');
  writeAll(STDERR_FILENO, line);
}

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

LogSink setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  LogSink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

void NSLog(std::string_view entry) {
  LogSink sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink = currentSink();
  }
  // Called outside the lock so that a sink may itself log or swap the sink.
  if (sink) {
    sink(entry);
  } else {
    writeToStandardError(entry);
  }
}

}  // namespace platform
