/*
 * Keeps the log on standard output and the progress line and messages on standard error from
 * mixing, with one mutex around the public calls that write. Output text gathers in a buffer,
 * filtered by the log mode, and leaves through a single write path that remembers the first
 * failure. In full mode a terminal gets whole lines at once, anything else large pieces. The
 * progress line is erased before other text reaches the terminal, and a later report draws it
 * again. A held-back unfinished line is written by endOfRun alone, so that has to run before
 * close.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/SystemCall.h"
#include "platform/Units.h"

namespace cli {
namespace {

// Standard output is written in pieces of this size when it is not a terminal: a big
// project's run appends hundreds of thousands of pieces.
constexpr std::size_t kFlushSize = std::size_t(1) << 20;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::string_view kFailure = "Couldn't";

// Rounds to the nearest second first, so 89.6 becomes 90 and prints as 1:30; minutes are not split
// into hours.
std::string minutesAndSeconds(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// Asked anew for each draw, so a resized window is followed; 80 is used when the size can't be had
// or is 0.
std::size_t terminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

Console::Console(LogMode mode, bool progress)
    : mode_(mode),
      stdoutIsTerminal_(::isatty(STDOUT_FILENO) == 1),
      progressEnabled_(progress && ::isatty(STDERR_FILENO) == 1) {}

Console::~Console() { close(); }

void Console::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  eraseProgressLocked();
  flushLocked();
}

void Console::appendLog(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (mode_) {
    case LogMode::None:
      return;
    case LogMode::Full:
      if (stdoutIsTerminal_) {
        // Whole lines only, so that the cursor is at the start of a line whenever the
        // progress line is drawn.
        partialLine_ += text;
        const std::size_t end = partialLine_.rfind('\n');
        if (end == std::string::npos) return;
        buffer_.append(partialLine_, 0, end + 1);
        partialLine_.erase(0, end + 1);
        flushLocked();
      } else {
        buffer_ += text;
        if (buffer_.size() >= kFlushSize) flushLocked();
      }
      return;
    case LogMode::CouldntLines:
      while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // A line may come in several pieces, so it is put together before its start is tested:
        // "Could" and then "n't open A\n" still counts as a failure. Without a line feed substr
        // takes the whole rest, which waits in partialLine_.
        partialLine_ += text.substr(0, lf);
        if (lf == std::string_view::npos) return;
        if (partialLine_.starts_with(kFailure)) {
          buffer_ += partialLine_;
          buffer_ += '\n';
        }
        partialLine_.clear();
        text.remove_prefix(lf + 1);
      }
      if (buffer_.size() >= kFlushSize) flushLocked();
      return;
  }
}

void Console::writeOutput(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_ += text;
  if (buffer_.size() >= kFlushSize || stdoutIsTerminal_) flushLocked();
}

void Console::endOfRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (mode_ == LogMode::CouldntLines) {
    if (partialLine_.starts_with(kFailure)) {
      buffer_ += partialLine_;
      buffer_ += '\n';
    }
    partialLine_.clear();
  } else if (!partialLine_.empty()) {
    // A terminal only: the log's last line has no line feed of its own.
    buffer_ += partialLine_;
    buffer_ += '\n';
    partialLine_.clear();
  }
  flushLocked();
}

bool Console::outputOk() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !outputFailed_;
}

void Console::setQuietOnClosedPipe(bool quiet) {
  std::lock_guard<std::mutex> lock(mutex_);
  quietOnClosedPipe_ = quiet;
}

bool Console::pipeClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pipeClosed_;
}

// Callers of the Locked methods hold mutex_, which is not recursive, so these must not call a
// public method that locks.
void Console::flushLocked() {
  if (buffer_.empty()) return;
  if (stdoutIsTerminal_) eraseProgressLocked();
  writeStdout(buffer_);
  // Emptied even when the write failed, so a run whose output is gone doesn't pile up text in
  // memory.
  buffer_.clear();
}

void Console::writeStdout(std::string_view text) {
  if (outputFailed_) return;
  if (platform::writeAll(STDOUT_FILENO, text)) return;
  // A closed pipe or a full disk: the run goes on, and says so once.
  const int error = errno;
  // errno was copied first because the writes to standard error below can change it. From here on
  // writeStdout drops everything.
  outputFailed_ = true;
  pipeClosed_ = error == EPIPE;
  if (pipeClosed_ && quietOnClosedPipe_) return;
  // flushLocked erases the progress line only when standard output is a terminal, so with a pipe
  // or a file it may still be shown here.
  eraseProgressLocked();
  writeStderrLocked(std::string("bindle-cli: could not write the output log to standard output: ") +
                    std::strerror(error) + "\n");
}

void Console::errorLine(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  eraseProgressLocked();
  std::string text(line);
  text += '\n';
  writeStderrLocked(text);
}

void Console::writeStderrLocked(std::string_view text) { platform::writeAll(STDERR_FILENO, text); }

void Console::eraseProgressLocked() {
  if (!progressShown_) return;
  writeStderrLocked("\r\x1b[K");
  progressShown_ = false;
}

void Console::clearProgress() {
  std::lock_guard<std::mutex> lock(mutex_);
  eraseProgressLocked();
}

void Console::progress(const copier::GatherProgress& p) {
  using Phase = copier::GatherProgress::Phase;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!progressEnabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (p.phase == Phase::Done) {
    eraseProgressLocked();
    lastPhase_ = p.phase;
    return;
  }
  // Bytes already counted at the first Copying report are left out of the rate. Done is recorded
  // above so that the next run starts its clock here again.
  if (p.phase == Phase::Copying && lastPhase_ != Phase::Copying) {
    copyStart_ = now;
    copyStartBytes_ = p.bytesDone;
  }
  const bool phaseChanged = p.phase != lastPhase_;
  lastPhase_ = p.phase;
  if (!phaseChanged && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  std::string text = progressText(p);
  const std::size_t width = terminalWidth();
  // One column stays free so that the line doesn't wrap; the erase sequence clears a single row,
  // and a wrapped line would leave its first row behind.
  if (text.size() >= width) text.resize(width - 1);
  writeStderrLocked("\r" + text + "\x1b[K");
  progressShown_ = true;
}

std::string Console::progressText(const copier::GatherProgress& p) {
  using Phase = copier::GatherProgress::Phase;
  switch (p.phase) {
    case Phase::Reading:
      return "Reading the project file...";
    case Phase::Listing:
      return "Listing: " + platform::formattedCount(p.entriesDone) + " entries";
    case Phase::Planning:
      return p.entriesTotal ? "Planning " + platform::formattedCount(p.entriesTotal) + " entries..." : "Planning...";
    case Phase::Copying:
    case Phase::Done:
      break;
  }
  // A total of 0 bytes is one not known (yet).
  std::string text = "Copying: " + platform::formattedCount(p.entriesDone) + "/" +
                     platform::formattedCount(p.entriesTotal) + " entries, " +
                     platform::formattedByteCount(p.bytesDone);
  if (p.bytesTotal >= p.bytesDone && p.bytesTotal > 0) text += "/" + platform::formattedByteCount(p.bytesTotal);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart_).count();
  if (elapsed < 0.5) return text;
  std::optional<double> left;
  if (p.bytesDone > copyStartBytes_) {
    // With 10 MB counted at the start, 60 MB now and 5 seconds gone, the rate is 10 MB/s; a total
    // of 160 MB then leaves 0:10.
    const double rate = static_cast<double>(p.bytesDone - copyStartBytes_) / elapsed;
    text += ", " + platform::formattedByteCount(static_cast<std::uint64_t>(rate)) + "/s";
    if (p.bytesTotal > p.bytesDone) left = static_cast<double>(p.bytesTotal - p.bytesDone) / rate;
  }
  // Without a usable byte total the entries give the estimate: 200 of 800 in 10 seconds leave 600
  // at 0.05 seconds each, 0:30.
  if (!left && p.entriesDone > 0 && p.entriesTotal > p.entriesDone) {
    left = elapsed / static_cast<double>(p.entriesDone) * static_cast<double>(p.entriesTotal - p.entriesDone);
  }
  if (left) text += ", " + minutesAndSeconds(*left) + " left";
  return text;
}

}  // namespace cli
