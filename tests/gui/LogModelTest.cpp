// The log's lines without a view: kinds, run headers, the filter's rows, find and the text of
// a range as shown.
#include <QtTest>

#include "gui/LogModel.h"

namespace {

using Kind = LogModel::LineKind;

// Two runs: a header, the log's lines, a header, one more.
LogModel twoRuns() {
  LogModel log;
  log.appendRunHeader("App.xcodeproj");
  log.appendText("\n/p/a.c\n\t\tCouldn't read sub-project: /p/S.xcodeproj\n/p/b.c");
  log.appendText("\nCouldn't Copy: /p/App/b.c\nCopied File: /p/App/a.c");
  log.appendRunHeader("Next\nOne");
  log.appendText("\nCancelled: 0 of 3 entries copied");
  return log;
}

}  // namespace

class LogModelTest : public QObject {
  Q_OBJECT

 private slots:
  void linesHaveKindsAndHeadersStayOutOfTheLog() {
    const LogModel log = twoRuns();
    QStringList lines;
    QList<Kind> kinds;
    for (qsizetype line = 0; line < log.lineCount(); ++line) {
      lines << log.lineText(line);
      kinds << log.lineKind(line);
    }
    QCOMPARE(lines, QStringList({" App.xcodeproj ", "", "/p/a.c", "\t\tCouldn't read sub-project: /p/S.xcodeproj",
                                 "/p/b.c", "Couldn't Copy: /p/App/b.c", "Copied File: /p/App/a.c", " Next\\nOne ", "",
                                 "Cancelled: 0 of 3 entries copied"}));
    QCOMPARE(kinds, QList<Kind>({Kind::Header, Kind::Plain, Kind::Plain, Kind::Failure, Kind::Plain, Kind::Failure,
                                 Kind::Plain, Kind::Header, Kind::Plain, Kind::Failure}));
    QCOMPARE(log.logText(), QString("\n/p/a.c\n\t\tCouldn't read sub-project: /p/S.xcodeproj\n/p/b.c"
                                    "\nCouldn't Copy: /p/App/b.c\nCopied File: /p/App/a.c"
                                    "\nCancelled: 0 of 3 entries copied"));
    // Two tabs count four columns each.
    QCOMPARE(log.widestColumns(), QString("Couldn't read sub-project: /p/S.xcodeproj").size() + 8);
  }

  // A line is marked by its beginning, whichever batch brings the rest of it; the text comes
  // together byte for byte, whatever the cut.
  void batchesCutAnywhereGiveTheSameLines() {
    const QString whole =
        "\nTiny\n\t/p/main.c\nCouldn't Copy: /p/T/x\nMissing: /p/y\n\tCancelled: 2\nDiffers: /d/z\nUnchanged: /d/u"
        "\nWould Replace: /d/r";
    LogModel reference;
    reference.appendText(whole);
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
      LogModel log;
      log.appendText(whole.left(cut));
      log.appendText(whole.mid(cut));
      QCOMPARE(log.logText(), whole);
      QCOMPARE(log.lineCount(), reference.lineCount());
      for (qsizetype line = 0; line < log.lineCount(); ++line) QCOMPARE(log.lineKind(line), reference.lineKind(line));
    }
    QCOMPARE(reference.lineKind(3), Kind::Failure);
    QCOMPARE(reference.lineKind(4), Kind::Failure);
    QCOMPARE(reference.lineKind(5), Kind::Failure);
    QCOMPARE(reference.lineKind(6), Kind::Failure);
    QCOMPARE(reference.lineKind(7), Kind::Plain);
    QCOMPARE(reference.lineKind(8), Kind::Plain);
  }

  // With the filter on, rows are the failures and headers; a hidden line maps to the next row
  // shown, and moves go from the shown line before it.
  void theFilterMapsRowsToLines() {
    LogModel log = twoRuns();
    QCOMPARE(log.rowCount(), log.lineCount());
    QCOMPARE(log.lineAtRow(4), 4);
    log.setFailuresOnly(true);
    QCOMPARE(log.rowCount(), 5);
    QList<qsizetype> shown;
    for (qsizetype row = 0; row < log.rowCount(); ++row) shown << log.lineAtRow(row);
    QCOMPARE(shown, QList<qsizetype>({0, 3, 5, 7, 9}));
    struct Case {
      qsizetype line, row, atOrBefore;
    };
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 3}, {4, 2, 3}, {6, 3, 5}, {8, 4, 7}, {9, 4, 9}};
    for (const Case& c : cases) {
      QCOMPARE(log.isLineShown(c.line), c.line == c.atOrBefore);
      QCOMPARE(log.rowOfLine(c.line), c.row);
      QCOMPARE(log.shownLineAtOrBefore(c.line), c.atOrBefore);
    }
    // Before the first line shown, the first line shown.
    LogModel plainFirst;
    plainFirst.appendText("a\nCouldn't b");
    plainFirst.setFailuresOnly(true);
    QCOMPARE(plainFirst.shownLineAtOrBefore(0), 1);
  }

  void findWrapsBothWaysIgnoringCase() {
    LogModel log;
    log.appendText("one Two\nthree two\nTWO");
    const QString& text = log.shownText();
    const qsizetype first = text.indexOf("Two"), second = text.indexOf("two"), third = text.indexOf("TWO");
    struct Case {
      qsizetype before, after;
      bool backwards;
      qsizetype found;
    };
    const Case cases[] = {
        {0, 0, false, first},
        {first, first + 3, false, second},
        {third, third + 3, false, first},  // wraps to the start
        {second, second + 3, true, first},
        {first, first + 3, true, third},  // wraps to the end
        {0, 0, true, third},
    };
    for (const Case& c : cases) QCOMPARE(log.find("two", c.before, c.after, c.backwards), c.found);
    QCOMPARE(log.find("four", 0, 0, false), -1);
    QCOMPARE(log.find("", 0, 0, false), -1);

    // Which match a found offset is, of how many; matches do not overlap ("aa" in "aaa" once).
    QCOMPARE(log.matchNumber("two", first).ordinal, 1);
    QCOMPARE(log.matchNumber("two", third).ordinal, 3);
    QCOMPARE(log.matchNumber("two", third).total, 3);
    QCOMPARE(log.matchNumber("four", 0).total, 0);
    LogModel run;
    run.appendText("aaa");
    QCOMPARE(run.matchNumber("aa", 0).total, 1);
  }

  // A range's text is what is shown: every line, or with the filter on, the shown parts only.
  void aRangeGivesTheTextAsShown() {
    LogModel log = twoRuns();
    const qsizetype from = log.offsetOf({2, 3});  // "a.c"
    const qsizetype to = log.offsetOf({5, 8});    // "Couldn't"
    QCOMPARE(log.positionOf(from).line, 2);
    QCOMPARE(log.positionOf(to).column, 8);
    QCOMPARE(log.shownText(from, to), QString("a.c\n\t\tCouldn't read sub-project: /p/S.xcodeproj\n/p/b.c\nCouldn't"));
    log.setFailuresOnly(true);
    QCOMPARE(log.shownText(from, to), QString("\t\tCouldn't read sub-project: /p/S.xcodeproj\nCouldn't"));
    QCOMPARE(log.shownText(0, log.shownText().size()),
             QString(" App.xcodeproj \n\t\tCouldn't read sub-project: /p/S.xcodeproj\nCouldn't Copy: /p/App/b.c\n"
                     " Next\\nOne \nCancelled: 0 of 3 entries copied"));
    log.clear();
    QCOMPARE(log.lineCount(), 1);
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(log.logText(), QString());
  }
};

QTEST_APPLESS_MAIN(LogModelTest)
#include "LogModelTest.moc"
