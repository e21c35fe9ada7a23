// bindle-cli: the window's open-file runs without a window. The output log goes to standard
// output exactly as appended; the summary of each run, the progress line and the system log
// go to standard error.
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/SystemLogNotes.h"
#include "app/ZQBindleAppDelegate.h"
#include "cli/Console.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "cli/Signals.h"
#include "copier/LexicalPath.h"
#include "copier/ListDestination.h"
#include "platform/FileManager.h"
#include "platform/Log.h"
#include "platform/PathUtilities.h"
#include "platform/ProcessExit.h"
#include "platform/Units.h"
#include "plist/Json.h"

namespace {

using cli::Console;

// The output log of a run, handed to the console.
class ConsoleLog final : public TextStorage {
 public:
  explicit ConsoleLog(Console& console) : console_(console) {}
  void appendString(std::string_view text) override { console_.appendLog(text); }

 private:
  Console& console_;
};

// The output log of a --list run, whose standard output holds the list alone: only the
// listing's own "Couldn't" lines, which nothing else reports, go to standard error. The
// copy's failures reach it through the system log ("Couldn't Copy PATH: REASON"), and a
// project that cannot be opened through the run's one-line reason.
class ListRunLog final : public TextStorage {
 public:
  explicit ListRunLog(Console& console) : console_(console) {}
  void appendString(std::string_view text) override {
    while (!text.empty()) {
      const std::size_t lf = text.find('\n');
      if (line_.size() < 65536) line_ += text.substr(0, lf);
      if (lf == std::string_view::npos) return;
      endLine();
      text.remove_prefix(lf + 1);
    }
  }
  // Ends an unfinished last line.
  void endLine() {
    const std::string_view line = std::string_view(line_).substr(std::min(line_.size(), line_.find_first_not_of('\t')));
    if (line.starts_with("Couldn't ") && !line.starts_with("Couldn't Copy: ") &&
        !line.starts_with("Couldn't Open Project: ") && !line.starts_with("Couldn't Finish: ")) {
      console_.errorLine(line);
    }
    line_.clear();
  }

 private:
  Console& console_;
  std::string line_;
};

// Where system-log entries go. Entries written while a project is being read are held until
// the run gets past the open: when the open fails, its one-line reason says it all, and the
// reader's and inflation's notes are shown only with --verbose. Notes on the project's own
// oddities (placeholders, unknown classes, objects referred to twice) are shown only with
// --verbose too; everything else (why a copy failed, what a copy left out) always.
class SystemLog {
 public:
  SystemLog(Console& console, bool verbose) : console_(console), verbose_(verbose) {}

  void entry(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (verbose_) {
      console_.errorLine(text);
    } else if (holding_) {
      held_.emplace_back(text);
    } else if (!systemlognotes::isOddity(text)) {
      console_.errorLine(text);
    }
  }

  void beginRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }

  // The run has got past reading and inflating the project.
  void opened() {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseLocked(true);
  }

  void endRun(bool openFailed) {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseLocked(!openFailed);
  }

 private:
  void releaseLocked(bool show) {
    if (!holding_) return;
    holding_ = false;
    if (show) {
      for (const std::string& text : held_) {
        if (!systemlognotes::isOddity(text)) console_.errorLine(text);
      }
    }
    held_.clear();
  }

  std::mutex mutex_;
  Console& console_;
  bool verbose_;
  bool holding_ = false;
  std::vector<std::string> held_;
};

class Progress final : public copier::ProgressObserver {
 public:
  Progress(Console& console, SystemLog& systemLog) : console_(console), systemLog_(systemLog) {}
  void gatherProgress(const copier::GatherProgress& progress) override {
    if (progress.phase != copier::GatherProgress::Phase::Reading) systemLog_.opened();
    console_.progress(progress);
  }
  bool showsByteTotal() const override { return console_.showsProgress(); }

 private:
  Console& console_;
  SystemLog& systemLog_;
};

// Writes the browser's rows, every expandable item expanded, through the delegate's
// data-source operations alone.
class TreePrinter {
 public:
  TreePrinter(const ZQBindleAppDelegate& delegate, Console& console) : delegate_(delegate), console_(console) {}

  void printChildren(const BrowserItem* parent, std::size_t depth) {
    const std::int32_t n = delegate_.outlineViewNumberOfChildrenOfItem(parent);
    // Nobody reads any more (a closed pipe): the rest would be written into nothing.
    for (std::int32_t i = 0; i < n && console_.outputOk() && !cutShort(); ++i) {
      std::shared_ptr<BrowserItem> child = delegate_.outlineViewChildOfItem(i, parent);
      if (!child) continue;
      printRow(*child, depth);
      // An item among its own ancestors would expand forever, and shared nodes can nest
      // groups deeper than any one inflation reached: show such a row, but not its children.
      if (depth < static_cast<std::size_t>(PBXArchive::kMaxInflationDepth) &&
          delegate_.outlineViewIsItemExpandable(child.get()) && ancestors_.insert(child.get()).second) {
        printChildren(child.get(), depth + 1);
        ancestors_.erase(child.get());
      }
    }
  }

  // True once the tree has more rows than a listing walks: groups that name one another more
  // than once would expand into 2^40 rows.
  bool cutShort() const { return rows_ > copier::kMaxListedItems; }

 private:
  void printRow(const BrowserItem& item, std::size_t depth) {
    ++rows_;
    // Control characters escaped as in the log, so that no name can forge a row.
    line_.assign(2 * depth, ' ');
    line_ += copier::escapedForLog(delegate_.outlineViewObjectValueForItem(&item));
    line_ += '\n';
    console_.writeOutput(line_);
  }

  const ZQBindleAppDelegate& delegate_;
  Console& console_;
  std::unordered_set<const BrowserItem*> ancestors_;
  std::string line_;
  std::size_t rows_ = 0;
};

bool runFailed(const RunResult& r) {
  if (r.openFailure || r.couldntLines > 0 || r.listing.failures > 0) return true;
  if (!r.gather) return false;
  const copier::GatherSummary& s = r.gather->summary;
  return s.couldntLines > 0 || s.failed > 0 || s.missing > 0;
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// The run's one summary line: what was done, how much, how long, and where to.
std::string summaryLine(const std::string& package, const RunResult& r, const cli::Options& options, double seconds) {
  const bool dryRun = options.dryRun;
  const bool refresh = options.refresh || options.update;
  std::string line = "bindle-cli: " + copier::escapedForLog(package) + ": ";
  if (!r.gather)
    return line + "listed " + platform::formattedCount(r.listing.entries.size()) + " entries in " +
           secondsText(seconds) + "; nothing was copied";
  const copier::GatherResult& g = *r.gather;
  const copier::GatherSummary& s = g.summary;
  if (dryRun) {
    line += platform::formattedCount(s.wouldCopy) + " would be copied (" + platform::formattedByteCount(s.bytesCopied) +
            ")";
  } else {
    line += platform::formattedCount(s.copied) + " copied (" + platform::formattedByteCount(s.bytesCopied) + ")";
  }
  line += ", " + platform::formattedCount(s.unchanged) + " unchanged, " + platform::formattedCount(s.missing) +
          " missing, " + platform::formattedCount(s.failed) + " failed";
  if (s.differs > 0 && !refresh) {
    line += " (" + platform::formattedCount(s.differs) + (s.differs == 1 ? " differs" : " differ") +
            " from the source: --refresh replaces " + (s.differs == 1 ? "it)" : "them)");
  }
  if (options.update) {
    line += ", " + platform::formattedCount(s.removed) + (dryRun ? " would be removed" : " removed");
  }
  if (s.notListed > 0) line += ", " + platform::formattedCount(s.notListed) + " not listed";
  if (s.linksKeptOutside > 0) {
    line += ", " + platform::formattedCount(s.linksKeptOutside) +
            (s.linksKeptOutside == 1 ? " link kept pointing outside" : " links kept pointing outside");
  }
  if (s.excludedByPattern > 0) line += ", " + platform::formattedCount(s.excludedByPattern) + " excluded by pattern";
  line += s.cancelled ? ", interrupted after " : " in ";
  line += secondsText(seconds);
  line += ", " + platform::formattedCount(s.leftBehind) + " left behind";
  if (!g.notWritten.empty()) return line + "; " + g.notWritten;
  line += dryRun ? ", would gather into " : ", gathered into ";
  line += copier::escapedForLog(g.gatheredFolder);
  return line;
}

// When a run gathered nothing because the project folder cannot be written (a read-only
// working copy, a mounted disk image), the one line that says so and where else to gather.
std::optional<std::string> readOnlyHint(const RunResult& r, const cli::Options& options) {
  if (!r.gather || r.gather->notWritten.empty() || options.output || options.archive) return std::nullopt;
  const std::string folder = platform::stringByDeletingLastPathComponent(r.gather->gatheredFolder);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EROFS)) {
    return std::nullopt;
  }
  return "bindle-cli: the project folder " + copier::escapedForLog(folder) +
         " cannot be written; gather into another folder with --output DIR, or into an archive with --archive FILE";
}

// --list: the sources of what the gather of one project would write, each ended by a line
// feed (a NUL with -0), on standard output, and a summary on standard error unless quiet.
// A name with a line feed cannot be told from two names in a list of lines: such a list is
// not written at all. False when the list was not written.
bool printList(Console& console, const cli::Options& options, const std::string& package,
               const std::vector<std::string>& sources, const copier::GatherSummary& summary, double seconds) {
  if (!options.nulSeparated) {
    for (const std::string& source : sources) {
      if (source.find('\n') == std::string::npos) continue;
      console.errorLine("bindle-cli: " + copier::escapedForLog(source) +
                        ": a name with a line feed cannot be listed one a line; nothing was listed (use -0)");
      return false;
    }
  }
  const char end = options.nulSeparated ? '\0' : '\n';
  std::string text;
  for (const std::string& source : sources) {
    text += source;
    text += end;
    if (text.size() >= (1 << 16)) {
      console.writeOutput(text);
      text.clear();
    }
  }
  console.writeOutput(text);
  if (!options.quiet) {
    std::string line = "bindle-cli: " + copier::escapedForLog(package) + ": listed " +
                       platform::formattedCount(sources.size()) + (sources.size() == 1 ? " path" : " paths") +
                       " to gather (" + platform::formattedByteCount(summary.bytesCopied) + "), " +
                       platform::formattedCount(summary.missing) + " missing, " +
                       platform::formattedCount(summary.failed) + " failed";
    if (summary.excludedByPattern > 0) {
      line += ", " + platform::formattedCount(summary.excludedByPattern) + " excluded by pattern";
    }
    if (summary.notListed > 0) line += ", " + platform::formattedCount(summary.notListed) + " not listed";
    console.errorLine(line + " in " + secondsText(seconds));
  }
  return true;
}

int printJson(const std::string& file) {
  // One large buffer: a big document's JSON is written in many pieces.
  static char outputBuffer[1 << 20];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  plist::ReadError error;
  switch (plist::writeJsonOfFile(file, stdout, &error)) {
    case plist::JsonFileResult::Written:
      if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
      // A reader that has read enough (`| head`) ends the dump without a word, as for ls.
      if (errno == EPIPE) return 0;
      break;
    case plist::JsonFileResult::Unreadable:
      // The path and why, in one line.
      std::fprintf(stderr, "bindle-cli: %s\n", copier::escapedForLog(error.message()).c_str());
      return 1;
    case plist::JsonFileResult::WriteFailed:
      if (errno == EPIPE) return 0;
      break;
  }
  std::fputs("bindle-cli: could not write the JSON to standard output\n", stderr);
  return 1;
}

// True when an output at `file` would be written inside one of the project packages that
// the command reads (a slip such as "--report App.xcodeproj/project.pbxproj").
bool insideAPackage(const std::string& file, const std::vector<std::string>& paths) {
  const std::string absolute = platform::absolutePathFromWorkingDirectory(file);
  const std::optional<std::string> folder = platform::realPath(platform::stringByDeletingLastPathComponent(absolute));
  if (!folder) return false;
  const std::string report = *folder + "/" + platform::lastPathComponent(absolute);
  for (const std::string& given : paths) {
    std::string package = platform::absolutePathFromWorkingDirectory(given);
    if (!platform::isProjectPackagePath(package) && !copier::isWorkspacePackagePath(package)) {
      package = platform::stringByDeletingLastPathComponent(package);
    }
    const std::optional<std::string> real = platform::realPath(package);
    if (real && report.rfind(*real + "/", 0) == 0) return true;
  }
  return false;
}

// True when an archive at `file` would be written inside the gathered folder of one of the
// projects the command reads ("<folder>/<folder's name>" or "<folder>/<name> (gathered N)"),
// which a folder gather makes or has made: the archive would gather itself.
bool insideAGatheredFolder(const std::string& file, const std::vector<std::string>& paths) {
  // The nearest folder above the archive that exists, with its links resolved, and the rest
  // of the path as given: a gathered folder not made yet counts too.
  std::string rest;
  std::string folder = copier::lexicallyNormal(platform::absolutePathFromWorkingDirectory(file));
  std::optional<std::string> existing;
  while (!(existing = platform::realPath(folder)) && folder != "/") {
    rest = "/" + platform::lastPathComponent(folder) + rest;
    folder = platform::stringByDeletingLastPathComponent(folder);
  }
  if (!existing) return false;
  const std::string archive = (*existing == "/" ? std::string() : *existing) + rest;
  for (const std::string& given : paths) {
    std::string projectFolder = platform::absolutePathFromWorkingDirectory(given);
    if (platform::isProjectPackagePath(projectFolder)) {
      projectFolder = platform::stringByDeletingLastPathComponent(projectFolder);
    } else if (bool isFolder = false; !platform::fileExistsAtPath(projectFolder, isFolder) || !isFolder) {
      // The project file inside a package.
      projectFolder =
          platform::stringByDeletingLastPathComponent(platform::stringByDeletingLastPathComponent(projectFolder));
    }
    const std::optional<std::string> real = platform::realPath(projectFolder);
    if (!real) continue;
    const std::string name = platform::lastPathComponent(copier::lexicallyNormal(projectFolder));
    const std::string prefix = (*real == "/" ? std::string() : *real) + "/";
    if (!archive.starts_with(prefix)) continue;
    const std::string below = archive.substr(prefix.size());
    const std::string first = below.substr(0, below.find('/'));
    if (first == below) continue;  // beside the project's files, not inside a folder
    if (first == name || first.starts_with(name + " (gathered")) return true;
  }
  return false;
}

// With --output every project's gathered folder goes into the one folder, named after its
// project folder: two different project folders of one name would gather into one another's.
std::optional<std::string> sameGatheredName(const std::vector<std::string>& paths) {
  std::map<std::string, std::pair<std::string, std::string>> byName;  // name -> project folder, PATH
  for (const std::string& given : paths) {
    std::string folder = platform::absolutePathFromWorkingDirectory(given);
    if (platform::isProjectPackagePath(folder) || copier::isWorkspacePackagePath(folder)) {
      folder = platform::stringByDeletingLastPathComponent(folder);
    } else if (bool isFolder = false; !platform::fileExistsAtPath(folder, isFolder) || !isFolder) {
      folder = platform::stringByDeletingLastPathComponent(platform::stringByDeletingLastPathComponent(folder));
    }
    folder = platform::realPath(folder).value_or(copier::lexicallyNormal(folder));
    const auto [it, added] = byName.emplace(platform::lastPathComponent(folder), std::make_pair(folder, given));
    if (!added && it->second.first != folder) {
      return it->second.second + " and " + given + " would both be gathered into a folder named " + it->first;
    }
  }
  return std::nullopt;
}

// glibc grows a heap by what one allocation needs: the main thread's with brk, every other
// thread's arena with mprotect, each call holding the process's memory map lock for writing,
// so that no other thread can take a page fault meanwhile. A gather of 100,000 files made
// some 4,600 such calls, most of them from the threads that plan and that look for what is
// left behind, while the copy's workers and the listing waited on the lock; growing by 16 MB
// at a time makes under a hundred and took a tenth off the run. The pages are not touched
// before they are used, so the peak is the same.
void growHeapsInLargeSteps() {
#if defined(__GLIBC__)
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  growHeapsInLargeSteps();
  const cli::Parsed parsed = cli::parseCommandLine(argc, argv);
  if (!parsed.options) return parsed.exitStatus;
  const cli::Options& options = *parsed.options;
  if (options.json) {
    // A closed pipe is an EPIPE to see, not a signal that ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    return printJson(*options.json);
  }
  if (options.tree && options.report == "-") {
    return cli::usageError("--tree and --report - both write to standard output");
  }

  cli::installSignalHandlers();

  // The report is opened before anything is copied: a report that cannot be written stops
  // the command before it has done anything.
  std::unique_ptr<cli::Report> report;
  if (options.report && *options.report != "-" && insideAPackage(*options.report, options.paths)) {
    return cli::usageError("--report " + *options.report + " lies inside a project package");
  }
  if (options.archive && insideAPackage(*options.archive, options.paths)) {
    return cli::usageError("--archive " + *options.archive + " lies inside a project package");
  }
  if (options.output && insideAPackage(*options.output + "/.", options.paths)) {
    return cli::usageError("--output " + *options.output + " lies inside a project package");
  }
  if (options.output) {
    if (std::optional<std::string> clash = sameGatheredName(options.paths)) {
      return cli::usageError("--output " + *options.output + ": " + *clash);
    }
  }
  if (options.archive && insideAGatheredFolder(*options.archive, options.paths)) {
    return cli::usageError("--archive " + *options.archive + " lies inside the gathered folder");
  }
  if (options.report) {
    std::string error;
    report = cli::Report::open(*options.report, options, error);
    if (!report) {
      std::fprintf(stderr, "bindle-cli: %s\n", error.c_str());
      return 2;
    }
  }

  Console::LogMode mode = Console::LogMode::Full;
  if (options.tree || options.list || options.report == "-") {
    mode = Console::LogMode::None;
  } else if (options.quiet) {
    mode = Console::LogMode::CouldntLines;
  }
  Console console(mode, !options.quiet);
  console.setQuietOnClosedPipe(options.tree || options.list);
  SystemLog systemLog(console, options.verbose);
  platform::setLogSink([&systemLog](std::string_view entry) { systemLog.entry(entry); });
  Progress progress(console, systemLog);

  ConsoleLog log(console);
  ListRunLog listLog(console);
  ZQBindleAppDelegate delegate;
  delegate.textView = options.list ? static_cast<TextStorage*>(&listLog) : &log;

  RunOptions runOptions;
  runOptions.listOnly = options.tree;
  runOptions.gather.jobs = options.jobs;
  runOptions.gather.dryRun = options.dryRun;
  runOptions.gather.refresh = options.refresh;
  runOptions.gather.dereference = options.dereference;
  runOptions.gather.differsHint = "run again with --refresh to replace it";
  runOptions.gather.archivePath = options.archive;
  runOptions.gather.outputFolder = options.output;
  runOptions.gather.update = options.update;
  runOptions.gather.excludePatterns = options.excludes;
  // A list walks what a gather would and writes nothing; what it leaves behind is not asked.
  if (options.list) runOptions.gather.findLeftBehind = false;
  runOptions.gather.compressionLevel = options.level;
  runOptions.gather.cancel = &cli::cancelFlag();
  runOptions.gather.progress = &progress;
  applyEnvironment(runOptions, std::getenv("BINDLE_JOBS"), std::getenv("BINDLE_NO_TMPFILE"));

  bool failed = false;
  // The newest run's result, kept to the end (see below).
  std::optional<RunResult> lastRun;
  // --list's destination of the newest run, kept to the end like it.
  std::unique_ptr<copier::ListDestination> listed;
  for (const std::string& given : options.paths) {
    if (cli::interruptingSignal() != 0) break;
    const std::string path = platform::absolutePathFromWorkingDirectory(given);
    systemLog.beginRun();
    // The open reports no progress of its own; a big project file takes a while to read.
    copier::GatherProgress reading;
    reading.phase = copier::GatherProgress::Phase::Reading;
    reading.currentPath = path;
    console.progress(reading);
    const auto start = std::chrono::steady_clock::now();
    lastRun.reset();
    listed.reset();
    if (options.list) {
      listed = std::make_unique<copier::ListDestination>(path);
      runOptions.destination = listed.get();
    }
    const RunResult& result = lastRun.emplace(delegate.openFileRun(path, runOptions));
    runOptions.destination = nullptr;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.list) listLog.endLine();
    console.clearProgress();
    systemLog.endRun(result.openFailure.has_value());
    console.endOfRun();

    const std::string package = delegate.projectPackage.value_or(std::string());
    // A project that could not be opened has no tree to show: its one-line reason says it all.
    if (options.tree && !result.openFailure) {
      TreePrinter printer(delegate, console);
      printer.printChildren(nullptr, 0);
      if (printer.cutShort()) {
        console.errorLine("bindle-cli: " + copier::escapedForLog(result.projectFile) + ": more than " +
                          platform::formattedCount(copier::kMaxListedItems) + " rows; the tree stops here");
        failed = true;
      }
    }
    if (result.openNote) console.errorLine("bindle-cli: " + copier::escapedForLog(*result.openNote));
    if (result.openFailure) {
      // One line, whatever the message holds.
      console.errorLine("bindle-cli: " + copier::escapedForLog(result.openFailure->message));
    } else if (listed && result.gather && !result.gather->summary.cancelled) {
      const std::string folder =
          !result.listing.projectFolders.empty() ? result.listing.projectFolders.front() : std::string();
      if (!printList(console, options, package, listed->sources(*result.gather, result.listing, folder, package),
                     result.gather->summary, seconds)) {
        failed = true;
      }
    } else if (!options.tree && !options.list && !options.quiet) {
      if (const std::optional<std::string> hint = readOnlyHint(result, options)) console.errorLine(*hint);
      console.errorLine(summaryLine(package, result, options, seconds));
    }
    failed = failed || runFailed(result);

    if (report) {
      std::string projectFolder;
      if (!result.openFailure) {
        projectFolder = !result.listing.projectFolders.empty() ? result.listing.projectFolders.front()
                        : delegate.pbxArchive                  ? delegate.pbxArchive->projectFolderPath()
                                                               : std::string();
      }
      report->addRun(cli::RunRecord{path, package, projectFolder, result, seconds});
    }
  }
  console.endOfRun();
  // A log that could not be written (a closed pipe, a full disk) is no success; the rows of
  // --tree cut short by their reader are.
  if (!console.outputOk() && !((options.tree || options.list) && console.pipeClosed())) failed = true;

  int status = failed ? 1 : 0;
  if (const int signal = cli::interruptingSignal()) status = 128 + signal;
  if (report) {
    std::string error;
    if (!report->write(status, error)) {
      console.errorLine("bindle-cli: " + error);
      if (status == 0) status = 1;
    }
  }
  platform::setLogSink({});
  console.close();
  platform::exitWithoutTeardown(status);
  return status;
}
