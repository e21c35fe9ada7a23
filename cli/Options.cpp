#include "cli/Options.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <string_view>

#include "platform/FileManager.h"

#ifndef BINDLE_COMMIT
#define BINDLE_COMMIT "unknown"
#endif

namespace cli {
namespace {

constexpr std::array<std::string_view, 4> kArchiveExtensions = {".zip", ".tar.gz", ".tar.xz", ".tar.zst"};

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// CLI11's messages, some of which span lines, as one line; "--jobs: 1 required N missing"
// as "--jobs needs a value".
std::string oneLine(std::string text) {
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

// Checks that the options leave to the program: what CLI11's validators cannot say.
std::optional<std::string> invalidCombination(Options& o) {
  if (o.json) {
    if (o.json->empty()) return "--json needs a FILE";
    return std::nullopt;
  }
  if (o.paths.empty()) return "no PATH given";
  for (const std::string& path : o.paths) {
    if (path.empty()) return "an empty PATH names no project";
  }
  if (o.report && o.report->empty()) return "--report needs a FILE (\"-\" for standard output)";
  if (o.archive) {
    if (o.paths.size() > 1) return "--archive takes one PATH, not " + std::to_string(o.paths.size());
    const std::string& file = *o.archive;
    if (std::none_of(kArchiveExtensions.begin(), kArchiveExtensions.end(),
                     [&](std::string_view ext) { return endsWith(file, ext); })) {
      return "--archive " + file + ": the name must end in .zip, .tar.gz, .tar.xz or .tar.zst";
    }
    o.archive = platform::absolutePathFromWorkingDirectory(file);
    struct stat st;
    if (::lstat(o.archive->c_str(), &st) == 0) return "--archive " + file + ": it exists already";
  }
  return std::nullopt;
}

// The help lists each option with its value's name alone; what excludes what is said by the
// usage error when it happens.
class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
  }
};

// --jobs N: a whole number of workers.
std::string checkJobs(const std::string& value) {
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
  jobs->check(CLI::Validator(checkJobs, "N"))->option_text("N");
  CLI::Option* archive = app.add_option(
      "--archive", o.archive, "gather into a new archive FILE (.zip, .tar.gz, .tar.xz, .tar.zst) instead of a folder");
  archive->option_text("FILE");
  CLI::Option* json = app.add_option("--json", o.json, "print the property list in FILE as JSON, and nothing else");
  json->option_text("FILE");
  app.set_version_flag("--version", versionText(), "print the version and the commit it was built from");
  app.set_help_flag("-h,--help", "print this text");

  for (CLI::Option* opt : {tree, dryRun, report, quiet, verbose, refresh, jobs, archive}) json->excludes(opt);
  for (CLI::Option* opt : {dryRun, refresh, archive}) tree->excludes(opt);
  quiet->excludes(verbose);

  try {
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
  if (o.json && !o.paths.empty()) return {std::nullopt, usageError("--json takes one FILE and nothing else")};
  if (std::optional<std::string> problem = invalidCombination(o)) return {std::nullopt, usageError(*problem)};
  return {std::move(o), 0};
}

}  // namespace cli
