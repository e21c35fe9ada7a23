// The open-file run, the browser's data source and the output log, through a fake browser
// and a recording text storage.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "support/LogCapture.h"
#include "support/ProjectTree.h"
#include "support/RecordingLog.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using testsupport::LogCapture;
using testsupport::RecordingLog;

namespace {

// Stands in for the browser's outline view. It counts reloads and runs a hook from inside
// reloadData, so a test can look at the delegate in the middle of a run, when the new archive is
// set and the old one may still be held.
class FakeBrowser final : public OutlineView {
 public:
  void reloadData() override {
    ++reloads;
    // The hook is empty unless a test sets it, and calling an empty std::function throws, so it is
    // tested first.
    if (onReload) onReload();
  }
  int reloads = 0;
  std::function<void()> onReload;
};

// The delegate is handed the addresses of browser and log. It is declared last and therefore
// destroyed first, while both are still alive. Keep that member order, and don't copy a Harness:
// the copy's delegate would point into the original.
struct Harness {
  FakeBrowser browser;
  RecordingLog log;
  ZQBindleAppDelegate delegate;
  Harness() {
    delegate.listView = &browser;
    delegate.textView = &log;
  }
};

}  // namespace

struct UnreadableCase {
  const char* name;
  const char* opened;            // relative to the fixture copy
  const char* projectFile;       // what the run reads
  const char* package;           // projectPackage, "" for the fixture root itself
  // Rows that leave this out expect the project file's path in the log. MissingPackage sets it:
  // the run looks for Missing.xcodeproj/project.pbxproj but logs Missing.xcodeproj.
  const char* logged = nullptr;  // the path the log names when not the project file
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the same namespace as UnreadableCase. Without it a failure would show the struct's raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name << " (" << c.opened << ")"; }

class UnreadableProject : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableProject, ShowsThePlaceholderAndStopsAfterTheReload) {
  const UnreadableCase& c = GetParam();
  const testsupport::FixtureCopy fixtures(BINDLE_FIXTURES "/app");
  // Taken before the run and compared afterwards, so a file added, removed or changed by the run
  // shows up as a difference.
  const std::vector<std::string> before = fixtures.tree();
  const std::string projectFile = fixtures.path(c.projectFile);
  // Tests the first character: an empty package stands for the fixture root, which is what path()
  // without an argument gives.
  const std::string package = *c.package ? fixtures.path(c.package) : fixtures.path();

  Harness h;
  // Must exist before the file is opened, since the checks below read the messages logged during
  // the run.
  LogCapture system;
  // The call answers true even though the project can't be read. The failure shows in the text log
  // and in the null dict instead.
  EXPECT_TRUE(h.delegate.applicationOpenFile(fixtures.path(c.opened)));

  EXPECT_EQ(h.delegate.dict, nullptr);
  EXPECT_EQ(h.delegate.projectPackage, package);
  // An ASSERT, because the next line and the browser checks dereference the archive. A failed read
  // still leaves an archive in place, with a placeholder as its root object.
  ASSERT_NE(h.delegate.pbxArchive, nullptr);
  EXPECT_EQ(h.delegate.pbxArchive->projectPath(), package);
  EXPECT_EQ(h.browser.reloads, 1);
  // Compares the separate pieces, not the joined text: the message and the path must arrive as two
  // writes, with nothing before or after them.
  EXPECT_EQ(h.log.pieces,
            (std::vector<std::string>{"\nCouldn't Open Project: ", c.logged ? fixtures.path(c.logged) : projectFile}));
  EXPECT_FALSE(h.delegate.neededFiles.has_value());
  EXPECT_EQ(fixtures.tree(), before) << "an unreadable project must not be gathered";

  // The archive's messages for a missing root close the system log; a syntax error may
  // come before them.
  const std::vector<std::string> tail = {
      "Ooops. Object doesn't exist?",
      "Ooops. Attempt to init object with NULL data.",
      "\n********** PBXDummyObject ((null)) **********\n(null)\n ---------- PBXDummyObject ((null)) ----------\n",
  };
  // Guards the iterator arithmetic below: with two entries, end() minus three would point before
  // the beginning.
  ASSERT_GE(system.entries().size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(system.entries().end() - tail.size(), system.entries().end()), tail);

  // The browser: the archive, and the placeholder beneath it with nothing under it.
  const ZQBindleAppDelegate& d = h.delegate;
  ASSERT_EQ(d.outlineViewNumberOfChildrenOfItem(nullptr), 1);
  std::shared_ptr<BrowserItem> archive = d.outlineViewChildOfItem(0, nullptr);
  ASSERT_EQ(archive, d.pbxArchive);
  EXPECT_EQ(d.outlineViewObjectValueForItem(archive.get()), "PBXArchive { archiveVersion = (null) }");
  EXPECT_TRUE(d.outlineViewIsItemExpandable(archive.get()));
  ASSERT_EQ(d.outlineViewNumberOfChildrenOfItem(archive.get()), 1);
  std::shared_ptr<BrowserItem> root = d.outlineViewChildOfItem(0, archive.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, d.pbxArchive->rootObject());
  EXPECT_EQ(root->className(), "PBXDummyObject");
  EXPECT_FALSE(d.outlineViewIsItemExpandable(root.get()));
  EXPECT_EQ(d.outlineViewNumberOfChildrenOfItem(root.get()), 0);
  EXPECT_EQ(d.outlineViewObjectValueForItem(root.get()), "PBXDummyObject { objectID = (null), isa = (null) }");
}

// The last argument turns each row's name into part of the test name, so the names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnreadableProject,
    testing::Values(
        // The extension is compared case-sensitively: the package folder is read as the file.
        UnreadableCase{"UpperCaseExtension", "App.XCODEPROJ", "App.XCODEPROJ", ""},
        // A path that is not there is named as given.
        UnreadableCase{"MissingPackage", "Missing.xcodeproj", "Missing.xcodeproj/project.pbxproj", "Missing.xcodeproj",
                       "Missing.xcodeproj"},
        UnreadableCase{"MissingFile", "Gone/project.pbxproj", "Gone/project.pbxproj", "Gone"},
        UnreadableCase{"Folder", "Plain", "Plain", ""},
        UnreadableCase{"PackageWithoutProjectFile", "NoProjectFile.xcode", "NoProjectFile.xcode/project.pbxproj",
                       "NoProjectFile.xcode"},
        UnreadableCase{"NoPropertyList", "NotPlist.xcodeproj", "NotPlist.xcodeproj/project.pbxproj",
                       "NotPlist.xcodeproj"},
        UnreadableCase{"ArrayAtTheTop", "ArrayTop.pbproj", "ArrayTop.pbproj/project.pbxproj", "ArrayTop.pbproj"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// Unlike the unreadable cases, the property list here is read and dict stays set. The run still
// ends with the same message, because the root object is a PBXGroup and not a PBXProject.
TEST(OpenFileRun, ARootThatIsNoProjectStopsTheRun) {
  const testsupport::FixtureCopy fixtures(BINDLE_FIXTURES "/app");
  const std::vector<std::string> before = fixtures.tree();
  Harness h;
  LogCapture system;
  EXPECT_TRUE(h.delegate.applicationOpenFile(fixtures.path("OtherRoot.xcodeproj")));
  EXPECT_NE(h.delegate.dict, nullptr);
  EXPECT_EQ(h.delegate.pbxArchive->rootObject()->className(), "PBXGroup");
  // The path logged is that of the project file inside the package, although the package was what
  // was opened.
  EXPECT_EQ(h.log.text(), "\nCouldn't Open Project: " + fixtures.path("OtherRoot.xcodeproj/project.pbxproj"));
  EXPECT_EQ(h.browser.reloads, 1);
  EXPECT_EQ(fixtures.tree(), before);
}

TEST(OpenFileRun, PackageAndItsProjectFileOpenTheSameProject) {
  for (const char* opened : {"Tiny/Tiny.xcodeproj", "Tiny/Tiny.xcodeproj/project.pbxproj"}) {
    SCOPED_TRACE(opened);
    // A fresh copy for each pass: opening a good project gathers files next to it, and the second
    // pass must not start from the first one's output.
    const testsupport::FixtureCopy fixtures(BINDLE_FIXTURES "/app");
    Harness h;
    LogCapture system;
    EXPECT_TRUE(h.delegate.applicationOpenFile(fixtures.path(opened)));
    EXPECT_EQ(h.delegate.projectPackage, fixtures.path("Tiny/Tiny.xcodeproj"));
    ASSERT_NE(h.delegate.dict, nullptr);
    EXPECT_EQ(h.delegate.pbxArchive->projectPath(), fixtures.path("Tiny/Tiny.xcodeproj"));
    EXPECT_EQ(h.delegate.pbxArchive->projectFolderPath(), fixtures.path("Tiny"));
    EXPECT_EQ(h.delegate.pbxArchive->rootObject()->className(), "PBXProject");
    EXPECT_EQ(h.browser.reloads, 1);
    // The listing ran against the project folder, so the file beside the package is main.c.
    EXPECT_EQ(h.delegate.neededFiles, std::vector<std::string>{"main.c"});
    // A successful run writes lines of its own, so this looks for the absence of the message and
    // not for an empty log.
    EXPECT_EQ(h.log.text().find("Couldn't Open Project"), std::string::npos) << h.log.text();
  }
}

TEST(OpenFileRun, ALaterRunAppendsAndReplacesTheArchive) {
  const testsupport::FixtureCopy fixtures(BINDLE_FIXTURES "/app");
  Harness h;
  LogCapture system;

  h.delegate.applicationOpenFile(fixtures.path("Missing.xcodeproj"));
  const std::string first = h.log.text();
  // A weak pointer, so that the test itself doesn't keep the first archive alive. A shared one
  // would make the expired() check at the end fail.
  std::weak_ptr<PBXArchive> firstArchive = h.delegate.pbxArchive;

  // The browser may still hold the first archive's nodes while it reloads.
  bool firstAliveDuringReload = false;
  // Set after the first run, so it fires for the second reload alone.
  h.browser.onReload = [&] {
    firstAliveDuringReload = !firstArchive.expired();
    // If the first archive were already gone, lock() would give null and this would pass anyway.
    // That is why firstAliveDuringReload is recorded separately.
    EXPECT_NE(h.delegate.pbxArchive, firstArchive.lock()) << "the new archive is in place before the reload";
  };
  h.delegate.applicationOpenFile(fixtures.path("Plain"));

  EXPECT_TRUE(firstAliveDuringReload);
  EXPECT_TRUE(firstArchive.expired()) << "the first archive is given up once the browser has reloaded";
  EXPECT_EQ(h.browser.reloads, 2);
  // The log is not cleared between runs: the second message follows the complete text of the
  // first.
  EXPECT_EQ(h.log.text(), first + "\nCouldn't Open Project: " + fixtures.path("Plain"));
  EXPECT_EQ(h.delegate.outlineViewChildOfItem(0, nullptr), h.delegate.pbxArchive);
  EXPECT_EQ(h.delegate.pbxArchive->projectPath(), fixtures.path());
}

// Without a text view the run still lists and gathers, and what it would have logged goes
// nowhere: a text view set afterwards receives only what the next run writes.
TEST(OpenFileRun, WithoutATextViewTheLogGoesNowhere) {
  testsupport::TempFolder folder;
  const std::string text = testsupport::projectFileText(
      "\t\tR = {isa = PBXProject; mainGroup = G; targets = (); };\n"
      "\t\tG = {isa = PBXGroup; children = (F); sourceTree = \"<group>\"; };\n"
      "\t\tF = {isa = PBXFileReference; path = main.c; sourceTree = \"<group>\"; };",
      "R");
  const std::string package = testsupport::layOut(folder, {"App/App.xcodeproj", text, {"App/main.c"}});
  LogCapture system;
  // Neither a text view nor a list view is set, so this run has no browser to reload either.
  ZQBindleAppDelegate delegate;
  EXPECT_TRUE(delegate.applicationOpenFile(package));
  // neededFiles is optional. Comparing it with a plain vector is false when it is empty, so this
  // also proves that the listing ran.
  EXPECT_EQ(delegate.neededFiles, std::vector<std::string>{"main.c"});
  // App/App is the gathered folder inside the project folder. In each line the text after the
  // equals sign is the file's contents, so the copied project file must match the original text
  // exactly.
  EXPECT_EQ(folder.tree("App/App"),
            (std::vector<std::string>{"d App.xcodeproj/", "f App.xcodeproj/project.pbxproj = " + text,
                                      "f main.c = App/main.c"}));

  RecordingLog log;
  delegate.textView = &log;
  EXPECT_TRUE(delegate.applicationOpenFile(folder.path("Missing.xcodeproj")));
  // Exact equality: anything kept back from the first run and written late would show here.
  EXPECT_EQ(log.text(), "\nCouldn't Open Project: " + folder.path("Missing.xcodeproj"));
}

namespace {

// A browser item with a chosen shape, to drive the data-source rules directly.
class FakeNode final : public ProjectNode {
 public:
  // The count is given separately from the children, so a node can claim seven children while
  // holding none.
  FakeNode(bool offers, std::int32_t n, std::optional<std::string> text)
      : offers_(offers), n_(n), text_(std::move(text)) {}
  void initWithObjData(const plist::PlistRef&, PBXArchive&) override {}
  std::string className() const override { return "FakeNode"; }
  std::optional<std::string> description() const override { return text_; }
  bool offersCount() const override { return offers_; }
  std::int32_t count() const override { return n_; }
  std::shared_ptr<ProjectNode> objectAtIndex(std::int32_t index) const override {
    // Recorded before the bounds check, so a request for an index out of range is noted too.
    asked.push_back(index);
    // The sign is tested first, and the size is cast to compare signed with signed. With two
    // children, index 2 or -1 gives null.
    return index >= 0 && index < static_cast<std::int32_t>(children.size()) ? children[index] : nullptr;
  }
  std::vector<std::shared_ptr<ProjectNode>> children;
  // Mutable because objectAtIndex is const and still has to note each request.
  mutable std::vector<std::int32_t> asked;

 private:
  bool offers_;
  std::int32_t n_;
  std::optional<std::string> text_;
};

}  // namespace

// The rows separate cases that are easily confused. A node that offers no count has no children
// even if count() says 7, and a missing description shows as "-" while an empty one stays empty.
TEST(BrowserDataSource, FollowsTheItemsCountAndDescription) {
  struct Case {
    const char* name;
    bool offers;
    std::int32_t count;
    std::optional<std::string> text;
    std::int32_t expectedChildren;
    bool expectedExpandable;
    std::string expectedText;
  };
  const Case cases[] = {
      {"counted with children", true, 2, "Group", 2, true, "Group"},
      {"counted but empty", true, 0, "File", 0, false, "File"},
      {"without count", false, 7, "Dummy", 0, false, "Dummy"},
      {"without description", true, 1, std::nullopt, 1, true, "-"},
      {"empty description", false, 0, "", 0, false, ""},
      {"description with a line feed", true, 0, "a\nb", 0, false, "a\nb"},
  };
  ZQBindleAppDelegate d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeNode item(c.offers, c.count, c.text);
    EXPECT_EQ(d.outlineViewNumberOfChildrenOfItem(&item), c.expectedChildren);
    EXPECT_EQ(d.outlineViewIsItemExpandable(&item), c.expectedExpandable);
    EXPECT_EQ(d.outlineViewObjectValueForItem(&item), c.expectedText);
  }
}

TEST(BrowserDataSource, ChildrenComeFromObjectAtIndex) {
  ZQBindleAppDelegate d;
  FakeNode parent(true, 2, "P");
  auto a = std::make_shared<FakeNode>(false, 0, "a");
  auto b = std::make_shared<FakeNode>(false, 0, "b");
  parent.children = {a, b};
  // Index 1 is asked for before 0, so the recorded order {1, 0} shows that the index is passed
  // through unchanged and that each call asks the parent once.
  EXPECT_EQ(d.outlineViewChildOfItem(1, &parent), b);
  EXPECT_EQ(d.outlineViewChildOfItem(0, &parent), a);
  EXPECT_EQ(parent.asked, (std::vector<std::int32_t>{1, 0}));

  // Claims three children but doesn't offer a count, so the answer must be null without
  // objectAtIndex being called.
  FakeNode leaf(false, 3, "leaf");
  EXPECT_EQ(d.outlineViewChildOfItem(0, &leaf), nullptr);
  EXPECT_TRUE(leaf.asked.empty()) << "an item without count is never asked for children";
}

TEST(BrowserDataSource, TheRootHoldsTheCurrentArchiveAtAnyIndex) {
  ZQBindleAppDelegate d;
  // Before the first run the one child is absent and shows as "-".
  EXPECT_EQ(d.outlineViewNumberOfChildrenOfItem(nullptr), 1);
  EXPECT_TRUE(d.outlineViewIsItemExpandable(nullptr));
  EXPECT_EQ(d.outlineViewChildOfItem(0, nullptr), nullptr);
  EXPECT_EQ(d.outlineViewObjectValueForItem(nullptr), "-");

  LogCapture system;
  d.applicationOpenFile("/nonexistent/bindle/App.xcodeproj");
  // With a null item the index is ignored, even when it is negative: the answer is the current
  // archive.
  for (std::int32_t i : {0, 1, -1}) EXPECT_EQ(d.outlineViewChildOfItem(i, nullptr), d.pbxArchive) << i;
}

namespace {

// Records when the delegate gives up each owned field, and what was still held then.
struct TeardownProbe {
  std::vector<std::string> events;
  const ZQBindleAppDelegate* delegate = nullptr;

  // Called while the delegate is being torn down, and lists the fields that still hold something.
  // The field being dropped already reads as empty by then, so it is missing from its own event.
  void record(const char* what) {
    events.push_back(std::string(what) + (delegate->neededFiles ? " neededFiles" : "") +
                     (delegate->dict ? " dict" : "") + (delegate->pbxArchive ? " pbxArchive" : "") +
                     (delegate->projectPackage ? " projectPackage" : ""));
  }
};

// Its destructor reports the moment when the last reference to dict goes away. The destructor body
// runs before the members are destroyed, so the property list itself is still there at that point.
struct DictOwner {
  DictOwner(plist::PlistRef r, TeardownProbe* p) : real(std::move(r)), probe(p) {}
  plist::PlistRef real;
  TeardownProbe* probe;
  ~DictOwner() { probe->record("dict gone; still held:"); }
};

}  // namespace

TEST(DelegateTeardown, GivesUpNeededFilesDictArchiveAndPackageInThisOrder) {
  // Declared outside the inner block because the delegate's teardown writes into it. It must
  // outlive d.
  TeardownProbe probe;
  LogCapture system;
  {
    ZQBindleAppDelegate d;
    probe.delegate = &d;
    auto owner = std::make_shared<DictOwner>(plist::propertyListFromString("{ a = b; }"), &probe);
    ASSERT_NE(owner->real, nullptr);
    // The aliasing constructor: dict points at the real property list but shares ownership of the
    // DictOwner, so dropping dict runs ~DictOwner.
    d.dict = plist::PlistRef(owner, owner->real.get());
    // Leaves dict as the sole holder, so the event is recorded exactly when the delegate lets go
    // of it.
    owner.reset();
    std::shared_ptr<PBXArchive> real = PBXArchive::initWithDictionary(nullptr, "/x/App.xcodeproj");
    // A second shared pointer to the same archive, whose deleter records the event and then
    // releases the captured owner instead of deleting the raw pointer. The lambda is mutable
    // because reset() changes its captured copy.
    d.pbxArchive = std::shared_ptr<PBXArchive>(real.get(), [real, &probe](PBXArchive*) mutable {
      probe.record("pbxArchive gone; still held:");
      real.reset();
    });
    // Drops the local reference, so that the deleter's copy is the one that keeps the archive
    // alive.
    real.reset();
    d.neededFiles = std::vector<std::string>{"main.c"};
    d.projectPackage = "/x/App.xcodeproj";
  }
  // neededFiles and projectPackage have no probe of their own; their places follow from the lists.
  // neededFiles is missing from the first event, so it went before dict. projectPackage is still
  // held in both, so it goes last.
  EXPECT_EQ(probe.events, (std::vector<std::string>{
                              "dict gone; still held: pbxArchive projectPackage",
                              "pbxArchive gone; still held: projectPackage",
                          }));
}
