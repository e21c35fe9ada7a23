// Gathering into an archive: each kind of archive, read back with libarchive, holds exactly
// what the gathered folder holds (entries, modes, link targets, bytes), with the same log
// lines; an archive is never written over an existing file, and a run that cannot finish it
// leaves nothing behind.
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "copier/CopierFixture.h"
#include "copier/Destination.h"
#include "copier/Gather.h"
#include "platform/ConfinedFolder.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"

#if defined(BINDLE_HAS_ARCHIVE)
#include <archive.h>
#include <archive_entry.h>
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::TreeItem;
using Lines = std::vector<std::string>;

// One entry of a gathered tree, as both a folder and an archive can tell it.
struct Item {
  char type = '?';  // d, f, l
  unsigned mode = 0;
  std::string bytes;    // a file's contents, a link's target
  long long mtime = 0;  // a file's, in seconds
  bool operator==(const Item&) const = default;
};
using Tree = std::map<std::string, Item>;

std::string describe(const Item& i) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", i.mode);
  return std::string(1, i.type) + " " + mode + " mtime " + std::to_string(i.mtime) + ", " +
         std::to_string(i.bytes.size()) + " bytes: " + i.bytes.substr(0, 40);
}

// What `got` holds that `want` does not, and the other way round, one line a path.
Lines differences(const Tree& got, const Tree& want) {
  Lines lines;
  for (const auto& [path, item] : got) {
    auto it = want.find(path);
    if (it == want.end()) {
      lines.push_back("+ " + path + ": " + describe(item));
    } else if (!(it->second == item)) {
      lines.push_back("~ " + path + ": " + describe(item) + " instead of " + describe(it->second));
    }
  }
  for (const auto& [path, item] : want) {
    if (!got.contains(path)) lines.push_back("- " + path + ": " + describe(item));
  }
  return lines;
}

// Everything below (and including) `root`, links not followed, by path relative to it.
Tree folderTree(const std::string& root) {
  Tree tree;
  auto add = [&](const fs::path& path, const std::string& relative) {
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    Item item;
    item.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      item.type = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      item.type = 'l';
      item.mode = 0;  // a link's own mode means nothing
      item.bytes = fs::read_symlink(path).string();
    } else {
      item.type = 'f';
      std::ifstream in(path, std::ios::binary);
      item.bytes.assign(std::istreambuf_iterator<char>(in), {});
      item.mtime = st.st_mtim.tv_sec;
    }
    tree[relative] = item;
  };
  add(root, "");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    add(it->path(), it->path().lexically_relative(root).string());
  }
  return tree;
}

#if defined(BINDLE_HAS_ARCHIVE)
// The archive's entries, read back with libarchive, by path relative to its top folder
// `rootName` (which every entry must lie below).
Tree archiveTree(const std::string& path, const std::string& rootName) {
  Tree tree;
  // Names read as UTF-8, as a user's tools in a UTF-8 locale read them.
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  const locale_t previous = utf8 ? ::uselocale(utf8) : nullptr;
  struct archive* a = archive_read_new();
  archive_read_support_format_all(a);
  archive_read_support_filter_all(a);
  EXPECT_EQ(archive_read_open_filename(a, path.c_str(), 1 << 16), ARCHIVE_OK) << archive_error_string(a);
  struct archive_entry* entry;
  for (int status; (status = archive_read_next_header(a, &entry)) != ARCHIVE_EOF;) {
    if (status != ARCHIVE_OK) {
      ADD_FAILURE() << "reading " << path << ": " << archive_error_string(a);
      if (status < ARCHIVE_WARN) break;
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    std::string name = utf8 ? utf8 : archive_entry_pathname(entry);
    if (name.ends_with('/')) name.pop_back();
    if (name != rootName && !name.starts_with(rootName + "/")) {
      ADD_FAILURE() << name << " is not below " << rootName;
      continue;
    }
    const std::string relative = name == rootName ? "" : name.substr(rootName.size() + 1);
    EXPECT_FALSE(tree.contains(relative)) << relative << " twice";
    Item item;
    item.mode = archive_entry_perm(entry) & 07777;
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        item.type = 'd';
        break;
      case AE_IFLNK: {
        item.type = 'l';
        item.mode = 0;
        const char* target = archive_entry_symlink_utf8(entry);
        item.bytes = target ? target : archive_entry_symlink(entry);
        break;
      }
      case AE_IFREG: {
        item.type = 'f';
        item.mtime = archive_entry_mtime(entry);
        char buffer[65536];
        for (la_ssize_t n; (n = archive_read_data(a, buffer, sizeof buffer)) > 0;) item.bytes.append(buffer, n);
        break;
      }
      default:
        ADD_FAILURE() << relative << ": an entry of kind " << archive_entry_filetype(entry);
    }
    tree[relative] = item;
  }
  archive_read_free(a);
  if (previous) ::uselocale(previous);
  if (utf8) ::freelocale(utf8);
  return tree;
}
#endif

// `text` with each (from, to) replaced, in order.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& replacements) {
  for (const auto& [from, to] : replacements) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

using testsupport::StringLog;

mode_t creationMask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// A project as users have them: sources in folders, one above the project folder, a
// framework bundle (a folder reference) with its version links, a link out of the project, a
// dangling one, an executable script, a read-only file, a name in UTF-8 and one in Latin-1,
// an empty file and one of several megabytes, with clutter in the package.
std::vector<TreeItem> linkedProject() {
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  return {
      {"f W/Tools/App/App.xcodeproj/project.pbxproj", "// !$*UTF8*$!\n{ archiveVersion = 1; }\n"},
      {"f W/Tools/App/App.xcodeproj/me.pbxuser", "user state"},
      {"f W/Tools/App/App.xcodeproj/xcuserdata/me.xcuserdatad/UserInterfaceState.xcuserstate", "x"},
      {"f W/Tools/App/Sources/main.m", "int main(void) { return 0; }\n"},
      {"f W/Tools/App/Sources/AppDelegate.h", "@interface AppDelegate\n@end\n"},
      {"f W/Tools/App/Resources/de.lproj/Gr\xc3\xb6\xc3\x9f"
       "e.strings",
       "\"Size\" = \"Gr\xc3\xb6\xc3\x9f"
       "e\";\n"},
      {"f W/Tools/App/Resources/Empty.txt", ""},
      {"f W/Tools/App/Resources/de.lproj/caf\xe9-latin1.txt", "a name that is no UTF-8"},
      {"f W/Tools/App/Resources/big.bin", big},
      {"f W/Tools/App/Scripts/build.sh", "#!/bin/sh\nexit 0\n"},
      {"f W/Tools/App/Scripts/tool", "a setuid and setgid tool"},
      {"f W/Tools/App/Scripts/sticky", "a sticky tool"},
      {"f W/Tools/App/Frameworks/Foo.framework/Versions/A/Foo",
       "\x7f"
       "ELF binary"},
      {"f W/Tools/App/Frameworks/Foo.framework/Versions/A/Headers/Foo.h", "void foo(void);\n"},
      {"l W/Tools/App/Frameworks/Foo.framework/Versions/Current", "A"},
      {"l W/Tools/App/Frameworks/Foo.framework/Foo", "Versions/Current/Foo"},
      {"l W/Tools/App/Frameworks/Foo.framework/Headers", "Versions/Current/Headers"},
      {"f W/Private/secret", "not for the gathered copy\n"},
      {"l W/Tools/App/Frameworks/Foo.framework/Versions/A/leak", "../../../../../../Private/secret"},
      {"l W/Tools/App/Frameworks/Foo.framework/Versions/A/gone", "nowhere"},
      {"f W/Tools/Shared/util.c", "int util;\n"},
  };
}

const Lines kLinkedNeeded = {
    "Sources/main.m",   "Sources/AppDelegate.h", "Resources/de.lproj", "Resources/Empty.txt",      "Resources/big.bin",
    "Scripts/build.sh", "Scripts/tool",          "Scripts/sticky",     "Frameworks/Foo.framework", "../Shared/util.c"};

// Gives every file below `root` one fixed modification time, so that two copies of a tree
// made at different moments hold the same times.
void settleTimes(const std::string& root) {
  const timespec times[2] = {{1714521600, 0}, {1714521600, 0}};
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    ::utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

// One copy of a project tree in a scratch folder, gathered into its folder or an archive.
struct Copy {
  testsupport::TempFolder scratch;
  std::string folder;  // the project folder

  virtual ~Copy() = default;
  virtual std::string run(const copier::GatherOptions& options, std::size_t& couldnt) = 0;
};

struct LinkedCopy final : Copy {
  copier::ListingResult listing;
  LinkedCopy() {
    testsupport::layOut(scratch.path(), linkedProject());
    fs::permissions(scratch.path("W/Tools/App/Scripts/build.sh"), fs::perms(0755));
    fs::permissions(scratch.path("W/Tools/App/Resources/Empty.txt"), fs::perms(0444));
    // Folders only their owner (and group) may enter stay so in the copy and the archive.
    fs::permissions(scratch.path("W/Tools/App/Resources/de.lproj"), fs::perms(0700));
    fs::permissions(scratch.path("W/Tools/App/Frameworks/Foo.framework/Versions"), fs::perms(0750));
    ::chmod(scratch.path("W/Tools/App/Scripts/tool").c_str(), 06755);
    ::chmod(scratch.path("W/Tools/App/Scripts/sticky").c_str(), 01755);
    folder = scratch.path("W/Tools/App");
    settleTimes(scratch.path());
    for (const std::string& partial : kLinkedNeeded) {
      copier::NeededEntry entry;
      entry.partialPath = partial;
      listing.entries.push_back(entry);
    }
    listing.projectFolders.push_back(folder);
  }
  std::string run(const copier::GatherOptions& options, std::size_t& couldnt) override {
    StringLog log;
    const copier::GatherResult result =
        copier::gather(copier::GatherInputs{folder, folder + "/App.xcodeproj", listing}, log, options);
    couldnt = result.summary.couldntLines;
    return log.text();
  }
};

struct SampleCopy final : Copy {
  SampleCopy() {
    scratch.copyFrom(std::string(BINDLE_SOURCE_DIR) + "/samples");
    folder = scratch.path("Tools/App");
    settleTimes(scratch.path());
  }
  std::string run(const copier::GatherOptions& options, std::size_t& couldnt) override {
    copiertest::RecordingLog log;
    ZQBindleAppDelegate delegate;
    delegate.textView = &log;
    RunOptions run;
    run.gather = options;
    couldnt = delegate.openFileRun(folder + "/App.xcodeproj", run).couldntLines;
    return log.text();
  }
};

std::unique_ptr<Copy> makeCopy(const std::string& fixture) {
  if (fixture == "sample") return std::make_unique<SampleCopy>();
  return std::make_unique<LinkedCopy>();
}

// The gathered folder and each kind of archive of the same project hold the same tree, and
// the runs write the same log but for where the copies are.
TEST(ArchiveOutput, HoldsWhatTheGatheredFolderHolds) {
#if !defined(BINDLE_HAS_ARCHIVE)
  GTEST_SKIP() << "archive output is not built in";
#else
  testsupport::QuietLog quiet;
  for (const std::string fixture : {"sample", "linked"}) {
    std::unique_ptr<Copy> gathered = makeCopy(fixture);
    std::size_t folderCouldnt = 0;
    const std::string folderLog = gathered->run({}, folderCouldnt);
    const std::string gatheredFolder = gathered->folder + "/App";
    const Tree expected = folderTree(gatheredFolder);
    ASSERT_GT(expected.size(), 8u) << fixture;
    EXPECT_EQ(folderCouldnt, 0u) << fixture << folderLog;
    if (fixture == "linked") {
      ASSERT_TRUE(expected.contains("App/Resources/de.lproj"));
      EXPECT_EQ(expected.at("App/Resources/de.lproj").mode, 0700u);
      EXPECT_EQ(expected.at("App/Frameworks/Foo.framework/Versions").mode, 0750u);
    }

    for (const std::string extension :
         {".zip", ".tar", ".tar.gz", ".TGZ", ".tar.bz2", ".tbz2", ".tbz", ".tar.xz", ".txz", ".tar.zst", ".tzst"}) {
      SCOPED_TRACE(fixture + " into " + extension);
      std::unique_ptr<Copy> archived = makeCopy(fixture);
      archived->scratch.makeFolder("out");
      const std::string archive = archived->scratch.path("out/App" + extension);
      copier::GatherOptions options;
      options.archivePath = archive;
      std::size_t couldnt = 0;
      const std::string log = archived->run(options, couldnt);

      EXPECT_EQ(couldnt, 0u) << log;
      const Tree tree = archiveTree(archive, "App");
      EXPECT_EQ(differences(tree, expected), Lines{});
      // The linked project holds a folder only its owner may read: so is its archive.
      struct stat st = {};
      ::stat(archive.c_str(), &st);
      EXPECT_EQ(st.st_mode & 0777, fixture == "linked" ? 0600 & ~creationMask() : 0666 & ~creationMask());
      if (fixture == "linked") {
        // Setuid and setgid never come along; the sticky bit does.
        EXPECT_EQ(tree.count("App/Scripts/tool") ? tree.at("App/Scripts/tool").mode : 0u, 0755u);
        EXPECT_EQ(tree.count("App/Scripts/sticky") ? tree.at("App/Scripts/sticky").mode : 0u, 01755u);
      }
      EXPECT_EQ(replaced(log, {{archive + "/App", "$G"}, {archived->scratch.path(), "$S"}}),
                replaced(folderLog, {{gatheredFolder, "$G"}, {gathered->scratch.path(), "$S"}}));
      // Written straight into the archive: no gathered folder, nothing else beside it.
      EXPECT_FALSE(fs::exists(archived->folder + "/App"));
      Lines beside;
      for (const auto& e : fs::directory_iterator(archived->scratch.path("out"))) beside.push_back(e.path().filename());
      EXPECT_EQ(beside, Lines{"App" + extension});
    }
  }
#endif
}

// An archive that cannot be made is one "Couldn't Copy" line naming it, with its reason, and
// nothing at all is written: no archive, no temporary, no gathered folder.
TEST(ArchiveOutput, RefusesWhatItCannotWriteAndWritesNothing) {
  struct Case {
    std::string archive;  // relative to the scratch folder
    std::string reason;
    std::function<void(const testsupport::TempFolder&)> prepare;
  };
  const std::vector<Case> cases = {
      {"out/App.tar.gz", "exists already", [](const auto& s) { s.write("out/App.tar.gz", "an archive of before"); }},
      {"out/App.zip", "exists already",
       [](const auto& s) {
         s.makeFolder("out");
         fs::create_symlink("elsewhere.zip", s.path("out/App.zip"));
       }},
      {"missing/App.tar.xz", "its folder is missing", [](const auto&) {}},
      {"notes.txt/App.zip", "a file stands where its folder should be",
       [](const auto& s) { s.write("notes.txt", "notes"); }},
      {"out/App.rar",
       "not an archive name: use .zip, .tar, .tar.gz (.tgz), .tar.bz2 (.tbz2, .tbz), .tar.xz (.txz), .tar.zst (.tzst)",
       [](const auto& s) { s.makeFolder("out"); }},
      {"locked/App.tar.zst", "permission denied",
       [](const auto& s) {
         s.makeFolder("locked");
         fs::permissions(s.path("locked"), fs::perms(0555));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
#if !defined(BINDLE_HAS_ARCHIVE)
    if (c.reason != "exists already") continue;
#endif
    if (c.reason == "permission denied" && ::geteuid() == 0) continue;  // root writes anywhere
    LinkedCopy copy;
    c.prepare(copy.scratch);
    const auto before = testsupport::snapshot(copy.scratch.path());
    testsupport::LogCapture systemLog;
    copier::GatherOptions options;
    options.archivePath = copy.scratch.path(c.archive);
    std::size_t couldnt = 0;
    const std::string log = copy.run(options, couldnt);

    EXPECT_EQ(couldnt, 1u);
    EXPECT_NE(log.find("\nCouldn't Copy: " + copy.scratch.path(c.archive)), std::string::npos) << log;
    EXPECT_EQ(log.find("\nCopied File: "), std::string::npos) << log;
    const std::string said = "Couldn't Copy " + copy.scratch.path(c.archive) + ": ";
    bool named = false;
    for (const std::string& entry : systemLog.entries()) named = named || entry.starts_with(said);
#if defined(BINDLE_HAS_ARCHIVE)
    EXPECT_TRUE(std::find(systemLog.entries().begin(), systemLog.entries().end(), said + c.reason) !=
                systemLog.entries().end())
        << ::testing::PrintToString(systemLog.entries());
#endif
    EXPECT_TRUE(named);
    EXPECT_EQ(testsupport::snapshot(copy.scratch.path()), before);
  }
}

#if defined(BINDLE_HAS_ARCHIVE)
// A run cancelled after its first copy, with an unnamed temporary and with a named one:
// the archive is given up, and nothing of it is left.
TEST(ArchiveOutput, ACancelledRunLeavesNoArchive) {
  testsupport::QuietLog quiet;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    platform::setUnnamedFilesAllowed(unnamed);
    LinkedCopy copy;
    copy.scratch.makeFolder("out");
    std::atomic<bool> cancel{false};
    copier::GatherOptions options;
    options.archivePath = copy.scratch.path("out/App.tar.zst");
    options.cancel = &cancel;
    StringLog log;
    log.onAppend = [&](std::string_view text) {
      if (text.starts_with("\nCopied File: ")) cancel = true;
    };
    const copier::GatherResult result =
        copier::gather(copier::GatherInputs{copy.folder, copy.folder + "/App.xcodeproj", copy.listing}, log, options);
    platform::setUnnamedFilesAllowed(true);

    // The cancel line says that no archive was written, and nothing counts as copied.
    EXPECT_TRUE(result.summary.cancelled);
    EXPECT_EQ(log.text().find("\nCouldn't Copy: "), std::string::npos) << log.text();
    EXPECT_TRUE(log.text().ends_with(" entries copied, so no archive was written")) << log.text();
    EXPECT_EQ(result.notWritten, "the run was cancelled, so no archive was written");
    EXPECT_EQ(result.summary.copied, 0u);
    EXPECT_EQ(result.summary.bytesCopied, 0u);
    EXPECT_EQ(result.summary.couldntLines, 0u);
    EXPECT_EQ(copy.scratch.tree("out"), Lines{});
  }
}

// Bytes no compressor can shrink, the same for the same seed.
std::string noise(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    bytes[i] = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Lines of source, which compress well.
std::string prose(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "static int value" + std::to_string(line % 977) + " = compute(" + std::to_string(line * 7 % 131) + ");\n";
  }
  text.resize(size);
  return text;
}

copier::SourceFile openSource(const std::string& path) {
  copier::SourceFile file;
  file.path = path;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ::fstat(file.fd, &file.st);
  return file;
}

// Writes each (name, bytes) below `scratch`'s src/ and into the destination under the same name.
void writeAll(copier::Destination& d, const testsupport::TempFolder& scratch,
              const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, bytes] : files) {
    scratch.write("src/" + name, bytes);
    copier::SourceFile file = openSource(scratch.path("src/" + name));
    const copier::WriteStatus status = d.writeFile(name, file, false);
    ::close(file.fd);
    EXPECT_TRUE(status.ok) << name << ": " << status.reason;
  }
}

bool haveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Each compression made on several threads, from megabytes of noise and of text (so that many
// blocks, and for xz and zstd several workers, take part), is one stream its own tool accepts
// and libarchive reads back byte for byte.
TEST(ArchiveOutput, StreamsCompressedOnThreadsReadBackWhole) {
  testsupport::QuietLog quiet;
  struct Case {
    std::string extension;
    std::string tool;   // the program that checks the archive
    std::string check;  // its command, with the archive's path appended
  };
  const std::vector<Case> cases = {
      {".tar.gz", "gzip", "gzip -t"},
      {".tgz", "python3", "python3 -c 'import sys, tarfile; tarfile.open(sys.argv[1]).getmembers()'"},
      {".tar.bz2", "bzip2", "bzip2 -t"},
      {".tar.xz", "xz", "xz -t"},
      {".tar.zst", "zstd", "zstd -q -t"},
      {".zip", "python3", "python3 -m zipfile -t"},
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"noise.bin", noise(5 << 20, 1)},      {"Sources/main.c", prose(3 << 20)},
      {"Sources/small.h", "#pragma once\n"}, {"empty.txt", ""},
      {"block.bin", noise(128 * 1024, 2)},  // exactly one deflate block
      {"tail.txt", prose((1 << 20) + 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    testsupport::TempFolder scratch;
    const std::string archive = scratch.path("App" + c.extension);
    std::string error;
    std::unique_ptr<copier::Destination> d =
        copier::makeArchiveDestination(archive, "App", error, nullptr, copier::ArchiveSettings{4, std::nullopt});
    ASSERT_TRUE(d) << error;
    writeAll(*d, scratch, files);
    ASSERT_TRUE(d->finish(false, error)) << error;
    if (haveTool(c.tool)) {
      EXPECT_EQ(std::system((c.check + " '" + archive + "'").c_str()), 0) << c.check;
    } else {
      std::cout << "not checked with " << c.tool << ": it is not installed\n";
    }
    const Tree tree = archiveTree(archive, "App");
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(tree.contains(name)) << name;
      EXPECT_TRUE(tree.at(name).bytes == bytes) << name << ": " << tree.at(name).bytes.size() << " bytes";
    }
  }
}

// Every level a format takes makes an archive that reads back; the destination refuses any
// other, and a level for a plain .tar, before it writes anything.
TEST(ArchiveOutput, TakesEachFormatsOwnLevels) {
  struct Case {
    std::string extension;
    int level;
    std::string refusal;  // empty: made
  };
  const std::vector<Case> cases = {
      {".zip", 0, ""},
      {".zip", 9, ""},
      {".tar.gz", 1, ""},
      {".tar.gz", 9, ""},
      {".tar.bz2", 1, ""},
      {".tar.xz", 0, ""},
      {".tar.zst", 19, ""},
      {".tar.zst", 1, ""},
      {".tar.gz", 0, "level 0 is not one of 1-9"},
      {".tar.zst", 20, "level 20 is not one of 1-19"},
      {".tar", 1, "a plain .tar is not compressed: it takes no level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension + " at " + std::to_string(c.level));
    testsupport::TempFolder scratch;
    const std::string archive = scratch.path("App" + c.extension);
    std::string error;
    std::unique_ptr<copier::Destination> d =
        copier::makeArchiveDestination(archive, "App", error, nullptr, copier::ArchiveSettings{2, c.level});
    if (!c.refusal.empty()) {
      EXPECT_FALSE(d);
      EXPECT_EQ(error, c.refusal);
      EXPECT_EQ(scratch.tree(), Lines{});
      continue;
    }
    ASSERT_TRUE(d) << error;
    const std::string text = prose(300 * 1024);
    writeAll(*d, scratch, {{"a.c", text}});
    ASSERT_TRUE(d->finish(false, error)) << error;
    const Tree tree = archiveTree(archive, "App");
    EXPECT_TRUE(tree.contains("a.c") && tree.at("a.c").bytes == text);
  }
}

// A zip of more entries than the classic end record can count ends in a zip64 record that
// zip readers follow.
TEST(ArchiveOutput, AZipOfManyEntriesCountsThemAll) {
  testsupport::TempFolder scratch;
  const std::string archive = scratch.path("Many.zip");
  std::string error;
  std::unique_ptr<copier::Destination> d = copier::makeArchiveDestination(archive, "App", error);
  ASSERT_TRUE(d) << error;
  constexpr int kLinks = 70000;
  for (int i = 0; i < kLinks; ++i) ASSERT_TRUE(d->makeLink("links/" + std::to_string(i), "target").ok);
  ASSERT_TRUE(d->finish(false, error)) << error;
  if (haveTool("python3")) {
    EXPECT_EQ(std::system(("python3 -c 'import sys, zipfile; n = len(zipfile.ZipFile(sys.argv[1]).infolist()); "
                           "sys.exit(n != " +
                           std::to_string(kLinks + 2) + ")' '" + archive + "'")
                              .c_str()),
              0);
  }
  // Readers that trust the classic count (Info-ZIP's unzip) need the zip64 end record and
  // its locator just before the classic end record.
  std::ifstream in(archive, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 22u + 20u + 56u);
  EXPECT_EQ(bytes.substr(bytes.size() - 22 - 20 - 56, 4), "PK\x06\x06");
  EXPECT_EQ(bytes.substr(bytes.size() - 22 - 20, 4), "PK\x06\x07");
  const Tree tree = archiveTree(archive, "App");
  EXPECT_EQ(tree.size(), std::size_t(kLinks + 2));
  EXPECT_EQ(tree.count("links/69999") ? tree.at("links/69999").bytes : "", "target");
}

// An archive is as private as its most private entry: no read (or write) for others when one
// entry is not readable by others, and the same for the group; never wider than the umask's.
TEST(ArchiveOutput, IsAsPrivateAsItsMostPrivateEntry) {
  struct Case {
    mode_t file, folder;
    mode_t cleared;  // the bits the archive does not have beside the umask's
  };
  const std::vector<Case> cases = {
      {0644, 0755, 0}, {0600, 0755, 0066}, {0644, 0700, 0066}, {0640, 0750, 0006}, {0604, 0755, 0060},
  };
  for (const std::string extension : {".zip", ".tar.gz"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(extension + " " + std::to_string(c.file) + " " + std::to_string(c.folder));
      testsupport::TempFolder scratch;
      const std::string archive = scratch.path("App" + extension);
      std::string error;
      std::unique_ptr<copier::Destination> d = copier::makeArchiveDestination(archive, "App", error);
      ASSERT_TRUE(d) << error;
      bool made = false;
      ASSERT_TRUE(d->makeFolder("Keys", c.folder, made).ok);
      scratch.write("src/key", "secret");
      ::chmod(scratch.path("src/key").c_str(), c.file);
      copier::SourceFile file = openSource(scratch.path("src/key"));
      EXPECT_TRUE(d->writeFile("Keys/key", file, false).ok);
      ::close(file.fd);
      ASSERT_TRUE(d->finish(false, error)) << error;
      struct stat st = {};
      ASSERT_EQ(::stat(archive.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~creationMask() & ~c.cleared);
    }
  }
}

// A cancel while a big file is being compressed stops every format within moments: the file's
// write fails as cancelled (or had finished), finishing gives the archive up at once, and
// nothing is left beside the sources.
TEST(ArchiveOutput, ACancelStopsEveryFormatAtOnce) {
  testsupport::QuietLog quiet;
  testsupport::TempFolder sources;
  sources.write("big.bin", noise(48 << 20, 3));
  for (const std::string extension : {".tar.xz", ".tar.zst", ".tar.gz", ".tar.bz2", ".zip", ".tar"}) {
    SCOPED_TRACE(extension);
    testsupport::TempFolder scratch;
    std::atomic<bool> cancel{false};
    std::string error;
    std::unique_ptr<copier::Destination> d =
        copier::makeArchiveDestination(scratch.path("App" + extension), "App", error, &cancel);
    ASSERT_TRUE(d) << error;
    std::chrono::steady_clock::time_point cancelled;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cancelled = std::chrono::steady_clock::now();
      cancel = true;
    });
    copier::SourceFile file = openSource(sources.path("big.bin"));
    const copier::WriteStatus status = d->writeFile("big.bin", file, false);
    ::close(file.fd);
    canceller.join();
    if (!status.ok) EXPECT_EQ(status.reason, "cancelled");
    EXPECT_FALSE(d->finish(true, error));
    EXPECT_EQ(error, "the run was cancelled, so no archive was written");
    d.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(scratch.tree(), Lines{});
  }
}

// The destination itself: a source that changes while it is read gives the archive up (its
// entry would be torn); a file that appears under the archive's name while it is written is
// never replaced.
TEST(ArchiveOutput, GivesUpRatherThanTearOrReplace) {
  testsupport::TempFolder scratch;
  scratch.write("src/a.c", "int a;\n");
  auto sourceOf = [&](const std::string& relative) {
    copier::SourceFile file;
    file.path = scratch.path(relative);
    file.fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fstat(file.fd, &file.st);
    return file;
  };
  std::string error;
  {
    std::unique_ptr<copier::Destination> d = copier::makeArchiveDestination(scratch.path("torn.zip"), "App", error);
    ASSERT_TRUE(d) << error;
    copier::SourceFile file = sourceOf("src/a.c");
    file.st.st_size += 10;  // the file shrank after it was opened
    const copier::WriteStatus status = d->writeFile("a.c", file, false);
    ::close(file.fd);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.reason, "changed while copying");
    EXPECT_FALSE(d->finish(false, error));
    EXPECT_EQ(error, scratch.path("src/a.c") + " changed while it was archived, so no archive was written");
  }
  {
    std::unique_ptr<copier::Destination> d = copier::makeArchiveDestination(scratch.path("raced.zip"), "App", error);
    ASSERT_TRUE(d) << error;
    copier::SourceFile file = sourceOf("src/a.c");
    EXPECT_TRUE(d->writeFile("Sources/a.c", file, false).ok);
    ::close(file.fd);
    EXPECT_EQ(d->inspect("Sources").kind, copier::DestinationEntry::Kind::Folder);
    EXPECT_EQ(d->inspect("Sources/a.c").kind, copier::DestinationEntry::Kind::File);
    EXPECT_EQ(d->inspect("Sources/a.c/x").kind, copier::DestinationEntry::Kind::Other);
    file = sourceOf("src/a.c");
    EXPECT_TRUE(d->writeFile("Sources/a.c", file, false).exists);
    ::close(file.fd);
    scratch.write("raced.zip", "someone else's");
    EXPECT_FALSE(d->finish(false, error));
    EXPECT_EQ(error, "exists already, so no archive was written");
  }
  EXPECT_EQ(scratch.tree(), (Lines{"d src/", "f raced.zip = someone else's", "f src/a.c = int a;\n"}));
}
#endif

}  // namespace
