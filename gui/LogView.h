// The output log's view: read-only, monospace, following its end as text arrives.
//
// The lines, their kinds, the filter and find are the LogModel's (gui/LogModel.h); the view
// adds the cursor and the selection, the highlight of a find, the keys and the mouse, and
// paints: the failures' lines in the palette's error colour, the run headers in the selection's
// colours. A run can write hundreds of thousands of lines, so only the lines in view are laid
// out when it paints.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>
#include <QString>
#include <QTextLayout>
#include <QTimer>

#include "gui/LogModel.h"

class QMenu;

class LogView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using LineKind = LogModel::LineKind;

  explicit LogView(QWidget* parent = nullptr);

  // Appends text at the very end, exactly as given (a run's log arrives in batches of whole
  // lines), and follows it when the view was at the end.
  void appendText(const QString& text);
  // A header line that marks where a run's text begins.
  void appendRunHeader(const QString& title);
  // The output log as appended, without the run headers.
  QString logText() const { return model_.logText(); }
  QByteArray logUtf8() const { return model_.logUtf8(); }
  // Empties the view.
  void clearLog();

  // Shows only the failures' lines (and the run headers).
  void setFailuresOnly(bool on);
  bool failuresOnly() const { return model_.failuresOnly(); }

  // Selects the next (or previous) match of text after (before) the selection, ignoring case
  // and wrapping around; false when there is none. Matches in view are highlighted while
  // text is set.
  bool findText(const QString& text, bool backwards = false);
  void setHighlight(const QString& text);
  // How many highlighted matches the lines in view hold.
  int highlightsInView() const;

  // The lines as shown (run headers included), one by one.
  const LogModel& model() const { return model_; }
  qsizetype lineCount() const { return model_.lineCount(); }
  QString lineText(qsizetype line) const { return model_.lineText(line); }
  LineKind lineKind(qsizetype line) const { return model_.lineKind(line); }
  // Whether the filter leaves the line in view.
  bool isLineShown(qsizetype line) const { return model_.isLineShown(line); }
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

  // The cursor and the anchor as offsets into the shown text (each line ended by a line feed
  // but the last), for find and assistive technology.
  qsizetype cursorOffset() const { return offsetOf(cursor_); }
  qsizetype anchorOffset() const { return offsetOf(anchor_); }
  void select(qsizetype anchorOffset, qsizetype cursorOffset);

 public slots:
  void copy() const;
  void selectAll();

 signals:
  void failuresOnlyChanged(bool on);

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
  using Position = LogModel::Position;

  qsizetype offsetOf(Position position) const { return model_.offsetOf(position); }
  Position positionOf(qsizetype offset) const { return model_.positionOf(offset); }
  // Rows are the lines in view order (LogModel).
  qsizetype rowCount() const { return model_.rowCount(); }
  qsizetype lineAtRow(qsizetype row) const { return model_.lineAtRow(row); }
  qsizetype rowOfLine(qsizetype line) const { return model_.rowOfLine(line); }

  int lineHeight() const;
  int pageRows() const;
  QTextOption textOption() const;
  // The line's text laid out on one line, drawn from x = 0.
  void layOut(QTextLayout& layout, qsizetype line) const;
  // The highlighted matches and the selection inside a line, as formats over its text.
  QList<QTextLayout::FormatRange> formatsFor(qsizetype line) const;
  Position positionAt(QPoint point) const;
  int xOf(Position position) const;

  void updateScrollBars();
  void ensureCursorVisible(bool centre = false);
  void moveCursor(Position to, bool keepAnchor);
  void selectWordAt(Position position);
  void selectLine(qsizetype line);
  void copyToSelectionClipboard() const;
  void dragScrollStep();

  LogModel model_;
  int widestMeasured_ = 0;  // the widest line laid out, in pixels

  Position anchor_;
  Position cursor_;
  bool dragging_ = false;
  // While a drag is held past the view's edge, the view scrolls on and the selection with it.
  QTimer dragScroll_;
  QPoint dragPoint_;
  // A third click soon after a double-click selects the line.
  qint64 doubleClickTime_ = -1;
  QPoint doubleClickPoint_;

  QString highlight_;
};
