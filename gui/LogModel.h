// The output log's lines, without a widget: the text exactly as appended, one header line
// before each run's text, what kind each line is, the failures-only filter and find.
//
// A run can write hundreds of thousands of lines, and the window keeps every run's. So the
// text is kept in blocks of whole lines, each about kBlockUnits long, packed (its UTF-8,
// compressed) once it is full: a listing's paths, much alike, pack to a twentieth of their
// size. Only the lines after the last full block stay as they came. A block is unpacked when
// a line of it is asked for (the few last unpacked are kept), and find unpacks block after
// block. Appending costs a scan for line feeds and, once a block is full, its packing; nothing
// is kept per line but the lines of failures ("Couldn't …", "Cancelled: …", a dry run's
// "Missing: …" and "Differs: …") and the headers, listed apart, so that the filter's rows are
// an index into that list.
//
// Lines are counted from 0, each ended by a line feed but the last; offsets count UTF-16 code
// units into the shown text (every line, run headers included, each ended by a line feed but
// the last). Rows are the lines in view order: every line, or with the filter on, the failures
// and headers only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The least text, in UTF-16 code units, that a packed block holds: it ends at the first
  // line end past this many.
  static constexpr qsizetype kBlockUnits = 32 * 1024;

  // Appends text at the very end, exactly as given (a run's log arrives in batches of whole
  // lines, but any cut between two characters is taken).
  void appendText(const QString& text);
  // A header line that marks where a run's text begins: " title ", a line feed in it shown
  // as "\n". Returns its line.
  qsizetype appendRunHeader(const QString& title);
  // The output log as appended, without the run headers; as UTF-8, built without the UTF-16
  // copy.
  QString logText() const;
  QByteArray logUtf8() const;
  void clear();

  // The lines as shown (run headers included).
  qsizetype lineCount() const { return openFirstLine_ + static_cast<qsizetype>(openStarts_.size()); }
  QString lineText(qsizetype line) const;
  // The line's length in UTF-16 code units.
  qsizetype lineLength(qsizetype line) const;
  LineKind lineKind(qsizetype line) const;
  // The widest line appended so far, in columns.
  qsizetype widestColumns() const { return widestColumns_; }

  // The length of the shown text, and the part of it from one offset to another (each clamped
  // to the text), the filter not asked.
  qsizetype textSize() const { return openUnitStart_ + open_.size(); }
  QString text(qsizetype from, qsizetype to) const;
  // The whole shown text.
  QString shownText() const { return text(0, textSize()); }
  qsizetype offsetOf(Position position) const;
  // The line and column of an offset from 0 to textSize().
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
  // A full block: whole lines, the last one's line feed included.
  struct Block {
    qsizetype firstLine = 0;
    qsizetype unitStart = 0;  // where it begins in the shown text
    qsizetype units = 0;      // its length
    QByteArray packed;        // its UTF-8, compressed
  };
  // A block's text as shown, with where each of its lines begins.
  struct Lines {
    QString text;
    std::vector<qsizetype> starts;
  };
  // A line's text and where it begins in the shown text; `keep` holds the block it views.
  struct LineRef {
    QStringView text;
    qsizetype start = 0;
    std::shared_ptr<const Lines> keep;
  };

  // Parts are the blocks in order, then the open text after them (part blocks_.size()).
  std::size_t partCount() const { return blocks_.size() + 1; }
  std::size_t partOfLine(qsizetype line) const;
  std::size_t partOfOffset(qsizetype offset) const;
  qsizetype partStart(std::size_t part) const;
  // A part's text; a block's from the unpacked ones kept, else unpacked (and kept when `keep`).
  QString partText(std::size_t part, bool keep) const;
  // The `count` code units after a part (fewer at the end of the text).
  QString textAfter(std::size_t part, qsizetype count) const;
  std::shared_ptr<const Lines> unpacked(std::size_t block, bool keep) const;
  LineRef lineRef(qsizetype line) const;
  // Calls from = found(offset) for each match at or after `from`, left to right, until found
  // returns -1 or the text ends.
  template <typename Found>
  void scanForward(QStringView needle, qsizetype from, Found found) const;
  // The last match that begins at or before `limit`; -1 when there is none.
  qsizetype findBackward(QStringView needle, qsizetype limit) const;

  void markLine(qsizetype line);
  // Packs the open text's full blocks.
  void packFullBlocks();

  std::vector<Block> blocks_;
  QString open_;                          // the lines after the blocks
  std::vector<qsizetype> openStarts_{0};  // where each of them begins in open_
  qsizetype openFirstLine_ = 0;           // the first of them
  qsizetype openUnitStart_ = 0;           // where open_ begins in the shown text
  std::vector<qsizetype> marked_;         // the failure and header lines, in order
  std::vector<qsizetype> headers_;        // the header lines, in order
  qsizetype widestColumns_ = 0;           // the widest line seen, in columns
  bool failuresOnly_ = false;
  // The blocks unpacked last, the latest first: a view paints its lines from one or two.
  mutable std::vector<std::pair<std::size_t, std::shared_ptr<const Lines>>> unpacked_;
};
