// The output log's view: read-only, monospace, following its end as text arrives.
//
// The text is the output log exactly as appended, plus one header line before each run's
// text, which the log's own text (logText(), Save Log As…) leaves out. The lines of failures
// ("Couldn't …", "Cancelled: …", a dry run's "Missing: …") show in the palette's error colour,
// and a filter can hide every other line.
//
// A run can write hundreds of thousands of lines, so the view keeps the text in one string
// with the start of each line beside it, and lays out only the lines in view when it paints.
// Appending costs a copy of the text and a scan for its line feeds, nothing per line after.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QTimer>

#include <cstdint>
#include <vector>

class QMenu;

class LogView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // What a line is: a line of the log, a failure's line of the log, or a run's header.
  enum class LineKind : std::uint8_t { Plain, Failure, Header };

  explicit LogView(QWidget* parent = nullptr);

  // Appends text at the very end, exactly as given (a run's log arrives in batches of whole
  // lines), and follows it when the view was at the end.
  void appendText(const QString& text);
  // A header line that marks where a run's text begins.
  void appendRunHeader(const QString& title);
  // The output log as appended, without the run headers.
  QString logText() const;
  // Empties the view.
  void clearLog();

  // Shows only the failures' lines (and the run headers).
  void setFailuresOnly(bool on);
  bool failuresOnly() const { return failuresOnly_; }

  // Selects the next (or previous) match of text after (before) the selection, ignoring case
  // and wrapping around; false when there is none. Matches in view are highlighted while
  // text is set.
  bool findText(const QString& text, bool backwards = false);
  void setHighlight(const QString& text);
  // How many highlighted matches the lines in view hold.
  int highlightsInView() const;

  // The lines as shown (run headers included), one by one.
  qsizetype lineCount() const { return static_cast<qsizetype>(starts_.size()); }
  QString lineText(qsizetype line) const { return lineView(line).toString(); }
  LineKind lineKind(qsizetype line) const { return kinds_[static_cast<std::size_t>(line)]; }
  // Whether the filter leaves the line in view.
  bool isLineShown(qsizetype line) const { return !failuresOnly_ || lineKind(line) != LineKind::Plain; }
  // The colour the line's text is drawn in.
  QColor lineColour(qsizetype line) const;

  // The selection's text, its lines joined by line feeds (hidden lines left out), and where
  // its moving end, the cursor, stands.
  QString selectedText() const;
  bool hasSelection() const { return anchor_.line != cursor_.line || anchor_.column != cursor_.column; }
  qsizetype cursorLine() const { return cursor_.line; }
  qsizetype cursorColumn() const { return cursor_.column; }
  // The cursor's rectangle in the viewport.
  QRect cursorRect() const;

  // The shown text by offsets (each line ended by a line feed but the last), for assistive
  // technology.
  const QString& shownText() const { return text_; }
  qsizetype cursorOffset() const { return offsetOf(cursor_); }
  qsizetype anchorOffset() const { return offsetOf(anchor_); }
  void select(qsizetype anchorOffset, qsizetype cursorOffset);

 public slots:
  void copy() const;
  void selectAll();

 signals:
  void failuresOnlyChanged(bool on);

 public:
  // Whether a line of the log (its text after the leading line feed) reports a failure.
  static bool isFailureLine(QStringView line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Position {
    qsizetype line = 0;
    qsizetype column = 0;
  };

  QStringView lineView(qsizetype line) const;
  qsizetype lineOfOffset(qsizetype offset) const;
  qsizetype offsetOf(Position position) const {
    return starts_[static_cast<std::size_t>(position.line)] + position.column;
  }
  Position positionOf(qsizetype offset) const;

  // Rows are the lines in view order: every line, or with the filter on, the marked ones.
  qsizetype rowCount() const;
  qsizetype lineAtRow(qsizetype row) const;
  // The row of a line, or of the first shown line after it when it is hidden.
  qsizetype rowOfLine(qsizetype line) const;
  // The first shown line at or before (after) a line; the line itself when it is shown.
  qsizetype shownLineAtOrBefore(qsizetype line) const;

  int lineHeight() const;
  int pageRows() const;
  QTextOption textOption() const;
  // The line's text laid out on one line, drawn from x = 0.
  void layOut(QTextLayout& layout, qsizetype line) const;
  // The highlighted matches and the selection inside a line, as formats over its text.
  QList<QTextLayout::FormatRange> formatsFor(qsizetype line) const;
  Position positionAt(QPoint point) const;
  int xOf(Position position) const;

  void markLine(qsizetype line);
  void updateScrollBars();
  void ensureCursorVisible(bool centre = false);
  void moveCursor(Position to, bool keepAnchor);
  void selectWordAt(Position position);
  void selectLine(qsizetype line);
  void copyToSelectionClipboard() const;
  void dragScrollStep();

  QString text_;                      // every line, each but the last ended by a line feed
  std::vector<qsizetype> starts_{0};  // where each line begins in text_
  std::vector<LineKind> kinds_{LineKind::Plain};
  std::vector<qsizetype> marked_;  // the failure and header lines, in order
  qsizetype widestColumns_ = 0;    // the widest line seen, in columns (a tab counts four)
  int widestMeasured_ = 0;         // the widest line laid out, in pixels

  Position anchor_;
  Position cursor_;
  bool dragging_ = false;
  // While a drag is held past the view's edge, the view scrolls on and the selection with it.
  QTimer dragScroll_;
  QPoint dragPoint_;
  // A third click soon after a double-click selects the line.
  qint64 doubleClickTime_ = -1;
  QPoint doubleClickPoint_;

  bool failuresOnly_ = false;
  QString highlight_;
};
