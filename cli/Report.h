// The JSON report of one bindle-cli invocation (--report FILE): every run's entries in list
// order with their outcomes, what was left behind, and the totals.
#pragma once

#include <memory>
#include <string>

#include "app/ZQBindleAppDelegate.h"
#include "cli/Options.h"
#include "platform/OutputFile.h"

namespace cli {

// The report's format; raised whenever a field changes meaning or goes away.
inline constexpr int kReportVersion = 1;

struct RunRecord {
  std::string path;  // as opened, absolute
  std::string package;
  std::string projectFolder;  // empty when the project could not be opened
  const RunResult& result;
  double seconds = 0;
};

class Report {
 public:
  // Prepares FILE now, before any run (see platform::OutputFile: a link at that name is
  // replaced, never followed), or takes standard output for "-"; nullptr and the reason when
  // it cannot be written.
  static std::unique_ptr<Report> open(const std::string& file, const Options& options, std::string& error);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void addRun(const RunRecord& run);
  // Writes the whole document; false and the reason when it could not be written.
  bool write(int exitStatus, std::string& error);

 private:
  struct Document;
  Report(std::unique_ptr<platform::OutputFile> file, std::unique_ptr<Document> document);

  std::unique_ptr<platform::OutputFile> file_;  // null for standard output
  std::unique_ptr<Document> document_;
};

}  // namespace cli
