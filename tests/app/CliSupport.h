// What the bindle-cli tests share: running the built program, and
// project folders laid out the way Xcode lays them out.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProjectTree.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace clitest {

namespace fs = std::filesystem;

// An AddressSanitizer build cannot run under an address-space limit (its shadow memory does not
// fit): tests that set one skip it there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct Result {
  int status = -1;  // the exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the child's peak resident memory, with Invocation::peakMemory
  double seconds = 0;      // from start to exit
};

struct Invocation {
  std::vector<std::string> args;
  std::string cwd;
  const char* stdoutFile = nullptr;  // standard output goes to this file instead
  bool closedStdout = false;         // standard output is a pipe nobody reads
  bool stdoutTerminal = false;       // standard output is a terminal (a pseudo-terminal)
  rlim_t openFiles = 0;              // the child's limit on open descriptors (ulimit -n); 0: as is
  rlim_t addressSpace = 0;           // the child's limit on its address space (ulimit -v); 0: as is
  bool stderrTerminal = false;       // standard error is a terminal (a pseudo-terminal)
  // Samples the child's peak resident memory (VmHWM: that of the program itself, not the
  // copy of the test's memory the fork started with) every two milliseconds.
  bool peakMemory = false;
  // Sends `signal` once `when` returns true (polled every millisecond).
  std::function<bool()> when;
  int signal = 0;
};

// A pipe, or with `terminal` a pseudo-terminal: [1] the terminal's side, [0] the side read here.
inline bool openChannel(int fds[2], bool terminal) {
  if (!terminal) return pipe(fds) == 0;
  fds[0] = posix_openpt(O_RDWR | O_NOCTTY);
  if (fds[0] < 0 || grantpt(fds[0]) != 0 || unlockpt(fds[0]) != 0) return false;
  fds[1] = ::open(ptsname(fds[0]), O_RDWR | O_NOCTTY);
  if (fds[1] < 0) return false;
  // Line feeds as written: no carriage returns added on output.
  termios modes{};
  if (tcgetattr(fds[1], &modes) == 0) {
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(fds[1], TCSANOW, &modes);
  }
  return true;
}

inline Result runCli(const Invocation& inv) {
  int outPipe[2], errPipe[2];
  if (!openChannel(outPipe, inv.stdoutTerminal) || !openChannel(errPipe, inv.stderrTerminal)) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    if (inv.stdoutFile) {
      const int fd = ::open(inv.stdoutFile, O_WRONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
    }
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (!inv.cwd.empty() && chdir(inv.cwd.c_str()) != 0) _exit(127);
    for (const auto& [resource, value] :
         {std::pair{RLIMIT_NOFILE, inv.openFiles}, std::pair{RLIMIT_AS, inv.addressSpace}}) {
      const rlimit limit{value, value};
      if (value && setrlimit(resource, &limit) != 0) _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(BINDLE_CLI)};
    for (const std::string& a : inv.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BINDLE_CLI, argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  const auto started = std::chrono::steady_clock::now();
  Result r;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  if (inv.closedStdout) {
    close(outPipe[0]);
    fds[0].fd = -1;
  }
  std::string* sinks[2] = {&r.out, &r.err};
  int open = inv.closedStdout ? 1 : 2;
  bool signalled = !inv.when;
  const auto samplePeak = [&] {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // Only once the program runs: before its exec the child is a copy of the test.
    bool program = false;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) program = line.find("bindle-cli") != std::string::npos;
      if (program && line.rfind("VmHWM:", 0) == 0) {
        r.peakKilobytes = std::max(r.peakKilobytes, std::atol(line.c_str() + 6));
      }
    }
  };
  while (open > 0) {
    if (inv.peakMemory) samplePeak();
    if (!signalled && inv.when()) {
      kill(pid, inv.signal);
      signalled = true;
    }
    if (poll(fds, 2, inv.peakMemory ? 2 : signalled ? -1 : 1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // The end of a pipe, or EIO from a pseudo-terminal nobody holds open any more.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  if (inv.peakMemory) samplePeak();
  waitpid(pid, &status, 0);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

inline Result runCli(std::vector<std::string> args, const std::string& cwd = "", const char* stdoutFile = nullptr) {
  Invocation inv;
  inv.args = std::move(args);
  inv.cwd = cwd;
  inv.stdoutFile = stdoutFile;
  return runCli(inv);
}

// The lines of `text` (the log's lines begin with a line feed: the first is empty).
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines(text)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using testsupport::writeFile;

// Snapshots of a tree are the tests' one kind (support/ProjectTree.h); the CLI's tests check
// that a run wrote nothing at all, so theirs include the files' times.
using testsupport::changes;
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  return testsupport::snapshot(root, testsupport::SnapshotTimes::Included);
}

// A small app project as people keep one in a working copy:
//   Work/Notes/Notes.xcodeproj          the package
//   Work/Notes/Notes/...                sources, a nib, Info.plist, a name with a line feed,
//                                       a .DS_Store someone added to the group
//   Work/Notes/Resources/               a folder reference
//   Work/Shared/Log.c                   a file above the project folder
//   Notes/Gone.m                        referenced, missing
//   Frameworks, Products                system framework and product, listed only
//   README.md, scripts/release.sh       not referenced: left behind
//   .git/                               clutter, neither gathered nor left behind
struct NotesProject {
  std::string root;  // holds Work/
  std::string folder;
  std::string package;
  std::vector<std::string> unreferenced;  // relative to the project folder

  explicit NotesProject(const std::string& scratch) : root(scratch) {
    folder = root + "/Work/Notes";
    package = folder + "/Notes.xcodeproj";
    testsupport::XcodeProject w("Notes");
    const std::string sources = w.group(
        std::nullopt, "Notes",
        {w.file("AppDelegate.h", "<group>", "sourcecode.c.h"), w.file("AppDelegate.m", "<group>", "sourcecode.c.objc"),
         w.file("main.m", "<group>", "sourcecode.c.objc"), w.file("Gone.m", "<group>", "sourcecode.c.objc"),
         w.file("odd\nname.c"), w.file("Info.plist", "<group>", "text.plist.xml"),
         w.file(".DS_Store", "<group>", "file"),
         w.group(std::nullopt, "Base.lproj", {w.file("MainMenu.xib", "<group>", "file.xib")})});
    const std::string resources = w.file("Resources", "<group>", "folder");
    const std::string shared = w.file("../Shared/Log.c");
    const std::string frameworks =
        w.group("Frameworks", std::nullopt,
                {w.file("System/Library/Frameworks/Cocoa.framework", "SDKROOT", "wrapper.framework")});
    const std::string products =
        w.group("Products", std::nullopt, {w.file("Notes.app", "BUILT_PRODUCTS_DIR", "wrapper.application")});
    w.setMainGroupChildren({sources, resources, shared, frameworks, products});
    w.target("Notes", {{"INFOPLIST_FILE", "Notes/Info.plist"}});
    testsupport::layOut(root, {
                                  {"f Work/Notes/Notes.xcodeproj/project.pbxproj", w.text()},
                                  {"f Work/Notes/Notes.xcodeproj/project.xcworkspace/contents.xcworkspacedata",
                                   "<Workspace version = \"1.0\"/>\n"},
                                  {"f Work/Notes/Notes/AppDelegate.h", "@interface AppDelegate : NSObject\n@end\n"},
                                  {"f Work/Notes/Notes/AppDelegate.m",
                                   "#import \"AppDelegate.h\"\n@implementation AppDelegate\n@end\n"},
                                  {"f Work/Notes/Notes/main.m",
                                   "int main(int argc, char** argv) { return NSApplicationMain(argc, argv); }\n"},
                                  {"f Work/Notes/Notes/odd\nname.c", "int odd;\n"},
                                  {"f Work/Notes/Notes/.DS_Store", std::string(64, '\0')},
                                  {"f Work/Notes/Notes/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n"},
                                  {"f Work/Notes/Notes/Base.lproj/MainMenu.xib", std::string(3000, 'x')},
                                  {"f Work/Notes/Resources/icon.png", std::string(5000, '\x89')},
                                  {"f Work/Notes/Resources/data/seed.json", "{\"notes\": []}\n"},
                                  {"f Work/Shared/Log.c", "void logLine(const char* s) {}\n"},
                                  {"f Work/Notes/README.md", "# Notes\n"},
                                  {"f Work/Notes/scripts/release.sh", "#!/bin/sh\n"},
                                  {"f Work/Notes/.git/HEAD", "ref: refs/heads/main\n"},
                              });
    unreferenced = {"README.md", "scripts/release.sh"};
  }
};

// A project of `count` small files, a hundred to a feature folder, as a big app's sources
// look: Sources/Features/FeatureN/Controllers/FeatureNDetailViewControllerI.m.
inline std::string makeManyFileProject(const std::string& root, int count) {
  testsupport::XcodeProject w("Big");
  std::vector<std::string> features;
  for (int g = 0; g * 100 < count; ++g) {
    const std::string name = "Feature" + std::to_string(g);
    const std::string folder = root + "/Big/Sources/Features/" + name + "/Controllers/";
    std::vector<std::string> files;
    for (int i = g * 100; i < count && i < (g + 1) * 100; ++i) {
      const std::string file = name + "DetailViewController" + std::to_string(i) + ".m";
      files.push_back(w.file(file, "<group>", "sourcecode.c.objc"));
      writeFile(folder + file, "@implementation " + name + "DetailViewController" + std::to_string(i) + "\n@end\n");
    }
    features.push_back(w.group(std::nullopt, name, {w.group(std::nullopt, "Controllers", files)}));
  }
  w.setMainGroupChildren({w.group(std::nullopt, "Sources", {w.group(std::nullopt, "Features", features)})});
  w.target("Big", {{"INFOPLIST_FILE", "Info.plist"}});
  const std::string package = w.writeInto(root + "/Big");
  writeFile(root + "/Big/Info.plist", "<plist version=\"1.0\"><dict/></plist>\n");
  return package;
}

}  // namespace clitest
