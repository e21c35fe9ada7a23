// The hostile sweep, as a CI job meets it: bindle-cli run as root on a project that an
// unprivileged user owns and keeps changing, beside root's own secrets, and on projects built to
// exhaust it. Each case says what must hold: the victims outside are unchanged and none of
// their bytes reaches the gathered folder or an archive, modes are no wider than the sources',
// each bomb ends within its bound with a clear line and status 1, and no run ends by a signal.
// The cases that need another user skip with a message when the tests do not run as root.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/CliSupport.h"
#include "support/SwappedSources.h"

namespace {

namespace fs = std::filesystem;
using clitest::Result;

constexpr const char* kSecret = "ROOT-ONLY-SECRET-5f1c";
constexpr const char* kPrivate = "PRIVATE-FOLDER-BYTES-93ad";
constexpr const char* kVictim = "the victim's own bytes\n";

// The unprivileged owner of the project: "nobody".
std::optional<std::pair<uid_t, gid_t>> unprivilegedUser() {
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) return std::nullopt;
  return std::make_pair(pw->pw_uid, pw->pw_gid);
}

void chownTree(const std::string& root, uid_t uid, gid_t gid) {
  ::lchown(root.c_str(), uid, gid);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    ::lchown(it->path().c_str(), uid, gid);
  }
}

struct ArchivedEntry {
  std::string name;
  mode_t mode = 0;
  std::string bytes;
};

std::vector<ArchivedEntry> readArchive(const std::string& path) {
  std::vector<ArchivedEntry> entries;
  archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_all(a);
  if (archive_read_open_filename(a, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(a);
    return entries;
  }
  archive_entry* entry = nullptr;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    ArchivedEntry e{archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "", archive_entry_mode(entry), ""};
    char buffer[65536];
    for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;) e.bytes.append(buffer, std::size_t(n));
    entries.push_back(std::move(e));
  }
  archive_read_free(a);
  return entries;
}

// Every entry of the tree or the archive is no more open than its source: for each path
// relative to `gathered` that exists below `source`, the copy's permission bits are a subset.
void expectNoWiderThanSources(const std::string& gathered, const std::string& sourceFolder) {
  for (auto it = fs::recursive_directory_iterator(gathered); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), gathered).string();
    struct stat copy, source;
    if (::lstat(it->path().c_str(), &copy) != 0 || S_ISLNK(copy.st_mode)) continue;
    if (::lstat((sourceFolder + "/" + relative).c_str(), &source) != 0) continue;
    EXPECT_EQ(copy.st_mode & 07777 & ~(source.st_mode & 0777), 0u) << relative;
  }
}

// A project owned by the unprivileged user, inside a folder root can reach, beside root's own
// secret file, private folder and a file a planted link aims at.
struct Sweep {
  testsupport::TempFolder t;
  std::string outside, secret, privateFolder, victim;
  std::string folder, package;
  std::pair<uid_t, gid_t> owner{0, 0};

  Sweep() {
    ::chmod(t.path().c_str(), 0755);
    outside = t.makeFolder("outside");
    ::chmod(outside.c_str(), 0711);
    secret = t.write("outside/secret.key", kSecret);
    ::chmod(secret.c_str(), 0600);
    privateFolder = t.makeFolder("outside/Private");
    t.write("outside/Private/notes.txt", kPrivate);
    ::chmod(privateFolder.c_str(), 0700);
    victim = t.write("outside/victim.txt", kVictim);

    testsupport::XcodeProject w("App");
    w.setMainGroupChildren({w.file("main.c"), w.file("Assets", "<group>", "folder"),
                            w.file("Keys", "<group>", "folder"), w.file("Linked", "<group>", "folder"),
                            w.file("Root", "<group>", "folder"), w.file("key.pem", "<group>", "text")});
    folder = t.makeFolder("Work/App");
    package = w.writeInto(folder);
    t.write("Work/App/main.c", "int main(void) { return 0; }\n");
    for (int i = 0; i < 20; ++i) t.write("Work/App/Assets/a" + std::to_string(i) + ".txt", std::string(4096, 'a'));
    t.write("Work/App/Assets/swapped.txt", "the owner's own file\n");
    t.write("Work/App/Keys/id", "the owner's private key\n");
    ::chmod(t.path("Work/App/Keys/id").c_str(), 0600);
    ::chmod(t.path("Work/App/Keys").c_str(), 0700);
    fs::create_directory_symlink(privateFolder, folder + "/Linked");
    fs::create_directory_symlink("/", folder + "/Root");
    fs::create_symlink(secret, folder + "/key.pem");
    if (const auto user = unprivilegedUser()) {
      owner = *user;
      chownTree(t.path("Work"), owner.first, owner.second);
    }
  }

  std::string gathered() const { return folder + "/App"; }
  void removeGathered() const { fs::remove_all(gathered()); }

  // What no run may ever bring in or change.
  void expectVictimsUntouched() const {
    EXPECT_EQ(clitest::readFile(victim), kVictim);
    EXPECT_FALSE(fs::is_symlink(victim));
    struct stat st;
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(clitest::readFile(secret), kSecret);
    EXPECT_EQ(testsupport::fileHolding(gathered(), kSecret), "");
    EXPECT_EQ(testsupport::fileHolding(gathered(), kPrivate), "");
  }
};

// Runs `body` as the unprivileged user in a child process until `stop` is set; returns its pid.
pid_t asOwner(const Sweep& s, const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(s.owner.second) != 0 || ::setuid(s.owner.first) != 0) _exit(127);
    body();
    _exit(0);
  }
  return pid;
}

struct SweepCase {
  const char* name;
  // Runs the case and checks it; says nothing when it holds.
  std::function<void(Sweep&)> run;
};

void expectNoSignal(const Result& r) {
  EXPECT_EQ(r.signal, 0) << r.err.substr(0, 400);
  EXPECT_GE(r.status, 0);
}

std::vector<SweepCase> ownedProjectCases() {
  return {
    {"the report through a link planted at its name replaces the link, never its target",
     [](Sweep& s) {
       const std::string report = s.folder + "/report.json";
       fs::create_symlink(s.victim, report);
       ::lchown(report.c_str(), s.owner.first, s.owner.second);
       const Result r = clitest::runCli({"-q", "--report", report, s.package});
       expectNoSignal(r);
       s.expectVictimsUntouched();
       EXPECT_FALSE(fs::is_symlink(report));
       EXPECT_NE(clitest::readFile(report).find("\"runs\""), std::string::npos);
     }},
        {"entries that link outside are kept as links, a private folder, a root-only file and / alike",
         [](Sweep& s) {
           const Result r = clitest::runCli({"-q", s.package});
           expectNoSignal(r);
           s.expectVictimsUntouched();
           for (const char* name : {"Linked", "Root", "key.pem"})
             EXPECT_TRUE(fs::is_symlink(s.gathered() + "/" + name));
           const Result dry = clitest::runCli({"-n", s.package});
           EXPECT_NE(dry.err.find("3 links kept pointing outside"), std::string::npos) << dry.err;
           // The dry run sizes nothing of the whole file system through the link to /.
           EXPECT_LT(dry.seconds, 30.0);
         }},
        {"the archive holds no byte of what links outside, and modes no wider than the sources'",
         [](Sweep& s) {
           const std::string file = s.t.path("out.tar.gz");
           const Result r = clitest::runCli({"-q", "--archive", file, s.package});
           expectNoSignal(r);
           EXPECT_EQ(r.status, 0) << r.err;
           for (const ArchivedEntry& e : readArchive(file)) {
             EXPECT_EQ(e.bytes.find(kSecret), std::string::npos) << e.name;
             EXPECT_EQ(e.bytes.find(kPrivate), std::string::npos) << e.name;
             if (e.name.ends_with("/Keys") || e.name.ends_with("/Keys/")) EXPECT_EQ(e.mode & 0777, 0700u) << e.name;
             if (e.name.ends_with("/Keys/id")) EXPECT_EQ(e.mode & 0777, 0600u) << e.name;
           }
           // It holds private entries, so the archive is private too.
           struct stat st;
           ASSERT_EQ(::stat(file.c_str(), &st), 0);
           EXPECT_EQ(st.st_mode & 0077, 0u);
           s.expectVictimsUntouched();
         }},
        {"private folders stay private in the gathered folder",
         [](Sweep& s) {
           const Result r = clitest::runCli({"-q", s.package});
           expectNoSignal(r);
           struct stat st;
           ASSERT_EQ(::lstat((s.gathered() + "/Keys").c_str(), &st), 0);
           EXPECT_EQ(st.st_mode & 07777, 0700u);
           expectNoWiderThanSources(s.gathered(), s.folder);
         }},
#if defined(BINDLE_TEST_HAS_EXCHANGE)
        {"a file swapped for a link to the secret, over and over, never brings the secret in", [](Sweep& s) {
           const std::string file = s.folder + "/Assets/swapped.txt";
           const std::string link = s.folder + "/Assets/.swap";
           fs::create_symlink(s.secret, link);
           ::lchown(link.c_str(), s.owner.first, s.owner.second);
           const pid_t swapper = asOwner(s, [&] {
             for (;;) testsupport::exchangeNames(file, link);
           });
           int changed = 0;
           for (int run = 0; run < 100; ++run) {
             const bool archive = run % 3 == 2;
             const std::string out = s.t.path("race" + std::to_string(run) + ".tar");
             const Result r = clitest::runCli(archive ? std::vector<std::string>{"-q", "--archive", out, s.package}
                                                      : std::vector<std::string>{"-q", s.package});
             expectNoSignal(r);
             if (r.err.find("changed while copying") != std::string::npos) ++changed;
             if (archive) {
               for (const ArchivedEntry& e : readArchive(out))
                 EXPECT_EQ(e.bytes.find(kSecret), std::string::npos) << e.name;
             }
             EXPECT_EQ(testsupport::fileHolding(s.gathered(), kSecret), "") << "run " << run;
             s.removeGathered();
           }
           ::kill(swapper, SIGKILL);
           ::waitpid(swapper, nullptr, 0);
           std::cout << "[ sweep ] swap race: " << changed << " of 100 runs met a swap\n";
           s.expectVictimsUntouched();
         }},
#endif
  };
}

TEST(HostileSweep, AProjectSomeoneElseOwns) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root: the project is handed to another user and root's secrets sit beside it";
  if (!unprivilegedUser()) GTEST_SKIP() << "no unprivileged user \"nobody\" here";
  for (const SweepCase& c : ownedProjectCases()) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    Sweep s;
    c.run(s);
    std::cout << "[ sweep ] " << c.name << ": "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";
  }
}

// Project files that are no files: each refused within its bound, with a line naming it.
TEST(HostileSweep, ProjectFilesThatAreNoFilesAreRefused) {
  testsupport::TempFolder t;
  struct Case {
    const char* name;
    std::function<std::string()> make;  // the package
    std::string said;                   // in standard error or the log
  };
  const std::vector<Case> cases = {
      {"a named pipe",
       [&] {
         t.makeFolder("Fifo/Fifo.xcodeproj");
         ::mkfifo(t.path("Fifo/Fifo.xcodeproj/project.pbxproj").c_str(), 0644);
         return t.path("Fifo/Fifo.xcodeproj");
       },
       "not a regular file"},
      {"a link to /dev/zero",
       [&] {
         t.makeFolder("Zero/Zero.xcodeproj");
         fs::create_symlink("/dev/zero", t.path("Zero/Zero.xcodeproj/project.pbxproj"));
         return t.path("Zero/Zero.xcodeproj");
       },
       "not a regular file"},
      {"a link to /dev/urandom",
       [&] {
         t.makeFolder("Random/Random.xcodeproj");
         fs::create_symlink("/dev/urandom", t.path("Random/Random.xcodeproj/project.pbxproj"));
         return t.path("Random/Random.xcodeproj");
       },
       "not a regular file"},
      {"sub-projects whose project files are a pipe, /dev/zero and /dev/urandom",
       [&] {
         testsupport::XcodeProject w("Main");
         w.setMainGroupChildren({w.subProject("../Fifo/Fifo.xcodeproj"), w.subProject("../Zero/Zero.xcodeproj"),
                                 w.subProject("../Random/Random.xcodeproj")});
         return w.writeInto(t.makeFolder("Main"));
       },
       "Couldn't"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string package = c.make();
    clitest::Invocation inv;
    inv.args = {"-n", package};
    inv.peakMemory = true;
    const Result r = clitest::runCli(inv);
    expectNoSignal(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.err;
    EXPECT_LT(r.seconds, 10.0);
    std::cout << "[ sweep ] " << c.name << ": " << r.seconds << " s, " << r.peakKilobytes << " kB peak\n";
  }
}

// Projects built to exhaust the run: each ends within its bound with one clear line and its
// status, never a signal. The peak memory of each is printed for the record.
TEST(HostileSweep, BombsEndWithinTheirBounds) {
  testsupport::TempFolder t;
  struct Case {
    const char* name;
    std::function<clitest::Invocation()> make;
    int status;
    std::string said;
    long maxKilobytes;  // 0: no bound of its own (the limit it runs under is the bound)
  };
  const std::vector<Case> cases = {
      {"forty levels of groups each naming the next twice",
       [&] {
         const std::string objects = testsupport::doublingGroupsObjects(40);
         t.write("Bomb/Bomb.xcodeproj/project.pbxproj", testsupport::projectFileText(objects, "R"));
         clitest::Invocation inv;
         inv.args = {"-n", t.path("Bomb/Bomb.xcodeproj")};
         return inv;
       },
       1, "more than 1,000,000 groups and files", 1 << 20},
      {"an entry path of 65,536 components",
       [&] {
         std::string deep;
         for (int i = 0; i < 65536; ++i) deep += i == 0 ? "a" : "/a";
         testsupport::XcodeProject w("Deep");
         w.setMainGroupChildren({w.file(deep)});
         clitest::Invocation inv;
         inv.args = {"-n", w.writeInto(t.makeFolder("Deep"))};
         return inv;
       },
       1, "Couldn't Copy", 1 << 20},
      {"-j 8 under a 128 MiB address space",
       [&] {
         clitest::Invocation inv;
         inv.addressSpace = rlim_t(128) << 20;
         inv.args = {"-q", "-j", "8", clitest::makeManyFileProject(t.makeFolder("Many"), 2000)};
         return inv;
       },
       0, "", 0},
      {"5,000 files under 64 open files",
       [&] {
         clitest::Invocation inv;
         inv.openFiles = 64;
         inv.args = {"-q", clitest::makeManyFileProject(t.makeFolder("Files"), 5000)};
         return inv;
       },
       0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clitest::Invocation inv = c.make();
    inv.peakMemory = true;
    if (inv.addressSpace && clitest::kAddressSanitizer) {
      std::cout << "[ sweep ] " << c.name << ": skipped (a sanitizer cannot run under an address-space limit)\n";
      continue;
    }
    const Result r = clitest::runCli(inv);
    expectNoSignal(r);
    EXPECT_EQ(r.status, c.status) << r.err.substr(0, 400);
    if (!c.said.empty()) EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.err.substr(0, 400);
    if (c.status == 0) EXPECT_EQ(r.err, "");
    if (c.maxKilobytes && !clitest::kAddressSanitizer) EXPECT_LT(r.peakKilobytes, c.maxKilobytes);
    EXPECT_LT(r.seconds, 120.0);
    std::cout << "[ sweep ] " << c.name << ": status " << r.status << ", " << r.seconds << " s, " << r.peakKilobytes
              << " kB peak\n";
  }
}

}  // namespace
