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

// A log written both to a model and, as plain strings, to what it should show: the shown text
// (headers included) and the log without them.
struct Written {
  LogModel model;
  QString shown;
  QString log;

  void text(const QString& text) {
    model.appendText(text);
    shown += text;
    log += text;
  }
  void header(const QString& title) {
    model.appendRunHeader(title);
    if (!shown.isEmpty()) shown += '\n';
    shown += ' ' + title + " \n";
  }
};

// A log of several packed blocks: paths with accented letters, CJK, a character outside the
// BMP (two UTF-16 code units, four UTF-8 bytes), tabs, failures and headers, the lines of
// uneven lengths so that blocks end in every kind of line. `pad` is the length of a long line
// written first, which moves where the blocks end.
Written severalBlocks(qsizetype pad) {
  Written w;
  w.header("Café.xcodeproj");
  w.text("\n" + QString(pad, QLatin1Char('x')));
  // At the block's end a header: its line feed before and after may lie in two blocks.
  w.header("Second");
  const QString names[] = {"Résumé", "日本語", "emoji\U0001F600end", "plain", "ÅNGSTRÖM"};
  for (int i = 0; w.shown.size() < 3 * LogModel::kBlockUnits + pad; ++i) {
    QString line = "\n" + QString(i % 5, QLatin1Char('\t'));
    if (i % 7 == 3) line += "Couldn't Copy: ";
    line += QString("/p/%1/%2/file%3.c").arg(names[i % 5]).arg(QString(i % 40, QLatin1Char('y'))).arg(i);
    // Batches cut anywhere, a surrogate pair too.
    w.text(line.left(i % 9));
    w.text(line.mid(i % 9));
    if (i % 500 == 250) w.header(QString("Run %1\nagain").arg(i));
  }
  w.text("\nCancelled: the end");
  return w;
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

  // Packed into blocks, the text answers as one string would: its lines, offsets, ranges,
  // find both ways (a match across two blocks included), the count of matches and the log
  // without its headers, UTF-8 of two, three and four bytes a character included.
  void packedBlocksAnswerAsTheWholeText() {
    for (const qsizetype pad : {qsizetype(10), LogModel::kBlockUnits - 4, LogModel::kBlockUnits - 2}) {
      Written w = severalBlocks(pad);
      // " Run 250\nagain " as the header shows it.
      w.shown.replace("\nagain \n", "\\nagain \n");
      const LogModel& log = w.model;
      QCOMPARE(log.textSize(), w.shown.size());
      QCOMPARE(log.shownText(), w.shown);
      QCOMPARE(log.logText(), w.log);
      QCOMPARE(log.logUtf8(), w.log.toUtf8());
      const QStringList lines = w.shown.split('\n');
      QCOMPARE(log.lineCount(), lines.size());
      qsizetype start = 0;
      for (qsizetype line = 0; line < log.lineCount(); ++line) {
        QCOMPARE(log.lineText(line), lines[line]);
        QCOMPARE(log.offsetOf({line, 0}), start);
        const LogModel::Position end = log.positionOf(start + lines[line].size());
        QCOMPARE(end.line, line);
        QCOMPARE(end.column, lines[line].size());
        QCOMPARE(log.lineKind(line) == Kind::Failure, LogModel::isFailureLine(lines[line]) && line > 0);
        start += lines[line].size() + 1;
      }
      const qsizetype size = w.shown.size();
      const qsizetype step = LogModel::kBlockUnits / 7;
      for (qsizetype from = 0; from < size; from += step) {
        QCOMPARE(log.text(from, from + step + 100), w.shown.mid(from, step + 100));
      }
      const QString needles[] = {"couldn't",    "RÉSUMÉ",    "日本",   "\U0001F600", "0end",
                                 "xx\n Second", "\n\t\t/p/", ".c\n\t", "absent"};
      for (const QString& needle : needles) {
        qsizetype total = 0;
        for (qsizetype at = w.shown.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = w.shown.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
          ++total;
        }
        QCOMPARE(log.matchNumber(needle, size).total, total);
        // Every match, from where it begins and from just after it (a match across two
        // blocks among them), and offsets all through the text.
        for (qsizetype at = w.shown.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = w.shown.indexOf(needle, at + 1, Qt::CaseInsensitive)) {
          QCOMPARE(log.find(needle, at, at, false), at);
          QCOMPARE(log.find(needle, at + 1, at + 1, true), at);
        }
        for (qsizetype at = 0; at <= size; at += 997) {
          qsizetype forward = w.shown.indexOf(needle, at, Qt::CaseInsensitive);
          if (forward < 0) forward = w.shown.indexOf(needle, 0, Qt::CaseInsensitive);
          qsizetype backward = at > 0 ? w.shown.lastIndexOf(needle, at - 1, Qt::CaseInsensitive) : -1;
          if (backward < 0) backward = w.shown.lastIndexOf(needle, size, Qt::CaseInsensitive);
          QCOMPARE(log.find(needle, at, at, false), forward);
          QCOMPARE(log.find(needle, at, at, true), backward);
        }
      }
    }
  }

  // With the filter on, a range across blocks gives the failures and headers in it.
  void aFilteredRangeAcrossBlocks() {
    Written w = severalBlocks(100);
    LogModel& log = w.model;
    log.setFailuresOnly(true);
    const qsizetype from = log.offsetOf({3, 0});
    const qsizetype to = log.textSize() - 3;
    QStringList shown;
    const QStringList lines = log.text(from, to).split('\n');
    for (qsizetype line = 0; line < lines.size(); ++line) {
      if (log.lineKind(line + 3) != Kind::Plain) shown << lines[line];
    }
    QVERIFY(shown.size() > 100);
    QCOMPARE(log.shownText(from, to), shown.join('\n'));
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
