/*
 * Sorts a command line into project paths, arguments for Qt and an action, and supplies the help
 * and version texts. The parser walks argv once, tries Bindle's own options first and looks the
 * rest up in a fixed table of Qt options, which also tells it whether a value belongs to the
 * option. The caller must check the action before the other fields, since a return before the end
 * leaves them incomplete. Nothing here prints or exits.
 */
#include "gui/CommandLine.h"

#include <array>
#include <string_view>

#ifndef BINDLE_COMMIT
// Must be a string literal, as must BINDLE_VERSION, because versionText joins them by literal
// concatenation.
#define BINDLE_COMMIT "unknown"
#endif

namespace commandline {

namespace {

struct QtOption {
  std::string_view name;  // without its dash
  bool takesValue;
};

// The Qt options the window passes on: the platform and its display, the style, the
// direction, the first geometry, and the session a session manager restarts the window with.
constexpr std::array<QtOption, 9> kQtOptions{{
    {"platform", true},
    {"platformtheme", true},
    {"display", true},
    {"style", true},
    {"stylesheet", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"session", true},
    {"reverse", false},
}};

// Matches the whole name, case included; the pointer leads into the constant table, so it stays
// valid. Null means the option is unknown.
const QtOption* qtOption(std::string_view name) {
  for (const QtOption& option : kQtOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Starts from a fresh Parsed, so paths and Qt arguments read before the error are dropped.
Parsed usageError(std::string message) {
  Parsed parsed;
  parsed.action = Parsed::Action::UsageError;
  parsed.error = std::move(message);
  return parsed;
}

}  // namespace

Parsed parse(int argc, const char* const* argv) {
  Parsed parsed;
  parsed.qtArguments.emplace_back(argc > 0 && argv[0] ? argv[0] : "bindle");
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    // The empty test must precede front(), which needs at least one character. An empty argument
    // thus counts as a path, while a lone "-" is an unknown option.
    if (!options || argument.empty() || argument.front() != '-') {
      parsed.paths.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options = false;
    } else if (argument == "-h" || argument == "--help") {
      parsed.action = Parsed::Action::Help;
      return parsed;
    } else if (argument == "-v" || argument == "--verbose") {
      parsed.verbose = true;
    } else if (argument == "--version") {
      parsed.action = Parsed::Action::Version;
      return parsed;
    } else {
      // Qt's options take one dash or two, and here also "=value".
      std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
      // Splits at the first "=" only: "--style=a=b" gives the name "style" and the value "a=b".
      const std::size_t equals = name.find('=');
      const std::string_view given = equals == std::string_view::npos ? std::string_view() : name.substr(equals + 1);
      name = name.substr(0, equals);
      const QtOption* option = qtOption(name);
      if (!option) return usageError("unknown option \"" + std::string(argument) + "\"");
      if (!option->takesValue && equals != std::string_view::npos) {
        return usageError("the option \"-" + std::string(name) + "\" takes no value");
      }
      // Passed on with one dash and the value as a separate argument: "--style=fusion" becomes
      // "-style", "fusion".
      parsed.qtArguments.push_back("-" + std::string(name));
      if (!option->takesValue) continue;
      if (equals != std::string_view::npos) {
        parsed.qtArguments.emplace_back(given);
      } else if (i + 1 < argc) {
        // The increment consumes the value, so the loop never reads it as a path or option, even
        // if it starts with a dash.
        parsed.qtArguments.emplace_back(argv[++i]);
      } else {
        return usageError("the option \"" + std::string(argument) + "\" needs a value");
      }
    }
  }
  return parsed;
}

std::string helpText() {
  return "Usage: bindle [OPTION]... [--] [PROJECT]...\n"
         "Opens each PROJECT in Bindle's window and gathers it, with every file it refers to,\n"
         "into a folder beside it. A PROJECT is an .xcodeproj, .xcode or .pbproj package, the\n"
         "project.pbxproj file inside one, or a folder that holds exactly one package.\n"
         "\n"
         "  -v, --verbose    also write the notes on the project's oddities (objects\n"
         "                   referred to twice, unknown classes, ...) to standard error;\n"
         "                   the window's Notes tab shows them either way\n"
         "  -h, --help       print this help and exit\n"
         "      --version    print the version and exit\n"
         "      --           end of options: every argument after it is a PROJECT\n"
         "\n"
         "Qt options accepted (one dash or two; a value follows, or comes after \"=\"):\n"
         "  -platform NAME, -platformtheme NAME, -display NAME, -style NAME,\n"
         "  -stylesheet FILE, -qwindowgeometry GEOMETRY, -geometry GEOMETRY,\n"
         "  -session ID, -reverse\n"
         "\n"
         "Exit status: 0 when the window was closed, 2 on a usage error.\n"
         "bindle-cli performs the same runs without a window; see bindle-cli --help.\n";
}

std::string versionText() { return "bindle " BINDLE_VERSION " (commit " BINDLE_COMMIT ")\n"; }

}  // namespace commandline
