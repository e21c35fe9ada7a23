/*
 * Checks how log entries reach the replaceable sink, and how the default sink behaves when many
 * threads log at once. The first two tests put their own sinks in place and compare the text that
 * arrives. The last one points standard error at a file, logs from several threads, then reads the
 * file back. The sink is shared by the whole process, so a test that sets one puts the previous
 * one back.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using testsupport::LogCapture;

TEST(Log, EntriesGoThroughTheSinkOneEachCall) {
  LogCapture log;
  // With no argument after it, the mark stays in the entry as written.
  platform::NSLog("plain %@ entry");
  platform::NSLog("Ooops. %@ has no %@", std::string("ABC123"), nullptr);
  platform::NSLog(std::string_view("line\nfeed kept"));
  EXPECT_EQ(log.entries(),
            (std::vector<std::string>{"plain %@ entry", "Ooops. ABC123 has no (null)", "line\nfeed kept"}));
}

TEST(Log, SetLogSinkReturnsThePreviousSink) {
  std::vector<std::string> first, second;
  // The lambdas hold references to local vectors, so the original sink must be back before this
  // test returns.
  platform::LogSink original = platform::setLogSink([&](std::string_view e) { first.emplace_back(e); });
  platform::NSLog("one");
  platform::LogSink firstSink = platform::setLogSink([&](std::string_view e) { second.emplace_back(e); });
  platform::NSLog("two");
  // The returned sink must still work when set again: "three" lands in first, not in second.
  platform::setLogSink(std::move(firstSink));
  platform::NSLog("three");
  platform::setLogSink(std::move(original));
  EXPECT_EQ(first, (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(second, std::vector<std::string>{"two"});
}

// The default sink writes each entry and its line feed in one write, so long entries from
// several threads land whole, one per line, in a file opened for appending.
TEST(Log, DefaultSinkWritesWholeLinesFromManyThreads) {
  testsupport::TempFolder folder;
  const std::string path = folder.path("stderr.log");
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  ASSERT_GE(file, 0);
  // Text still buffered for stderr goes out before the descriptor changes, or it could end up
  // among the counted lines.
  std::fflush(stderr);
  int savedStderr = ::dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);

  platform::LogSink previous = platform::setLogSink(nullptr);
  constexpr int kThreads = 8;
  constexpr int kEntries = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Longer than a pipe's atomic size, so two writes per entry would show.
      std::string body(20000, static_cast<char>('a' + t));
      for (int i = 0; i < kEntries; ++i) platform::NSLog(std::string_view(body));
    });
  }
  // Joining comes before the sink and descriptor are restored; a thread still logging would send
  // entries past the file.
  for (auto& th : threads) th.join();
  platform::setLogSink(std::move(previous));
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);

  std::ifstream in(path, std::ios::binary);
  std::map<char, int> wholeLines;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_EQ(line.size(), 20000u) << "line " << lines << " is torn";
    // The size check above guarantees that line[0] exists.
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "line " << lines << " is mixed";
    ++wholeLines[line[0]];
  }
  EXPECT_EQ(lines, kThreads * kEntries);
  // The total of 8 * 40 = 320 could hide one thread's lost entry behind another's extra one, so
  // each letter is counted too.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wholeLines[static_cast<char>('a' + t)], kEntries);
}

}  // namespace
