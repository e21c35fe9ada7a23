// The window's parts that answer without a run: how a note is counted, how the progress
// reckons its rate and time left, how the details write counts.
#include <QtTest>

#include <string>

#include "gui/DetailsView.h"
#include "gui/NotesView.h"
#include "gui/ProjectRow.h"
#include "gui/RunStatus.h"
#include "plist/PropertyList.h"

class WindowPartsTest : public QObject {
  Q_OBJECT

 private slots:
  // The model's notes by what they mean, whatever the object or path in them; any other by
  // its words before the first path.
  void notesAreCountedByKind() {
    struct Case {
      const char* note;
      const char* kind;
    };
    const Case cases[] = {
        {"*** File has multiple references to same object. ***\n\n", "Objects referred to more than once"},
        {"\n*** File has multiple references to same object. ***", "Objects referred to more than once"},
        {"Ooops. Object doesn't exist?", "References to objects the file does not hold"},
        {"Ooops. Object 0A0000000000000000000001 refers to itself; a placeholder stands in for the reference.",
         "Objects that refer to themselves"},
        {"Ooops. Object 0A0000000000000000000001 lies deeper than 1000 nested references; a placeholder stands in "
         "for it.",
         "Objects nested too deeply, cut off"},
        {"PBXArchive: PBXToolTarget not present, falling back on PBXTarget. objData = { }\n\n",
         "Classes Bindle does not know, read as their base class"},
        {"\n********** Foo (PBXFoo) **********\n{ isa = PBXFoo; }\n ---------- Foo (PBXFoo) ----------\n",
         "Objects of unknown classes, shown as placeholders"},
        {"Couldn't Copy /p/a.c: missing", "Couldn't Copy"},
        {"Waiting for another run gathering into /p/App", "Waiting for another run gathering into"},
        {"/p/App.xcodeproj/project.pbxproj:3:1: expected \";\"",
         "/p/App.xcodeproj/project.pbxproj:3:1: expected \";\""},
    };
    for (const Case& c : cases) QCOMPARE(NotesView::kindOf(c.note), QString(c.kind));

    NotesView view;
    view.addNotes({"Ooops. Object doesn't exist?", "*** File has multiple references to same object. ***",
                   "Ooops. Object doesn't exist?"});
    view.addNotes({"Ooops. Object doesn't exist?"});
    QCOMPARE(view.noteCount(), std::size_t(4));
    QCOMPARE(view.topLevelItemCount(), 2);
    QCOMPARE(view.countOf("References to objects the file does not hold"), std::size_t(3));
    QCOMPARE(view.topLevelItem(0)->text(1), QString("3"));
    QCOMPARE(view.countOf("Objects referred to more than once"), std::size_t(1));
    view.clearNotes();
    QCOMPARE(view.noteCount(), std::size_t(0));
    QCOMPARE(view.countOf("References to objects the file does not hold"), std::size_t(0));
  }

  // The rate of the bytes copied since the copy began, and the time left from the bytes left,
  // or where they say nothing, from the entries left; as bindle-cli's progress line.
  void theProgressReckonsRateAndTimeLeft() {
    struct Case {
      std::uint64_t bytesDone, bytesTotal, startBytes;
      std::size_t entriesDone, entriesTotal;
      double elapsed;
      const char* text;
    };
    const Case cases[] = {
        {10'000'000, 100'000'000, 0, 10, 100, 0.4, ""},  // too early to tell
        {10'000'000, 100'000'000, 0, 10, 100, 2, "5.0 MB/s · 0:18 left"},
        {12'000'000, 12'000'000, 2'000'000, 100, 100, 2, "5.0 MB/s"},
        {0, 0, 0, 25, 100, 10, "0:30 left"},  // no bytes yet: by the entries
        {0, 0, 0, 0, 100, 10, ""},
        {1'000'000, 0, 0, 600, 1800, 60, "16.7 kB/s · 2:00 left"},  // no byte total: by the entries
    };
    for (const Case& c : cases) {
      copier::GatherProgress progress;
      progress.phase = copier::GatherProgress::Phase::Copying;
      progress.bytesDone = c.bytesDone;
      progress.bytesTotal = c.bytesTotal;
      progress.entriesDone = c.entriesDone;
      progress.entriesTotal = c.entriesTotal;
      QCOMPARE(RunStatus::rateAndTimeLeft(progress, c.elapsed, c.startBytes), QString(c.text));
    }
  }

  // A file's icon follows its type: by its name's extension, or by its stored file type's last
  // part; each type its own icon.
  void filesAreTypedByTheirNames() {
    using projectrow::FileType;
    struct Case {
      const char* name;
      FileType type;
    };
    const Case cases[] = {
        {"main.c", FileType::Source},           {"View.SWIFT", FileType::Source},
        {"sourcecode.c.h", FileType::Header},   {"Main.storyboard", FileType::Interface},
        {"Assets.xcassets", FileType::Image},   {"Info.plist", FileType::Text},
        {"Cocoa.framework", FileType::Library}, {"App.app", FileType::Product},
        {"Sub.xcodeproj", FileType::Project},   {"README", FileType::Other},
        {"archive.weird", FileType::Other},
    };
    for (const Case& c : cases) QVERIFY2(projectrow::fileTypeOf(c.name) == c.type, c.name);
    const auto image = [](FileType type, projectrow::Mark mark) {
      return projectrow::icon({{}, {}, projectrow::Icon::File, type}, mark).pixmap(16).toImage();
    };
    QVERIFY(image(FileType::Source, projectrow::Mark::None) != image(FileType::Header, projectrow::Mark::None));
    QVERIFY(image(FileType::Source, projectrow::Mark::None) != image(FileType::Source, projectrow::Mark::Missing));
    QVERIFY(image(FileType::Source, projectrow::Mark::Missing) != image(FileType::Source, projectrow::Mark::LeftOut));
  }

  // Counts read as words: "1 item", "1,200 items", "2 keys".
  void theDetailsWriteCountsAsWords() {
    const plist::PlistRef data = plist::propertyListFromString(
        "{ one = (a); many = (a, b, c); settings = { A = 1; B = 2; }; single = { A = 1; }; }");
    QVERIFY(data);
    DetailsView details;
    details.showObject({}, data, [](std::string_view) { return false; });
    QCOMPARE(details.valueOf("one"), QString("1 item"));
    QCOMPARE(details.valueOf("many"), QString("3 items"));
    QCOMPARE(details.valueOf("settings"), QString("2 keys"));
    QCOMPARE(details.valueOf("single"), QString("1 key"));
  }
};

QTEST_MAIN(WindowPartsTest)
#include "WindowPartsTest.moc"
