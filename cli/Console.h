// Standard output and standard error of one bindle-cli invocation: the output log, the rows
// of --tree, one-line messages, and the progress line, kept from writing over each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "copier/Gather.h"

namespace cli {

class Console {
 public:
  enum class LogMode {
    Full,          // every byte of the log, as appended
    CouldntLines,  // only the log's lines that begin "Couldn't", each ended by a line feed (--quiet)
    None           // nothing (--tree, or --report - which takes standard output)
  };

  // `progress`: draw a progress line on standard error (only when it is a terminal).
  Console(LogMode mode, bool progress);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The output log, in the pieces it is appended in; from any thread.
  void appendLog(std::string_view text);
  // Text for standard output that is not the log (the rows of --tree).
  void writeOutput(std::string_view text);
  // Writes out what is buffered at the end of a run, so that what follows on standard error
  // comes after it; on a terminal an unfinished last line is ended first.
  void endOfRun();
  // Erases the progress line and writes out everything buffered; the end of the output.
  void close();
  // False once anything could not be written to standard output (said once, on standard error).
  bool outputOk() const;
  // Listings that a reader may cut short (--tree): a pipe closed by its reader ends the
  // output without a word, as it does for ls; outputOk() is still false after it.
  void setQuietOnClosedPipe(bool quiet);
  // True when standard output was a pipe that its reader closed.
  bool pipeClosed() const;

  // One line on standard error (a line feed is added), the progress line erased first.
  void errorLine(std::string_view line);

  void progress(const copier::GatherProgress& progress);
  // The progress line is drawn (standard error is a terminal and progress was asked for).
  bool showsProgress() const { return progressEnabled_; }
  void clearProgress();

 private:
  void writeStdout(std::string_view text);
  void flushLocked();
  void eraseProgressLocked();
  void writeStderrLocked(std::string_view text);
  std::string progressText(const copier::GatherProgress& p);

  mutable std::mutex mutex_;
  LogMode mode_;
  bool stdoutIsTerminal_;
  bool progressEnabled_;
  bool outputFailed_ = false;
  bool quietOnClosedPipe_ = false;
  bool pipeClosed_ = false;
  std::string buffer_;       // standard output not yet written
  std::string partialLine_;  // CouldntLines: the line being appended; a terminal: its unfinished line
  bool progressShown_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
  copier::GatherProgress::Phase lastPhase_ = copier::GatherProgress::Phase::Done;
  std::chrono::steady_clock::time_point copyStart_{};
  std::uint64_t copyStartBytes_ = 0;
};

}  // namespace cli
