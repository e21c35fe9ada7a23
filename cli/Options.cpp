/*
 * Turns the command line into Options, or into an exit status with its message already printed.
 * CLI11 does the syntax, fills the fields of one Options object through references, and refuses
 * pairs declared as exclusive. What it can't express is checked afterwards, and that step also
 * changes the options: patterns from files join the excludes, and the output and archive paths
 * become absolute. Both stages report a usage error the same way, with a message on standard error
 * and status 2. Archive names and levels come from the copier's tables, so help, checks and
 * messages agree.
 */
#include "cli/Options.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string_view>

#include "copier/Destination.h"
#include "platform/FileManager.h"

#ifndef BINDLE_COMMIT
// Keeps versionText compiling when the build passes no commit; both macros there have to be string
// literals, since the compiler joins them with their neighbours.
#define BINDLE_COMMIT "unknown"
#endif

namespace cli {
namespace {

// The extension of an archive's format as people name it: ".tar.gz" for "A.TGZ".
std::string usualName(copier::ArchiveFormat format) {
  // The first entry of a format wins, so the order of the table decides which extension is its
  // usual one.
  for (const copier::ArchiveName& n : copier::archiveNames()) {
    if (n.format == format) return std::string(n.extension);
  }
  return std::string();
}

// What --level takes, for its help: ".zip 0-9 (6), ..., .tar.zst 1-19 (3)".
std::string levelsText() {
  std::string text;
  for (const copier::ArchiveName& n : copier::archiveNames()) {
    const std::optional<copier::CompressionLevels> levels = copier::compressionLevelsOf(n.format);
    // Formats without levels and second names of a format are left out: a .tgz entry has .tar.gz
    // as its usual name and is skipped.
    if (!levels || usualName(n.format) != n.extension) continue;
    if (!text.empty()) text += ", ";
    text += std::string(n.extension) + " " + std::to_string(levels->lowest) + "-" + std::to_string(levels->highest) +
            " (" + std::to_string(levels->usual) + ")";
  }
  return text;
}

// CLI11's messages, some of which span lines, as one line; "--jobs: 1 required N missing"
// as "--jobs needs a value".
std::string oneLine(std::string text) {
  // Has to come before the match, because "." in the pattern doesn't match a line feed.
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  static const std::regex kMissingValue(R"(^(-[^:]+): \d+ required .* missing$)");
  std::smatch m;
  if (std::regex_match(text, m, kMissingValue)) return m[1].str() + " needs a value";
  return text;
}

constexpr const char* kDescription =
    "Opens each PATH (a project package, its project.pbxproj, or a folder holding one package) in turn, lists its "
    "groups and files "
    "into the output log on standard output, and gathers every file the project refers to, with the "
    "package, into a folder beside it. A summary of each run goes to standard error.";

constexpr const char* kFooter =
    "Exit status: 0 when every run succeeded; 1 when anything could not be opened, copied or "
    "found (a \"Couldn't\" line, a missing or failed entry) or the log could not be written; 2 on a "
    "usage error; 130 or 143 when interrupted by SIGINT or SIGTERM.\n";

// The most an --exclude-from FILE may hold: a list of patterns is a few kilobytes, and a device
// or an endless pipe named by mistake must not hold the command up.
constexpr std::size_t kMaxExcludeFileBytes = 4 << 20;

// --exclude-from FILE: one pattern a line; empty lines and lines starting with "#" are skipped,
// a carriage return before the line feed is dropped. A NUL (which no pattern can hold) or more
// than kMaxExcludeFileBytes is refused.
std::optional<std::string> readExcludeFile(const std::string& file, std::vector<std::string>& patterns) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "re");
  if (!in) return "--exclude-from " + file + ": " + std::strerror(errno);
  std::string line;
  std::size_t lineNumber = 1, bytes = 0;
  std::optional<std::string> problem;
  int c;
  // Ends one line. The carriage return goes first, so that a line of only "\r" counts as empty;
  // "#" marks a comment only as the first character, and spaces are kept as part of the pattern.
  auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() != '#') patterns.push_back(line);
    line.clear();
    ++lineNumber;
  };
  while (!problem && (c = std::fgetc(in)) != EOF) {
    // Counted per byte read, line feeds included, so one endless line is stopped too: 4194304
    // bytes pass and the next one is refused.
    if (++bytes > kMaxExcludeFileBytes) {
      problem = "--exclude-from " + file + ": more than 4 MB of patterns";
    } else if (c == '\0') {
      problem = "--exclude-from " + file + ": line " + std::to_string(lineNumber) + " holds a NUL";
    } else if (c == '\n') {
      take();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  // The last line may lack its line feed; after a final line feed the pending line is empty and
  // nothing is added.
  if (!problem) take();
  // fgetc returns EOF for the end and for an error alike; ferror tells them apart and must be
  // asked before fclose.
  const bool failed = !problem && std::ferror(in);
  if (in != stdin) std::fclose(in);
  if (failed) return "--exclude-from " + file + ": couldn't read it";
  return problem;
}

// Checks that the options leave to the program: what CLI11's validators cannot say.
std::optional<std::string> invalidCombination(Options& o) {
  // --json stands alone: the exclusions in parseCommandLine and its check of PATH have already
  // refused everything else, so the other checks don't apply.
  if (o.json) {
    if (o.json->empty()) return "--json needs a FILE";
    return std::nullopt;
  }
  if (o.paths.empty()) return "no PATH given";
  for (const std::string& path : o.paths) {
    if (path.empty()) return "an empty PATH names no project";
  }
  if (o.report && o.report->empty()) return "--report needs a FILE (\"-\" for standard output)";
  if (o.nulSeparated && !o.list) return "-0 goes with --list";
  if (o.level && !o.archive) return "--level goes with --archive";
  // Patterns given directly are checked before the files add theirs. Keep the two loops apart:
  // readExcludeFile appends to o.excludes, which could invalidate an iteration over it.
  for (const std::string& pattern : o.excludes) {
    if (pattern.empty()) return "--exclude needs a PATTERN";
  }
  for (const std::string& file : o.excludeFrom) {
    if (std::optional<std::string> problem = readExcludeFile(file, o.excludes)) return *problem;
  }
  if (o.output) {
    const std::string& folder = *o.output;
    if (folder.empty()) return "--output needs a DIR";
    o.output = platform::absolutePathFromWorkingDirectory(folder);
    struct stat st;
    // stat follows links, so a link to a folder is accepted.
    if (::stat(o.output->c_str(), &st) != 0) return "--output " + folder + ": no such folder";
    if (!S_ISDIR(st.st_mode)) return "--output " + folder + ": not a folder";
  }
  if (o.archive) {
    if (o.paths.size() > 1) return "--archive takes one PATH, not " + std::to_string(o.paths.size());
    const std::string& file = *o.archive;
    const std::optional<copier::ArchiveFormat> format = copier::archiveFormatOf(file);
    if (!format) return "--archive " + file + ": the name must end in " + copier::archiveNamesText();
    if (o.level) {
      const std::string name = usualName(*format);
      const std::optional<copier::CompressionLevels> levels = copier::compressionLevelsOf(*format);
      if (!levels) return "--level: a " + name + " is not compressed, so it takes no level";
      if (*o.level < levels->lowest || *o.level > levels->highest) {
        return "--level " + std::to_string(*o.level) + ": a " + name + " takes a level from " +
               std::to_string(levels->lowest) + " to " + std::to_string(levels->highest);
      }
    }
    o.archive = platform::absolutePathFromWorkingDirectory(file);
    struct stat st;
    // lstat looks at the name itself, so a link that points nowhere also counts as existing.
    if (::lstat(o.archive->c_str(), &st) == 0) return "--archive " + file + ": it exists already";
  }
  return std::nullopt;
}

// The help lists each option with its value's name alone; what excludes what is said by the
// usage error when it happens.
class HelpFormatter final : public CLI::Formatter {
 public:
  // Replaces CLI11's own text after the option name, such as types and exclusions. An option that
  // takes a value therefore shows it only when option_text is set for it.
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
  }
};

// --jobs N: a whole number of workers.
std::string checkJobs(const std::string& value) {
  // At most four digits keep stoi within range; "+4", "" and "00012" are refused here, "0" and
  // "9999" by the range check. An empty result tells CLI11 that the value is good.
  const bool digits = !value.empty() && value.size() <= 4 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoi(value) < 1 || std::stoi(value) > 4096) {
    return "expects a number of workers from 1 to 4096, not \"" + value + "\"";
  }
  return std::string();
}

}  // namespace

int usageError(const std::string& message) {
  std::fprintf(stderr, "bindle-cli: %s (try --help)\n", message.c_str());
  return 2;
}

std::string versionText() { return "bindle-cli " BINDLE_VERSION " (commit " BINDLE_COMMIT ")\n"; }

// On success the Options come with status 0; otherwise there are none and the status is what the
// process should exit with, 0 after help or the version, 2 after a usage error.
Parsed parseCommandLine(int argc, const char* const* argv) {
  Options o;
  CLI::App app(kDescription, "bindle-cli");
  app.footer(kFooter);
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(18);
  app.formatter(formatter);

  app.add_option(
         "PATH", o.paths,
         "project packages (.xcodeproj, .xcode, .pbproj), project.pbxproj files, or folders holding one package")
      ->option_text("...");
  CLI::Option* tree = app.add_flag("--tree", o.tree, "print the project browser's rows; writes nothing");
  CLI::Option* dryRun = app.add_flag("-n,--dry-run", o.dryRun,
                                     "say what each entry's copy would do (\"Would Copy\", \"Missing\"); "
                                     "writes nothing");
  CLI::Option* report = app.add_option(
      "--report", o.report, "write a JSON report of every run to FILE (\"-\": standard output, instead of the log)");
  report->option_text("FILE");
  CLI::Option* quiet =
      app.add_flag("-q,--quiet", o.quiet, "print only errors: the log's \"Couldn't\" lines, no summary or progress");
  CLI::Option* verbose = app.add_flag("-v,--verbose", o.verbose,
                                      "also print the system log's notes on the project's own oddities "
                                      "(placeholders, unknown classes) and the objects behind an open failure");
  CLI::Option* refresh =
      app.add_flag("--refresh", o.refresh, "replace a file in the gathered folder that differs from its source");
  CLI::Option* jobs = app.add_option("-j,--jobs", o.jobs, "copy with N workers (default: the number of cores)");
  // The check sees the text before CLI11 converts it to a number, so its message comes in place of
  // a conversion error.
  jobs->check(CLI::Validator(checkJobs, "N"))->option_text("N");
  CLI::Option* archive =
      app.add_option("--archive", o.archive,
                     "gather into a new archive FILE (" + copier::archiveNamesText() + ") instead of a folder");
  archive->option_text("FILE");
  CLI::Option* output = app.add_option(
      "-o,--output", o.output, "make the gathered folder in the existing folder DIR instead of in the project folder");
  output->option_text("DIR");
  CLI::Option* update = app.add_flag("--update", o.update,
                                     "bring the gathered folder up to date: copy what is new, replace what differs, "
                                     "remove what the project no longer names");
  CLI::Option* exclude = app.add_option("--exclude", o.excludes,
                                        "leave out what matches the shell pattern PATTERN (a name, or a path "
                                        "relative to the project folder); may be repeated");
  // Without this a vector option goes on taking the words that follow, and in "--exclude '*.o'
  // App.xcodeproj" the project would become a second pattern.
  exclude->option_text("PATTERN")->allow_extra_args(false);
  CLI::Option* excludeFrom =
      app.add_option("--exclude-from", o.excludeFrom, "read --exclude patterns from FILE, one a line");
  excludeFrom->option_text("FILE")->allow_extra_args(false);
  CLI::Option* list = app.add_flag(
      "--list", o.list, "print the full path of every file a gather would collect, one a line; writes nothing");
  CLI::Option* nul =
      app.add_flag("-0,--null", o.nulSeparated, "end each path --list prints with a NUL, not a line feed");
  CLI::Option* level =
      app.add_option("--level", o.level,
                     "compress --archive at level N; the levels of each format (and its default): " + levelsText());
  level->option_text("N");
  CLI::Option* dereference =
      app.add_flag("-L,--dereference", o.dereference,
                   "copy what a needed entry that links outside the project points to, instead of keeping the link");
  CLI::Option* json = app.add_option("--json", o.json, "print the property list in FILE as JSON, and nothing else");
  json->option_text("FILE");
  app.set_version_flag("--version", versionText(), "print the version and the commit it was built from");
  app.set_help_flag("-h,--help", "print this text");

  // CLI11 makes an exclusion hold both ways, so it is declared on one side only. PATH is not in
  // this list; it is refused after parsing.
  for (CLI::Option* opt : {tree, dryRun, report, quiet, verbose, refresh, jobs, archive, output, update, exclude,
                           excludeFrom, list, nul, level, dereference}) {
    json->excludes(opt);
  }
  // --report may go with --tree but not with --list; --quiet, --verbose, --jobs and the exclude
  // options are accepted with both.
  for (CLI::Option* opt : {dryRun, refresh, archive, output, update, list, level, dereference}) tree->excludes(opt);
  for (CLI::Option* opt : {dryRun, refresh, archive, output, update, report}) list->excludes(opt);
  archive->excludes(output);
  archive->excludes(update);
  quiet->excludes(verbose);

  try {
    // CLI11 reports by exception. Help and version requests are also kinds of ParseError, so their
    // handlers must stay ahead of the general one.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion&) {
    std::fputs(versionText().c_str(), stdout);
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& e) {
    return {std::nullopt, usageError(oneLine(e.what()))};
  }
  // Has to come before invalidCombination, which returns early for --json and doesn't look at the
  // paths.
  if (o.json && !o.paths.empty()) return {std::nullopt, usageError("--json takes one FILE and nothing else")};
  if (std::optional<std::string> problem = invalidCombination(o)) return {std::nullopt, usageError(*problem)};
  return {std::move(o), 0};
}

}  // namespace cli
