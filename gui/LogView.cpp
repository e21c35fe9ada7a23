/*
 * Paints the run log as a read-only, scrollable text view and handles its keys, mouse, selection
 * and find highlight. The model keeps the text and maps rows to lines; the vertical bar's value is
 * the row at the top of the view, so painting and hit testing lay out just the lines they touch.
 * The selection runs between anchor_ and cursor_, two line and column positions, turned into
 * offsets where find, copying or a screen reader need them. Whatever changes the rows, the font or
 * the widths must call updateScrollBars before it sets a bar's value, because a bar clamps the
 * value to its current range.
 */
#include "gui/LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLine>

#include <algorithm>
#include <climits>

namespace {

// What assistive technology reads of the log: its text by offsets, the cursor and the
// selection. The whole text is never handed over as the value; a screen reader asks for
// the parts it reads.
class LogViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}
  using QAccessibleWidget::text;  // the name and description; the text interface's text is below

  // The cast to QAccessibleTextInterface matters: it is the second base class, so its address
  // differs from that of this object, and the caller turns the void pointer straight back into the
  // text interface.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // The anchor lies after the cursor when the selection was made backwards, so the two are sorted:
  // anchor 90 and cursor 40 are reported as 40 to 90. Without a selection, or for an index other
  // than 0, both offsets stay 0.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !view()->hasSelection()) return;
    *startOffset = static_cast<int>(std::min(view()->anchorOffset(), view()->cursorOffset()));
    *endOffset = static_cast<int>(std::max(view()->anchorOffset(), view()->cursorOffset()));
  }
  int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  // Collapses the selection onto the cursor, which keeps its place.
  void removeSelection(int) override { view()->select(view()->cursorOffset(), view()->cursorOffset()); }
  // The end offset becomes the cursor's, so that is the end scrolled into view. Offsets outside
  // the text are clamped by LogView::select.
  void setSelection(int, int startOffset, int endOffset) override { view()->select(startOffset, endOffset); }
  int cursorPosition() const override { return static_cast<int>(view()->cursorOffset()); }
  void setCursorPosition(int position) override { view()->select(position, position); }
  // Offsets count the model's whole text, headers and lines hidden by the filter included, in step
  // with characterCount and cursorPosition. Switching the filter therefore shifts no offset that a
  // client holds.
  QString text(int startOffset, int endOffset) const override { return view()->model().text(startOffset, endOffset); }
  int characterCount() const override { return static_cast<int>(view()->model().textSize()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int startIndex, int endIndex) override { view()->select(startIndex, endIndex); }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  // The cast holds because the factory below creates this interface for LogView objects only.
  LogView* view() const { return static_cast<LogView*>(widget()); }
};

// Qt asks each installed factory in turn; a null result passes the object on to the others. Qt
// takes ownership of the interface returned.
QAccessibleInterface* logViewAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("LogView") && object && object->isWidgetType()) {
    return new LogViewAccessible(static_cast<LogView*>(object));
  }
  return nullptr;
}

constexpr int kMargin = 4;  // left and top, in pixels

// The palette's colour for errors: a red that reads on its base colour, dark or light.
QColor errorColour(const QPalette& palette) {
  return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0x7b, 0x72) : QColor(0xb3, 0x1d, 0x28);
}

QColor matchColour(const QPalette& palette) {
  // A factor under 100 darkens: 80 scales the highlight colour's brightness by 0.8 on a dark base,
  // 160 by 1.6 on a light one. Matches so stand apart from the selection, which is painted in the
  // plain highlight colour.
  return palette.color(QPalette::Highlight).lighter(palette.color(QPalette::Base).lightness() < 128 ? 80 : 160);
}

// The underscore joins words but a slash or a dot does not: a double click on "log" in
// "src/log_view.cpp" selects "log_view".
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Calls f(at) for each match of `needle` in `text`, ignoring case, left to right.
template <class F>
void forEachMatch(QStringView text, const QString& needle, F f) {
  // The needle must not be empty: an empty one is found at 0 and the search would resume at 0 for
  // ever, so callers test highlight_ first. Matches don't overlap, as the search goes on after the
  // end of the last one: "aa" in "aaaa" is found at 0 and 2.
  for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
    f(at);
  }
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  // A static initialiser runs once per process, however many views are made.
  static const bool accessible = [] {
    QAccessible::installFactory(logViewAccessible);
    return true;
  }();
  (void)accessible;
  // The horizontal range is estimated as columns times the width of one character, which fits a
  // font of fixed width.
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // paintEvent fills the whole viewport itself, so a background fill by Qt would be done twice.
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // Drops belong to the window, which opens what is dropped.
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  // In milliseconds: twenty scroll steps a second while a drag is held outside the viewport.
  dragScroll_.setInterval(50);
  connect(&dragScroll_, &QTimer::timeout, this, &LogView::dragScrollStep);
  updateScrollBars();
}

// Keeps the end in view while text arrives, but only for a reader who is already there. With a
// maximum of 100, a value of 99 or 100 follows the new text and 98 stays where it is. This has to
// be read before the range grows, or the old end would no longer count as the end.
void LogView::appendText(const QString& text) {
  if (text.isEmpty()) return;
  QScrollBar* bar = verticalScrollBar();
  // At the end, or within a line of it.
  const bool following = bar->value() >= bar->maximum() - 1;
  // The size before appending is the offset at which the new text begins, which the accessibility
  // event reports.
  const qsizetype base = model_.textSize();
  model_.appendText(text);
  if (QAccessible::isActive()) {
    QAccessibleTextInsertEvent inserted(this, static_cast<int>(base), text);
    QAccessible::updateAccessibility(&inserted);
  }

  updateScrollBars();
  // Comes after updateScrollBars, since maximum() is then the new end.
  if (following) bar->setValue(bar->maximum());
  viewport()->update();
}

// Unlike appended text, a new run's header scrolls to the end wherever the view was.
void LogView::appendRunHeader(const QString& title) {
  model_.appendRunHeader(title);
  updateScrollBars();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

// The cursor and anchor name lines that are gone after this, so both go back to the start, and the
// measured width is dropped with the text it came from. The highlight stays and marks matches in
// whatever is appended next.
void LogView::clearLog() {
  model_.clear();
  widestMeasured_ = 0;
  anchor_ = cursor_ = {};
  updateScrollBars();
  viewport()->update();
}

// Geometry.

int LogView::lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

// Counts whole rows: a viewport 110 pixels high with 20 pixel lines gives (110 - 4) / 20 = 5. The
// floor of 1 keeps page moves working in a view too low for a single row.
int LogView::pageRows() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight()); }

QTextOption LogView::textOption() const {
  QTextOption option;
  // Without wrapping a log line is one layout line, on which the equal row heights and each
  // lineAt(0) in this class depend.
  option.setWrapMode(QTextOption::NoWrap);
  // The listing indents with tabs; four columns each keeps deep trees readable.
  option.setTabStopDistance(LogModel::kTabColumns * QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')));
  return option;
}

// Painting, xOf and positionAt share this layout, so a click lands on the character drawn there.
// That includes the bold face of headers, whose widths may differ from the plain one.
void LogView::layOut(QTextLayout& layout, qsizetype line) const {
  QFont face = font();
  if (lineKind(line) == LineKind::Header) face.setBold(true);
  layout.setFont(face);
  layout.setText(lineText(line));
  layout.setTextOption(textOption());
  // Keeps the layout data after endLayout, which would otherwise discard most of it before the
  // caller measures or draws.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine textLine = layout.createLine();
  if (textLine.isValid()) textLine.setPosition(QPointF(0, 0));
  layout.endLayout();
}

void LogView::updateScrollBars() {
  QScrollBar* vertical = verticalScrollBar();
  const int page = pageRows();
  // The unit is rows, not pixels, and the maximum is the top row of the last page: 1000 rows with
  // a page of 40 give 960. Fewer rows than a page give 0. The upper clamp leaves room in an int
  // for sums such as value plus page.
  vertical->setRange(0, static_cast<int>(std::clamp<qsizetype>(rowCount() - page, 0, INT_MAX / 2)));
  vertical->setPageStep(page);
  vertical->setSingleStep(1);
  const int columnWidth = QFontMetrics(font()).horizontalAdvance(QLatin1Char('M'));
  // The larger of the estimate from columns and the widest line measured so far, in pixels. At 8
  // pixels a column, 120 columns give 960 + 8 = 968, so a viewport 600 wide scrolls up to 368.
  const qsizetype width = std::max<qsizetype>(model_.widestColumns() * columnWidth, widestMeasured_) + 2 * kMargin;
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, static_cast<int>(std::clamp<qsizetype>(width - viewport()->width(), 0, INT_MAX / 2)));
  horizontal->setPageStep(viewport()->width());
  horizontal->setSingleStep(columnWidth);
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  QScrollBar* bar = verticalScrollBar();
  // Judged by the old range, which still stands until updateScrollBars; a lower viewport then
  // keeps the last line in view instead of cutting it off.
  const bool following = bar->value() >= bar->maximum() - 1;
  updateScrollBars();
  if (following) bar->setValue(bar->maximum());
}

// The result counts from the left edge of the unscrolled content, margin included; callers
// subtract the horizontal bar's value to get a place in the viewport.
int LogView::xOf(Position position) const {
  QTextLayout layout;
  layOut(layout, position.line);
  return kMargin + static_cast<int>(layout.lineAt(0).cursorToX(static_cast<int>(position.column)));
}

// In viewport coordinates, and outside the viewport when the cursor is scrolled away. If the
// filter hides the cursor's line, the row is that of the next shown line.
QRect LogView::cursorRect() const {
  const qsizetype row = rowOfLine(cursor_.line) - verticalScrollBar()->value();
  const int x = xOf(cursor_) - horizontalScrollBar()->value();
  return QRect(x, kMargin + static_cast<int>(row) * lineHeight(), 1, lineHeight());
}

LogView::Position LogView::positionAt(QPoint point) const {
  // With the filter on there may be no row at all, and so no line to look up.
  if (rowCount() == 0) return cursor_;
  // A point above the top margin means the row before the first visible one, and the clamp holds
  // points past either end to the first or last row. With the bar at 10 and 20 pixel lines, y = 45
  // gives 10 + 41 / 20 = 12 and y = 2 gives 9.
  const qsizetype row = std::clamp<qsizetype>(
      verticalScrollBar()->value() + (point.y() < kMargin ? -1 : (point.y() - kMargin) / lineHeight()), 0,
      rowCount() - 1);
  const qsizetype line = lineAtRow(row);
  QTextLayout layout;
  layOut(layout, line);
  const int x = point.x() + horizontalScrollBar()->value() - kMargin;
  return {line, layout.lineAt(0).xToCursor(x)};
}

// Painting: only the rows in view are laid out.

QColor LogView::lineColour(qsizetype line) const {
  // The header's colour assumes the highlight band that paintEvent fills behind its row.
  switch (lineKind(line)) {
    case LineKind::Failure:
      return errorColour(palette());
    case LineKind::Header:
      return palette().color(QPalette::HighlightedText);
    case LineKind::Plain:
      break;
  }
  return palette().color(QPalette::Text);
}

// Ranges are in columns of this one line. The selection is added after the matches so that it is
// painted over them where they overlap.
QList<QTextLayout::FormatRange> LogView::formatsFor(qsizetype line) const {
  QList<QTextLayout::FormatRange> formats;
  const QString text = lineText(line);
  if (!highlight_.isEmpty()) {
    QTextCharFormat match;
    match.setBackground(matchColour(palette()));
    forEachMatch(text, highlight_, [&](qsizetype at) {
      formats.append({static_cast<int>(at), static_cast<int>(highlight_.size()), match});
    });
  }
  if (hasSelection()) {
    const Position& from = offsetOf(anchor_) < offsetOf(cursor_) ? anchor_ : cursor_;
    // Both references bind to the members themselves, not to copies, so comparing addresses tells
    // which end came first.
    const Position& to = &from == &anchor_ ? cursor_ : anchor_;
    if (from.line <= line && line <= to.line) {
      const qsizetype start = line == from.line ? from.column : 0;
      // A selected line feed shows as a space past the end of its line.
      const qsizetype end = line == to.line ? to.column : text.size() + 1;
      // A header is drawn in the selection's colours already: its selected part is inverted.
      const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
      const bool header = lineKind(line) == LineKind::Header;
      QTextCharFormat selected;
      selected.setBackground(palette().brush(group, header ? QPalette::HighlightedText : QPalette::Highlight));
      selected.setForeground(palette().brush(group, header ? QPalette::Highlight : QPalette::HighlightedText));
      formats.append({static_cast<int>(start), static_cast<int>(end - start), selected});
    }
  }
  return formats;
}

int LogView::highlightsInView() const {
  if (highlight_.isEmpty()) return 0;
  int count = 0;
  const qsizetype first = verticalScrollBar()->value();
  // One row more than a page, for a row cut off at the bottom edge.
  const qsizetype last = std::min(rowCount(), first + pageRows() + 1);
  for (qsizetype row = first; row < last; ++row) {
    // Searches line by line, as formatsFor does, so a match that spans a line feed is neither
    // counted nor marked.
    forEachMatch(lineText(lineAtRow(row)), highlight_, [&](qsizetype) { ++count; });
  }
  return count;
}

void LogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  painter.fillRect(area, palette().brush(QPalette::Base));
  const int height = lineHeight();
  const qsizetype first = verticalScrollBar()->value();
  // The division drops a partly visible last row, which the extra rows make up for: in 100 pixels
  // with 20 pixel lines, 96 / 20 is 4, yet a fifth row begins at 84.
  const qsizetype last = std::min(rowCount(), first + (area.height() - kMargin) / height + 2);
  const int left = kMargin - horizontalScrollBar()->value();
  int widest = widestMeasured_;
  for (qsizetype row = first; row < last; ++row) {
    const qsizetype line = lineAtRow(row);
    const int top = kMargin + static_cast<int>(row - first) * height;
    if (lineKind(line) == LineKind::Header) {
      // The band spans the viewport whatever the horizontal scroll, and goes down before the text
      // that is drawn on it.
      painter.fillRect(QRect(0, top, area.width(), height), palette().brush(QPalette::Highlight));
    }
    QTextLayout layout;
    layOut(layout, line);
    const QTextLine textLine = layout.lineAt(0);
    // The extra pixel makes up for the fraction that the cast cuts off.
    widest = std::max(widest, static_cast<int>(textLine.naturalTextWidth()) + 1);
    painter.setPen(lineColour(line));
    layout.draw(&painter, QPointF(left, top), formatsFor(line));
    if (line == cursor_.line && hasFocus()) {
      painter.setPen(palette().color(QPalette::Text));
      const int x = left + static_cast<int>(textLine.cursorToX(static_cast<int>(cursor_.column)));
      painter.drawLine(x, top, x, top + height - 1);
    }
  }
  // A line wider than its columns promise (wide characters) widens the scroll range.
  if (widest > widestMeasured_) {
    // The stored width only grows here, so painting the same lines again leaves the range alone
    // and the repaints it causes come to an end.
    widestMeasured_ = widest;
    updateScrollBars();
  }
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Widths measured in the old font mean nothing in the new one; the line height changes too,
    // and with it the page.
    widestMeasured_ = 0;
    updateScrollBars();
  }
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) viewport()->update();
}

// The filter, find and highlight.

void LogView::setFailuresOnly(bool on) {
  // No signal goes out without a change, so a control that is set from failuresOnlyChanged and
  // calls back here ends the round trip.
  if (on == model_.failuresOnly()) return;
  // Keep the line at the top of the view at the top, or the nearest line shown.
  const qsizetype top = rowCount() > 0 ? lineAtRow(verticalScrollBar()->value()) : 0;
  model_.setFailuresOnly(on);
  emit failuresOnlyChanged(on);
  updateScrollBars();
  verticalScrollBar()->setValue(static_cast<int>(rowOfLine(top)));
  if (isLineShown(cursor_.line)) ensureCursorVisible();
  viewport()->update();
}

bool LogView::findText(const QString& text, bool backwards) {
  setHighlight(text);
  // Going forwards, the search starts at the selection's end, and backwards it looks for a match
  // that begins before the selection's start. As a match found becomes the selection, repeated
  // calls step from one to the next: after a match at 100 to 104, the next search starts at 104.
  const qsizetype found = model_.find(text, std::min(offsetOf(anchor_), offsetOf(cursor_)),
                                      std::max(offsetOf(anchor_), offsetOf(cursor_)), backwards);
  if (found < 0) return false;
  const Position matchStart = positionOf(found);
  // A match on a hidden line shows its line: leave the failures-only filter.
  if (!isLineShown(matchStart.line)) setFailuresOnly(false);
  // Set after the filter is settled, because ensureCursorVisible needs the match's line to have a
  // row of its own.
  anchor_ = matchStart;
  cursor_ = positionOf(found + text.size());
  ensureCursorVisible(true);
  copyToSelectionClipboard();
  viewport()->update();
  return true;
}

void LogView::setHighlight(const QString& text) {
  if (text == highlight_) return;
  highlight_ = text;
  viewport()->update();
}

// The cursor and the selection.

QString LogView::selectedText() const {
  if (!hasSelection()) return {};
  // With the filter on, what is selected is what is shown.
  return model_.shownText(std::min(offsetOf(anchor_), offsetOf(cursor_)),
                          std::max(offsetOf(anchor_), offsetOf(cursor_)));
}

void LogView::copy() const {
  const QString text = selectedText();
  // An empty selection leaves the clipboard's content as it is.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void LogView::copyToSelectionClipboard() const {
  QClipboard* clipboard = QApplication::clipboard();
  // The selection clipboard is the one pasted with the middle button on X11; platforms without it
  // are skipped.
  if (clipboard->supportsSelection() && hasSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

// Reaches from the first shown line to the end of the last shown one, so with the filter on,
// hidden lines before and after them stay outside. The view does not scroll.
void LogView::selectAll() {
  const qsizetype first = rowCount() > 0 ? lineAtRow(0) : 0;
  const qsizetype last = rowCount() > 0 ? lineAtRow(rowCount() - 1) : 0;
  anchor_ = {first, 0};
  cursor_ = {last, model_.lineLength(last)};
  copyToSelectionClipboard();
  viewport()->update();
}

void LogView::select(qsizetype anchorOffset, qsizetype cursorOffset) {
  const qsizetype size = model_.textSize();
  anchor_ = positionOf(std::clamp<qsizetype>(anchorOffset, 0, size));
  cursor_ = positionOf(std::clamp<qsizetype>(cursorOffset, 0, size));
  // Only the cursor's line decides this, as it is the one scrolled to; the filter has to go before
  // its row is asked for.
  if (!isLineShown(cursor_.line)) setFailuresOnly(false);
  ensureCursorVisible();
  viewport()->update();
}

void LogView::ensureCursorVisible(bool centre) {
  QScrollBar* vertical = verticalScrollBar();
  const int row = static_cast<int>(rowOfLine(cursor_.line));
  const int page = pageRows();
  if (centre && (row < vertical->value() || row >= vertical->value() + page)) {
    // Centres only a row that is out of view, so stepping through matches on one page doesn't move
    // the text. With a page of 40, row 500 puts 480 at the top.
    vertical->setValue(row - page / 2);
  } else if (row < vertical->value()) {
    vertical->setValue(row);
  } else if (row >= vertical->value() + page) {
    // The least scroll that makes the row the last whole one: row 500 with a page of 40 gives 461,
    // showing 461 to 500.
    vertical->setValue(row - page + 1);
  }
  QScrollBar* horizontal = horizontalScrollBar();
  const int x = xOf(cursor_);
  const int width = viewport()->width();
  // The scroll range comes from a count of columns; a line of wider characters stretches it.
  if (x + kMargin > widestMeasured_) {
    // The range has to widen before the bar is moved below, or the bar would stop at its old
    // maximum short of the cursor.
    widestMeasured_ = x + kMargin;
    updateScrollBars();
  }
  if (x - kMargin < horizontal->value()) {
    horizontal->setValue(x - kMargin);
  } else if (x + kMargin > horizontal->value() + width) {
    // Leaves a margin beyond the cursor: x = 700 in a viewport 600 wide scrolls to 704 - 600 =
    // 104.
    horizontal->setValue(x + kMargin - width);
  }
}

// Leaving the anchor behind is what extends a selection; moving both ends drops it.
void LogView::moveCursor(Position to, bool keepAnchor) {
  cursor_ = to;
  if (!keepAnchor) anchor_ = to;
  if (QAccessible::isActive()) {
    QAccessibleTextCursorEvent moved(this, static_cast<int>(offsetOf(cursor_)));
    QAccessible::updateAccessibility(&moved);
  }
  ensureCursorVisible();
  if (keepAnchor) copyToSelectionClipboard();
  viewport()->update();
}

void LogView::selectWordAt(Position position) {
  const QString text = lineText(position.line);
  // A click past the end of the text gives an empty selection at the line's end.
  qsizetype begin = std::min(position.column, text.size());
  qsizetype end = begin;
  if (end < text.size() && isWordCharacter(text[end])) {
    while (begin > 0 && isWordCharacter(text[begin - 1])) --begin;
    while (end < text.size() && isWordCharacter(text[end])) ++end;
  } else if (end < text.size()) {
    ++end;  // a single mark or space
  }
  anchor_ = {position.line, begin};
  cursor_ = {position.line, end};
  copyToSelectionClipboard();
  viewport()->update();
}

void LogView::selectLine(qsizetype line) {
  anchor_ = {line, 0};
  // Ends at the line's length, so its line feed is not part of the selection.
  cursor_ = {line, model_.lineLength(line)};
  copyToSelectionClipboard();
  viewport()->update();
}

// Keys and the mouse.

bool LogView::event(QEvent* event) {
  // Copy and Select All belong to the view while it has the focus, as in a text field.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
      // Accepting the override makes Qt send the keys on as a normal key press, handled in
      // keyPressEvent, instead of triggering a shortcut of the window.
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void LogView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    selectAll();
    return;
  }
  const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
  const bool whole = event->modifiers().testFlag(Qt::ControlModifier);
  const qsizetype rows = rowCount();
  if (rows == 0) return QAbstractScrollArea::keyPressEvent(event);
  // The cursor's line may be hidden by the filter: moves go from the nearest line shown.
  const qsizetype line = model_.shownLineAtOrBefore(cursor_.line);
  const qsizetype row = rowOfLine(line);
  // The clamp makes a move past either end stop at the first or last row. The column is cut to the
  // target's length and not remembered: from column 80, passing a line of 10 characters leaves the
  // cursor at 10.
  const auto atRow = [&](qsizetype to) {
    const qsizetype target = lineAtRow(std::clamp<qsizetype>(to, 0, rows - 1));
    return Position{target, std::min(cursor_.column, model_.lineLength(target))};
  };
  const QString text = lineText(line);
  const qsizetype length = text.size();
  Position to = cursor_;
  switch (event->key()) {
    case Qt::Key_Up:
      to = atRow(row - 1);
      break;
    case Qt::Key_Down:
      to = atRow(row + 1);
      break;
    case Qt::Key_PageUp:
      to = atRow(row - pageRows());
      break;
    case Qt::Key_PageDown:
      to = atRow(row + pageRows());
      break;
    case Qt::Key_Left:
      if (cursor_.line == line && cursor_.column > 0) {
        to = {line, cursor_.column - 1};
        // A character outside the basic plane takes two code units, and the cursor must not rest
        // between them. With one at columns 3 and 4, Left from 5 reaches 4, the low half, and goes
        // on to 3; Right from 3 goes on to 5.
        if (to.column > 0 && text[to.column].isLowSurrogate()) --to.column;
      } else if (row > 0) {
        const qsizetype previous = lineAtRow(row - 1);
        to = {previous, model_.lineLength(previous)};
      }
      break;
    case Qt::Key_Right:
      if (cursor_.line == line && cursor_.column < length) {
        to = {line, cursor_.column + 1};
        if (to.column < length && text[to.column].isLowSurrogate()) ++to.column;
      } else if (row + 1 < rows) {
        to = {lineAtRow(row + 1), 0};
      }
      break;
    case Qt::Key_Home:
      to = whole ? Position{lineAtRow(0), 0} : Position{line, 0};
      break;
    case Qt::Key_End:
      if (whole) {
        const qsizetype lastLine = lineAtRow(rows - 1);
        to = {lastLine, model_.lineLength(lastLine)};
      } else {
        to = {line, length};
      }
      break;
    default:
      // Other keys go to the base class and return here, so they neither move the cursor nor drop
      // the selection.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  moveCursor(to, extend);
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const Position at = positionAt(event->position().toPoint());
  // Qt reports the third press of a triple click as an ordinary one, so it is recognised by its
  // time and distance from the double click that mouseDoubleClickEvent noted.
  const bool triple =
      doubleClickTime_ >= 0 &&
      QDateTime::currentMSecsSinceEpoch() - doubleClickTime_ < QApplication::doubleClickInterval() &&
      (event->position().toPoint() - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
  // Forgotten after any left press, so a fourth quick click counts as a single one.
  doubleClickTime_ = -1;
  if (triple) {
    selectLine(at.line);
    return;
  }
  cursor_ = at;
  // With Shift the old anchor stays, and the selection stretches from there to the click.
  if (!event->modifiers().testFlag(Qt::ShiftModifier)) anchor_ = at;
  dragging_ = true;
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  // Kept for dragScrollStep, which goes on scrolling while the mouse rests outside the viewport
  // and sends no moves.
  dragPoint_ = event->position().toPoint();
  cursor_ = positionAt(dragPoint_);
  if (viewport()->rect().contains(dragPoint_)) {
    dragScroll_.stop();
  } else if (!dragScroll_.isActive()) {
    // Started only when idle: starting a running timer begins its interval anew, and a mouse in
    // steady motion would keep putting off the next step.
    dragScroll_.start();
  }
  viewport()->update();
}

void LogView::dragScrollStep() {
  if (!dragging_) {
    dragScroll_.stop();
    return;
  }
  const QRect area = viewport()->rect();
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  // Further past the edge, faster: a row (a column) a step for every line height beyond it.
  const int height = lineHeight();
  // 45 pixels above the edge with 20 pixel lines scrolls 1 + 45 / 20 = 3 rows a step.
  if (dragPoint_.y() < area.top()) vertical->setValue(vertical->value() - 1 - (area.top() - dragPoint_.y()) / height);
  if (dragPoint_.y() > area.bottom()) {
    vertical->setValue(vertical->value() + 1 + (dragPoint_.y() - area.bottom()) / height);
  }
  if (dragPoint_.x() < area.left()) horizontal->setValue(horizontal->value() - horizontal->singleStep());
  if (dragPoint_.x() > area.right()) horizontal->setValue(horizontal->value() + horizontal->singleStep());
  // The moving end goes to the row at the edge the mouse is past.
  cursor_ = positionAt(QPoint(std::clamp(dragPoint_.x(), area.left(), area.right()),
                              std::clamp(dragPoint_.y(), area.top() + kMargin, area.bottom() - kMargin)));
  viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
  if (dragging_) {
    dragging_ = false;
    dragScroll_.stop();
    // Copied once at the end of the drag rather than at every move. A plain click selects nothing
    // and leaves the selection clipboard alone.
    copyToSelectionClipboard();
  }
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  selectWordAt(positionAt(event->position().toPoint()));
  // Starts the wait for a third click, which mousePressEvent turns into a line selection.
  doubleClickTime_ = QDateTime::currentMSecsSinceEpoch();
  doubleClickPoint_ = event->position().toPoint();
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(hasSelection());
  QAction* all = menu.addAction(tr("Select &All"), this, &LogView::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(model_.textSize() > 0);
  // Blocks until the menu closes, so the menu can live on the stack; its actions go with it.
  menu.exec(event->globalPos());
}

void LogView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The cursor is drawn only with the focus, and the selection's colours depend on it, so gaining
  // or losing it needs a repaint.
  viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}
