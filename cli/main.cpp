// bindle-cli: the window's open-file runs without a window. The output log goes to standard
// output exactly as appended; system-log entries go to standard error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "platform/FileManager.h"
#include "plist/Json.h"
#include "plist/PropertyList.h"

namespace {

constexpr std::string_view kUsage =
    "usage: bindle-cli [--tree] PATH...\n"
    "       bindle-cli --json FILE\n"
    "       bindle-cli --help | --version\n"
    "\n"
    "Opens each PATH (a project package or its project.pbxproj) in turn, gathers the project\n"
    "into a folder beside it, and writes the output log to standard output.\n"
    "\n"
    "  --tree       after each run, print the project browser's rows instead of the log\n"
    "  --json FILE  print the property list in FILE as JSON\n"
    "  --help       print this text\n"
    "  --version    print the version\n";

void writeOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The output log of a terminal run: each append goes straight to standard output (or
// nowhere, for --tree), and a line that begins "Couldn't" marks the run as failed.
class TerminalLog final : public TextStorage {
 public:
  explicit TerminalLog(bool echo) : echo_(echo) {}

  void appendString(std::string_view text) override {
    if (echo_) writeOut(text);
    scan(text);
  }

  bool sawFailure() const { return sawFailure_; }

 private:
  static constexpr std::string_view kFailure = "Couldn't";

  // Follows the start of the current line across appends, which may split it anywhere.
  void scan(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      if (matched_ < 0) {
        const void* lf = std::memchr(text.data() + i, '\n', text.size() - i);
        if (!lf) return;
        i = static_cast<const char*>(lf) - text.data() + 1;
        matched_ = 0;
        continue;
      }
      const char c = text[i++];
      if (c == '\n') {
        matched_ = 0;
      } else if (static_cast<std::size_t>(matched_) < kFailure.size() && c == kFailure[matched_]) {
        if (static_cast<std::size_t>(++matched_) == kFailure.size()) {
          sawFailure_ = true;
          matched_ = -1;
        }
      } else {
        matched_ = -1;
      }
    }
  }

  bool echo_;
  bool sawFailure_ = false;
  int matched_ = 0;  // characters of kFailure matched at the line's start; -1: no match
};

// Writes the browser's rows, every expandable item expanded, through the delegate's
// data-source operations alone.
class TreePrinter {
 public:
  explicit TreePrinter(const ZQBindleAppDelegate& delegate) : delegate_(delegate) {}

  void printChildren(const BrowserItem* parent, std::size_t depth) {
    const std::int32_t n = delegate_.outlineViewNumberOfChildrenOfItem(parent);
    for (std::int32_t i = 0; i < n; ++i) {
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

 private:
  void printRow(const BrowserItem& item, std::size_t depth) {
    line_.assign(2 * depth, ' ');
    for (char c : delegate_.outlineViewObjectValueForItem(&item)) {
      if (c == '\n') {
        line_ += "\\n";
      } else {
        line_ += c;
      }
    }
    line_ += '\n';
    writeOut(line_);
  }

  const ZQBindleAppDelegate& delegate_;
  std::unordered_set<const BrowserItem*> ancestors_;
  std::string line_;
};

// The path as the desktop shell hands it: absolute, joined lexically to the working folder.
int usageError(const std::string& message) {
  std::fprintf(stderr, "bindle-cli: %s (try --help)\n", message.c_str());
  return 2;
}

int printJson(const std::string& file) {
  switch (plist::writeJsonOfFile(file, stdout)) {
    case plist::JsonFileResult::Written:
      return 0;
    case plist::JsonFileResult::Unreadable:
      return 1;
    case plist::JsonFileResult::WriteFailed:
      break;
  }
  std::fputs("bindle-cli: could not write the JSON to standard output\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // One large buffer: a run of a big project appends hundreds of thousands of pieces.
  static char outputBuffer[1 << 20];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

  bool tree = false;
  std::vector<std::string> paths;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsDone || arg.empty() || arg.front() != '-' || arg == "-") {
      paths.push_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--help" || arg == "-h") {
      writeOut(kUsage);
      return 0;
    } else if (arg == "--version") {
      writeOut("bindle-cli " BINDLE_VERSION "\n");
      return 0;
    } else if (arg == "--tree") {
      tree = true;
    } else if (arg == "--json") {
      if (i + 1 >= argc) return usageError("--json needs a FILE");
      if (tree || !paths.empty() || i + 2 < argc) return usageError("--json takes one FILE and nothing else");
      return printJson(argv[i + 1]);
    } else {
      return usageError("unknown option " + arg);
    }
  }
  if (paths.empty()) return usageError("no PATH given");

  TerminalLog log(!tree);
  ZQBindleAppDelegate delegate;
  delegate.textView = &log;
  for (const std::string& path : paths) {
    delegate.applicationOpenFile(platform::absolutePathFromWorkingDirectory(path));
    if (tree) TreePrinter(delegate).printChildren(nullptr, 0);
  }
  // A log that could not be written (a full disk behind a redirection) is no success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("bindle-cli: could not write the output log to standard output\n", stderr);
    return 1;
  }
  return log.sawFailure() ? 1 : 0;
}
