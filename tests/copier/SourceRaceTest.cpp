// Sources that lead elsewhere through links: a needed entry that is itself a link out of the
// project, and files swapped for links while they are copied (someone who can write a copied
// folder exchanges, over and over, a file or a folder in it with a link to a secret outside the
// project). Nothing of what such a link names reaches the gathered folder.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "copier/Gather.h"
#include "support/LogCapture.h"
#include "support/RecordingLog.h"
#include "support/SwappedSources.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(SourceRace, ASwapForALinkNeverBringsInWhatTheLinkNames) {
#if !defined(BINDLE_TEST_HAS_EXCHANGE)
  GTEST_SKIP() << "no renameat2 here";
#else
  testsupport::QuietLog quiet;
  testsupport::TempFolder t;
  const std::string secret = "the secret is 0600 and lives outside";
  t.write("Private/key", secret);
  t.write("Private/Sub/file.txt", secret);
  ::chmod(t.path("Private/key").c_str(), 0600);
  const std::string folder = t.makeFolder("W/App");
  t.write("W/App/App.xcodeproj/project.pbxproj", "{}");
  for (int i = 0; i < 20; ++i) t.write("W/App/Res/file" + std::to_string(i) + ".txt", "plain " + std::to_string(i));
  t.write("W/App/Res/file.txt", "plain");
  t.write("W/App/Res/Sub/file.txt", "plain inner");
  // What the swaps put in place: a link to the secret file, and one to a folder that holds a
  // file of the same name as the real folder's.
  t.link(t.path("Private/key"), "evil-file");
  t.link(t.path("Private/Sub"), "evil-folder");

  copier::ListingResult listing;
  copier::NeededEntry res;
  res.partialPath = "Res";
  listing.entries.push_back(res);
  listing.projectFolders.push_back(folder);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) {
      testsupport::exchangeNames(t.path("W/App/Res/file.txt"), t.path("evil-file"));
      testsupport::exchangeNames(t.path("W/App/Res/Sub"), t.path("evil-folder"));
    }
  });
  std::string leaked;
  for (int run = 0; run < 150 && leaked.empty(); ++run) {
    testsupport::StringLog log;
    copier::GatherOptions options;
    options.jobs = 1 + run % 4;
    options.findLeftBehind = false;
    copier::gather(copier::GatherInputs{folder, folder + "/App.xcodeproj", listing}, log, options);
    leaked = testsupport::fileHolding(folder + "/App", secret);
    fs::remove_all(folder + "/App");
  }
  stop.store(true);
  swapper.join();
  EXPECT_EQ(leaked, "");
#endif
}

// A needed entry that is a link to a private folder outside the project, or to "/", is kept as
// a link: none of what it names is read or copied. One that leads inside the project is copied
// as what it points to.
TEST(SourceLinks, AnEntryThatLeadsOutsideIsKeptAsALink) {
  testsupport::QuietLog quiet;
  testsupport::TempFolder t;
  t.write("Private/key", "the secret");
  ::chmod(t.path("Private").c_str(), 0700);
  const std::string folder = t.makeFolder("W/App");
  t.write("W/App/App.xcodeproj/project.pbxproj", "{}");
  t.write("W/App/Real/inside.txt", "inside");
  t.link(t.path("Private"), "W/App/Secret");
  t.link("/", "W/App/Root");
  t.link("Real", "W/App/Alias");

  copier::ListingResult listing;
  for (const char* partial : {"Secret", "Root", "Alias"}) {
    copier::NeededEntry entry;
    entry.partialPath = partial;
    listing.entries.push_back(entry);
  }
  listing.projectFolders.push_back(folder);
  testsupport::StringLog log;
  copier::GatherOptions options;
  options.findLeftBehind = false;
  const copier::GatherResult result =
      copier::gather(copier::GatherInputs{folder, folder + "/App.xcodeproj", listing}, log, options);
  EXPECT_EQ(result.summary.failed + result.summary.missing, 0u) << log.text();
  const std::string gathered = folder + "/App/";
  EXPECT_TRUE(fs::is_symlink(gathered + "Secret"));
  EXPECT_EQ(fs::read_symlink(gathered + "Secret"), t.path("Private"));
  EXPECT_TRUE(fs::is_symlink(gathered + "Root"));
  EXPECT_EQ(fs::read_symlink(gathered + "Root"), "/");
  // Inside the project: copied as the folder it points to.
  EXPECT_FALSE(fs::is_symlink(gathered + "Alias"));
  EXPECT_TRUE(fs::is_regular_file(gathered + "Alias/inside.txt"));
  ASSERT_EQ(result.results.size(), 4u);
  EXPECT_EQ(result.results[0].kind, copier::EntryKind::Link);
  EXPECT_EQ(result.results[1].kind, copier::EntryKind::Link);
}

// Each needed entry that links outside, kept as a link by default and counted, and what
// following links makes of it: the target copied with its modes, or a failure where links are
// never followed.
TEST(SourceLinks, DereferenceFollowsOnlyWhereItMay) {
  testsupport::QuietLog quiet;
  testsupport::TempFolder t;
  t.write("Private/key", "the secret");
  ::chmod(t.path("Private/key").c_str(), 0600);
  ::chmod(t.path("Private").c_str(), 0700);
  t.write("Outside.txt", "outside");
  const std::string folder = t.makeFolder("W/App");
  t.write("W/App/App.xcodeproj/project.pbxproj", "{}");
  t.link(t.path("Private"), "W/App/Secret");
  t.link(t.path("Outside.txt"), "W/App/File");
  t.link("/", "W/App/Root");
  t.link("/etc", "W/App/Etc");
  t.link(t.path("W"), "W/App/Above");  // holds the gathered folder
  t.link(t.path("Nothing"), "W/App/Dangling");

  struct Case {
    const char* partial;
    copier::Outcome kept;      // without following
    copier::Outcome followed;  // with dereference
    const char* reason;        // with dereference, when it fails
  };
  const Case cases[] = {
      {"Secret", copier::Outcome::Copied, copier::Outcome::Copied, ""},
      {"File", copier::Outcome::Copied, copier::Outcome::Copied, ""},
      {"Root", copier::Outcome::Copied, copier::Outcome::Failed,
       "it links to the root folder, which is never followed"},
      {"Etc", copier::Outcome::Copied, copier::Outcome::Failed,
       "it links into the system's folders, which are never followed"},
      {"Above", copier::Outcome::Copied, copier::Outcome::Failed,
       "it links to a folder that holds the gathered folder, which is never followed"},
      {"Dangling", copier::Outcome::Missing, copier::Outcome::Missing, "missing"},
  };
  copier::ListingResult listing;
  for (const Case& c : cases) {
    copier::NeededEntry entry;
    entry.partialPath = c.partial;
    listing.entries.push_back(entry);
  }
  listing.projectFolders.push_back(folder);
  // The progress's total is sized as the copy goes: never through a link it does not follow.
  struct Total final : copier::ProgressObserver {
    std::uint64_t bytes = 0;
    void gatherProgress(const copier::GatherProgress& p) override { bytes = std::max(bytes, p.bytesTotal); }
  };
  for (const bool dereference : {false, true}) {
    SCOPED_TRACE(dereference ? "followed" : "kept");
    fs::remove_all(folder + "/App");
    testsupport::StringLog log;
    Total total;
    copier::GatherOptions options;
    options.findLeftBehind = false;
    options.dereference = dereference;
    options.progress = &total;
    const copier::GatherResult result =
        copier::gather(copier::GatherInputs{folder, folder + "/App.xcodeproj", listing}, log, options);
    ASSERT_EQ(result.results.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const copier::EntryResult& r = result.results[i];
      SCOPED_TRACE(c.partial);
      EXPECT_EQ(r.outcome, dereference ? c.followed : c.kept) << r.reason;
      if (dereference && r.outcome == copier::Outcome::Failed) EXPECT_EQ(r.reason, c.reason);
      const bool keptAsLink = !dereference && c.kept == copier::Outcome::Copied;
      EXPECT_EQ(r.keptLinkTarget.has_value(), keptAsLink);
      EXPECT_EQ(fs::is_symlink(folder + "/App/" + c.partial), keptAsLink);
    }
    EXPECT_EQ(result.summary.linksKeptOutside, dereference ? 0u : 5u);
    EXPECT_LT(total.bytes, 4096u);
    if (dereference) {
      // The private folder comes in as private as it is.
      struct stat st;
      ASSERT_EQ(::lstat((folder + "/App/Secret").c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      ASSERT_EQ(::lstat((folder + "/App/Secret/key").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_TRUE(fs::is_regular_file(folder + "/App/File"));
    } else {
      EXPECT_EQ(*result.results[0].keptLinkTarget, t.path("Private"));
    }
  }
}

}  // namespace
