#include "gui/LogView.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The palette's colour for errors: a red that reads on its base colour, dark or light.
QColor errorColour(const QPalette& palette) {
  return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0x7b, 0x72) : QColor(0xb3, 0x1d, 0x28);
}

QTextCharFormat failureFormat(const QPalette& palette) {
  QTextCharFormat format;
  format.setForeground(errorColour(palette));
  return format;
}

QTextCharFormat headerFormat(const QPalette& palette) {
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setForeground(palette.color(QPalette::HighlightedText));
  format.setBackground(palette.color(QPalette::Highlight));
  return format;
}

}  // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  // Keys move through the text, so Ctrl+Home/End, Page Up/Down and Shift-selection work.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // The listing indents with tabs; four columns each keeps deep trees readable.
  setTabStopDistance(4 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  setUndoRedoEnabled(false);
  // Every line stays: the log is never trimmed.
  setMaximumBlockCount(0);
  // Drops belong to the window, which opens what is dropped.
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
    if (dy != 0 && !highlight_.isEmpty()) updateHighlights();
  });
}

bool LogView::isFailureLine(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && line[i] == QLatin1Char('\t')) ++i;
  const QStringView rest = line.sliced(i);
  // "Missing: " is a dry run's line for a source that is not there.
  return rest.startsWith(QLatin1String("Couldn't")) || rest.startsWith(QLatin1String("Cancelled: ")) ||
         rest.startsWith(QLatin1String("Missing: "));
}

void LogView::appendText(const QString& text) {
  if (text.isEmpty()) return;
  QScrollBar* bar = verticalScrollBar();
  // At the end, or within a line of it: the scroll range can trail the layout by a line.
  const bool following = bar->value() >= bar->maximum() - 1;
  const int firstBlock = document()->blockCount() - 1;

  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text, QTextCharFormat());
  markBlocks(firstBlock, text);

  if (following) bar->setValue(bar->maximum());
  if (!highlight_.isEmpty()) updateHighlights();
}

void LogView::markBlocks(int firstBlock, const QString& text) {
  const QTextCharFormat format = failureFormat(palette());
  const auto mark = [&](QTextBlock block) {
    if (block.userState() == Header || !isFailureLine(block.text())) return;
    block.setUserState(Failure);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  };
  const QTextBlock first = document()->findBlockByNumber(firstBlock);
  // The block the text went on with, whole; then each line the text began, found in the
  // text itself, so that the blocks of plain lines (nearly all) are never read back.
  mark(first);
  const QStringView view(text);
  int line = 0;
  for (qsizetype at = view.indexOf(QLatin1Char('\n')); at >= 0; at = view.indexOf(QLatin1Char('\n'), at + 1)) {
    ++line;
    if (isFailureLine(view.sliced(at + 1, std::min<qsizetype>(view.size() - at - 1, 64)))) {
      mark(document()->findBlockByNumber(firstBlock + line));
    }
  }
  if (failuresOnly_) {
    for (QTextBlock block = first; block.isValid(); block = block.next()) applyVisibility(block);
    document()->markContentsDirty(first.position(), document()->characterCount() - first.position());
  }
}

void LogView::appendRunHeader(const QString& title) {
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  // The header is a block of its own: after the line feed that starts it, and ended by one,
  // both of which logText() leaves out with it.
  const bool empty = document()->characterCount() <= 1;
  if (!empty) end.insertText(QStringLiteral("\n"), QTextCharFormat());
  end.insertText(QStringLiteral(" ") + title + QStringLiteral(" "), headerFormat(palette()));
  end.block().setUserState(Header);
  end.insertText(QStringLiteral("\n"), QTextCharFormat());
  end.block().setUserState(Plain);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString LogView::logText() const {
  QString out;
  out.reserve(document()->characterCount());
  bool separator = false;  // whether a line feed stands between the previous block and this one
  bool first = true;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block.userState() == Header) {
      // The line feeds before and after a header are its own, not the log's.
      separator = false;
      continue;
    }
    if (!first && separator) out += QLatin1Char('\n');
    out += block.text();
    first = false;
    separator = true;
  }
  return out;
}

void LogView::clearLog() { clear(); }

void LogView::applyVisibility(QTextBlock block) const {
  block.setVisible(!failuresOnly_ || block.userState() != Plain);
}

void LogView::setFailuresOnly(bool on) {
  if (on == failuresOnly_) return;
  failuresOnly_ = on;
  emit failuresOnlyChanged(on);
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) applyVisibility(block);
  document()->markContentsDirty(0, document()->characterCount());
  viewport()->update();
  ensureCursorVisible();
}

bool LogView::findText(const QString& text, bool backwards) {
  setHighlight(text);
  if (text.isEmpty()) return false;
  const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  QTextCursor found = document()->find(text, textCursor(), flags);
  if (found.isNull()) {
    QTextCursor wrap(document());
    wrap.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
    found = document()->find(text, wrap, flags);
  }
  if (found.isNull()) return false;
  // A match on a hidden line shows its line: leave the failures-only filter.
  if (!found.block().isVisible()) setFailuresOnly(false);
  setTextCursor(found);
  centerCursor();
  return true;
}

void LogView::setHighlight(const QString& text) {
  if (text == highlight_) return;
  highlight_ = text;
  updateHighlights();
}

void LogView::updateHighlights() {
  QList<QTextEdit::ExtraSelection> selections;
  if (!highlight_.isEmpty()) {
    QTextCharFormat format;
    format.setBackground(
        palette().color(QPalette::Highlight).lighter(palette().color(QPalette::Base).lightness() < 128 ? 80 : 160));
    // Only the lines in view: a long log has far more matches than anyone looks at.
    const int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
      if (!block.isVisible()) continue;
      if (blockBoundingGeometry(block).translated(contentOffset()).top() > bottom) break;
      const QString line = block.text();
      for (qsizetype at = line.indexOf(highlight_, 0, Qt::CaseInsensitive); at >= 0;
           at = line.indexOf(highlight_, at + highlight_.size(), Qt::CaseInsensitive)) {
        QTextEdit::ExtraSelection selection;
        selection.format = format;
        selection.cursor = QTextCursor(block);
        selection.cursor.setPosition(block.position() + static_cast<int>(at));
        selection.cursor.setPosition(block.position() + static_cast<int>(at + highlight_.size()),
                                     QTextCursor::KeepAnchor);
        selections.append(selection);
      }
    }
  }
  setExtraSelections(selections);
}

void LogView::restyleFailures() {
  const QTextCharFormat failure = failureFormat(palette());
  const QTextCharFormat header = headerFormat(palette());
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block.userState() == Plain) continue;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.setCharFormat(block.userState() == Header ? header : failure);
  }
}

void LogView::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    restyleFailures();
    updateHighlights();
  }
}
