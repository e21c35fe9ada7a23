// bindle-cli's command line: the options, their help text and the usage errors, defined once.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Options {
  std::vector<std::string> paths;  // as given
  bool tree = false;
  bool dryRun = false;
  bool quiet = false;
  bool verbose = false;
  bool refresh = false;
  unsigned jobs = 0;                   // 0: the number of cores
  std::optional<std::string> report;   // "-": standard output
  std::optional<std::string> archive;  // absolute
  std::optional<std::string> json;
  std::optional<std::string> output;     // --output DIR: absolute, an existing folder
  bool update = false;                   // --update
  std::vector<std::string> excludes;     // --exclude PATTERN, then the lines of each --exclude-from FILE
  std::vector<std::string> excludeFrom;  // --exclude-from FILE, as given
  bool list = false;                     // --list: the sources a gather would collect
  bool nulSeparated = false;             // -0: --list's paths end in NUL, not line feed
  std::optional<int> level;              // --level N: compression level of --archive
  bool dereference = false;              // -L, --dereference
};

// What the command line asks for: a run with these options, or an exit with this status
// (--help and --version print their text and exit 0; a usage error prints one line on
// standard error and exits 2).
struct Parsed {
  std::optional<Options> options;
  int exitStatus = 0;
};

Parsed parseCommandLine(int argc, const char* const* argv);

// "bindle-cli: MESSAGE (try --help)" on standard error; returns 2.
int usageError(const std::string& message);

// The version and the commit the program was built from.
std::string versionText();

}  // namespace cli
