// The output log's lines, without a widget: the text exactly as appended, one header line
// before each run's text, what kind each line is, the failures-only filter and find.
//
// A run can write hundreds of thousands of lines, so the text is kept in one string with the
// start of each line beside it. Appending costs a copy of the text and a scan for its line
// feeds, nothing per line after. The lines of failures ("Couldn't …", "Cancelled: …", a dry
// run's "Missing: …" and "Differs: …") and the headers are listed apart, so that the filter's rows are an index
// into that list.
//
// Lines are counted from 0, each ended by a line feed but the last; offsets count UTF-16 code
// units into shownText(). Rows are the lines in view order: every line, or with the filter on,
// the failures and headers only.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

class LogModel {
 public:
  // What a line is: a line of the log, a failure's line of the log, or a run's header.
  enum class LineKind : std::uint8_t { Plain, Failure, Header };
  struct Position {
    qsizetype line = 0;
    qsizetype column = 0;
  };
  // A tab counts this many columns.
  static constexpr int kTabColumns = 4;

  // Appends text at the very end, exactly as given (a run's log arrives in batches of whole
  // lines, but any cut is taken).
  void appendText(const QString& text);
  // A header line that marks where a run's text begins: " title ", a line feed in it shown
  // as "\n". Returns its line.
  qsizetype appendRunHeader(const QString& title);
  // The output log as appended, without the run headers.
  QString logText() const;
  void clear();

  // The lines as shown (run headers included).
  qsizetype lineCount() const { return static_cast<qsizetype>(starts_.size()); }
  QStringView lineView(qsizetype line) const;
  QString lineText(qsizetype line) const { return lineView(line).toString(); }
  LineKind lineKind(qsizetype line) const { return kinds_[static_cast<std::size_t>(line)]; }
  // The widest line appended so far, in columns.
  qsizetype widestColumns() const { return widestColumns_; }

  // Every line, header lines included, with a line feed after each but the last.
  const QString& shownText() const { return text_; }
  qsizetype offsetOf(Position position) const {
    return starts_[static_cast<std::size_t>(position.line)] + position.column;
  }
  // The line and column of an offset from 0 to shownText().size().
  Position positionOf(qsizetype offset) const;

  // Shows only the failures' lines (and the run headers).
  void setFailuresOnly(bool on) { failuresOnly_ = on; }
  bool failuresOnly() const { return failuresOnly_; }
  bool isLineShown(qsizetype line) const { return !failuresOnly_ || lineKind(line) != LineKind::Plain; }
  qsizetype rowCount() const;
  qsizetype lineAtRow(qsizetype row) const;
  // The row of a line, or of the first shown line after it when it is hidden.
  qsizetype rowOfLine(qsizetype line) const;
  // The first shown line at or before a line; the line itself when it is shown.
  qsizetype shownLineAtOrBefore(qsizetype line) const;

  // The offset of the next match of needle, ignoring case, at or after `after` (backwards: the
  // last that begins before `before`), wrapping around; -1 when there is none. The filter is
  // not asked: a match may lie on a hidden line.
  qsizetype find(const QString& needle, qsizetype before, qsizetype after, bool backwards) const;
  // Which match begins at `offset` (counted from 1) and how many there are, ignoring case:
  // {2, 5} for the second of five. Matches are counted where find finds them, each after the
  // end of the one before.
  struct MatchNumber {
    qsizetype ordinal = 0;
    qsizetype total = 0;
  };
  MatchNumber matchNumber(const QString& needle, qsizetype offset) const;
  // The text from one offset to another as shown: with the filter on, the hidden lines are
  // left out and the shown parts joined by line feeds.
  QString shownText(qsizetype from, qsizetype to) const;

  // Whether a line of the log (its text after the leading line feed) reports a failure.
  static bool isFailureLine(QStringView line);

 private:
  void markLine(qsizetype line);

  QString text_;                      // every line, each but the last ended by a line feed
  std::vector<qsizetype> starts_{0};  // where each line begins in text_
  std::vector<LineKind> kinds_{LineKind::Plain};
  std::vector<qsizetype> marked_;  // the failure and header lines, in order
  qsizetype widestColumns_ = 0;    // the widest line seen, in columns
  bool failuresOnly_ = false;
};
