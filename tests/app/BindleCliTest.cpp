// bindle-cli end to end: its standard output, standard error and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs bindle-cli with the arguments in `cwd` and collects both streams; standard output
// goes to `stdoutFile` instead when one is given.
Result runCli(const std::vector<std::string>& args, const std::string& cwd = "", const char* stdoutFile = nullptr) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    if (stdoutFile) {
      const int fd = ::open(stdoutFile, O_WRONLY);
      if (fd < 0) _exit(127);
      dup2(fd, 1);
    }
    dup2(errPipe[1], 2);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(BINDLE_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(BINDLE_CLI, argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  Result r;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A copy of the app fixtures in a fresh temporary folder, removed afterwards.
class FixtureCopy : public testsupport::TempFolder {
 public:
  FixtureCopy() { copyFrom(BINDLE_FIXTURES "/app"); }
};

// JSON with the white space between tokens taken out, so that any indentation compares equal.
std::string compactJson(const std::string& json) {
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < json.size()) {
        out += json[++i];
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      out += c;
    }
  }
  return out;
}

}  // namespace

TEST(BindleCli, AnUnreadableProjectPrintsItsLineAndExitsOne) {
  FixtureCopy f;
  const Result r = runCli({f.path("NotPlist.xcodeproj"), f.path("Plain")});
  EXPECT_EQ(r.status, 1);
  // Both runs write to the same output log, one after the other.
  EXPECT_EQ(r.out, "\nCouldn't Open Project: " + f.path("NotPlist.xcodeproj/project.pbxproj") +
                       "\nCouldn't Open Project: " + f.path("Plain"));
  // The system log goes to standard error and names the placeholder.
  EXPECT_NE(r.err.find("Ooops. Object doesn't exist?\n"), std::string::npos) << r.err;
}

TEST(BindleCli, AGoodRunExitsZeroAndFailuresAnywhereExitOne) {
  FixtureCopy f;
  const Result good = runCli({f.path("Tiny/Tiny.xcodeproj")});
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_EQ(good.out.find("\nCouldn't"), std::string::npos) << good.out;

  // A failed run among good ones still fails the whole command.
  const Result mixed = runCli({f.path("Missing.xcodeproj"), f.path("Shared/Shared.xcodeproj")});
  EXPECT_EQ(mixed.status, 1) << mixed.out;
  EXPECT_EQ(mixed.out.rfind("\nCouldn't Open Project: " + f.path("Missing.xcodeproj/project.pbxproj"), 0), 0u)
      << mixed.out;
}

TEST(BindleCli, TreePrintsEveryRowDepthFirst) {
  FixtureCopy f;
  const Result r = runCli({"--tree", f.path("Tiny/Tiny.xcodeproj/project.pbxproj"), f.path("Missing.xcodeproj")});
  EXPECT_EQ(r.status, 1);
  const std::string tiny =
      "PBXArchive { archiveVersion = 1 }\n"
      "  PBXProject { projectDirPath = (null) }\n"
      "    PBXGroup { name = Tiny, path = (null), refType = Relative to Enclosing Group, sourceTree = (null) }\n"
      "      PBXFileReference { path = main.c, explicitFileType = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null), includeInIndex = (null) }\n"
      "      PBXGroup { name = Two\\nLines, path = (null), refType = Relative to Enclosing Group, "
      "sourceTree = (null) }\n";
  ASSERT_EQ(r.out.substr(0, tiny.size()), tiny) << r.out;
  // The second run's tree follows, with the placeholder under the archive; no output log.
  EXPECT_EQ(r.out.substr(tiny.size()),
            "PBXArchive { archiveVersion = (null) }\n  PBXDummyObject { objectID = (null), isa = (null) }\n");
}

TEST(BindleCli, RelativePathsAreJoinedToTheWorkingFolderAndMadeNormal) {
  FixtureCopy f;
  const Result r = runCli({"./Missing.xcodeproj", "Plain/../Gone.pbproj"}, f.path("Tiny"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nCouldn't Open Project: " + f.path("Tiny/Missing.xcodeproj/project.pbxproj") +
                       "\nCouldn't Open Project: " + f.path("Tiny/Gone.pbproj/project.pbxproj"));

  const Result good = runCli({"Tiny.xcodeproj"}, f.path("Tiny"));
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_TRUE(fs::is_directory(f.path("Tiny/Tiny/Tiny.xcodeproj"))) << good.out;
}

TEST(BindleCli, JsonPrintsThePropertyList) {
  const Result r = runCli({"--json", BINDLE_FIXTURES "/app/plain.plist"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(compactJson(r.out), R"({"name":"Tab\there","list":["one","<0fbd7765>"],"nested":{"key":"value"}})");
  EXPECT_EQ(r.out.back(), '\n');

  // Any top-level value, not only a dictionary.
  const Result array = runCli({"--json", BINDLE_FIXTURES "/app/ArrayTop.pbproj/project.pbxproj"});
  EXPECT_EQ(array.status, 0);
  EXPECT_EQ(compactJson(array.out), R"(["archiveVersion","objects"])");
}

TEST(BindleCli, JsonOfSomethingUnreadableExitsOneWithNothingOnStdout) {
  const Result syntax = runCli({"--json", BINDLE_FIXTURES "/app/NotPlist.xcodeproj/project.pbxproj"});
  EXPECT_EQ(syntax.status, 1);
  EXPECT_EQ(syntax.out, "");
  EXPECT_NE(syntax.err.find("project.pbxproj"), std::string::npos) << "the entry names the file: " << syntax.err;

  const Result missing = runCli({"--json", "/nonexistent/bindle.plist"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
}

TEST(BindleCli, UsageErrorsExitTwoWithOneLineOnStderr) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--tree"}, {"--frobnicate", "x.xcodeproj"}, {"--json"}, {"--json", "a.plist", "b.plist"},
  };
  for (const auto& args : cases) {
    const Result r = runCli(args);
    const std::string shown = args.empty() ? "(none)" : args.front();
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
  }
}

TEST(BindleCli, HelpAndVersion) {
  const Result help = runCli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: bindle-cli [--tree] PATH...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  const Result version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "bindle-cli " BINDLE_VERSION "\n");
}

TEST(BindleCli, AnUnwritableStandardOutputIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  FixtureCopy f;
  const Result run = runCli({f.path("Tiny/Tiny.xcodeproj")}, "", "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("could not write"), std::string::npos) << run.err;

  const Result json = runCli({"--json", BINDLE_FIXTURES "/app/plain.plist"}, "", "/dev/full");
  EXPECT_EQ(json.status, 1);
}

TEST(BindleCli, ADoubleDashEndsTheOptions) {
  FixtureCopy f;
  const Result r = runCli({"--", "--tree"}, f.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\nCouldn't Open Project: " + f.path("--tree"));
}

// Every real project file opens through --tree without a crash, and two runs print the same
// bytes: no row depends on where a node lies in memory. Each is copied into a package of its
// own first: a run also gathers, and the corpus folder must never be written to.
TEST(BindleCli, EveryCorpusFileOpensThroughTheTreeTheSameEachTime) {
  const fs::path corpus = BINDLE_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  testsupport::TempFolder scratch;
  ASSERT_FALSE(scratch.path().empty());
  int opened = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pbxproj") continue;
    const fs::path package = fs::path(scratch.path()) / entry.path().stem() / "Project.xcodeproj";
    fs::create_directories(package);
    fs::copy_file(entry.path(), package / "project.pbxproj");
    SCOPED_TRACE(entry.path().filename().string());
    const Result first = runCli({"--tree", package.string()});
    const Result second = runCli({"--tree", package.string()});
    // 0, or 1 where a referenced file is not on this machine; never a signal.
    EXPECT_TRUE(first.status == 0 || first.status == 1) << first.status;
    EXPECT_EQ(first.out.rfind("PBXArchive { archiveVersion = 1 }\n  PBXProject { projectDirPath = ", 0), 0u)
        << first.out.substr(0, 200);
    EXPECT_TRUE(first.out == second.out) << "two runs differ";
    EXPECT_EQ(first.out.find("<PBXDummyObject"), std::string::npos);
    ++opened;
  }
  EXPECT_EQ(opened, 18);
}
