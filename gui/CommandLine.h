// The window's command line, read before the application object exists: --help, --version
// and a usage error answer without a display, and no option ever reaches the window as a
// path. The few Qt options that make sense for a desktop program are passed on to Qt, each
// with its value; Qt sees nothing else, so it never takes a path for one of its options.
#pragma once

#include <string>
#include <vector>

namespace commandline {

struct Parsed {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  // The paths to open, in order, byte for byte.
  std::vector<std::string> paths;
  // --verbose: the system log's notes on the project's oddities go to standard error too, as
  // bindle-cli --verbose writes them; without it they show only in the window's Notes.
  bool verbose = false;
  // The arguments for Qt: the program's name, then the accepted Qt options with their values.
  std::vector<std::string> qtArguments;
  // For a usage error: what was wrong, in one line.
  std::string error;
};

// Reads argv in order. "--" ends the options: what follows is paths, even "-x". The first of
// --help, --version or an error decides; what follows it is not read.
Parsed parse(int argc, const char* const* argv);

std::string helpText();
// "bindle 1.2.0 (commit abc1234)\n", as bindle-cli --version prints its own.
std::string versionText();

}  // namespace commandline
