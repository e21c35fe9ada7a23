#include "gui/LogView.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // The listing indents with tabs; four columns each keeps deep trees readable.
  setTabStopDistance(4 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  setUndoRedoEnabled(false);
  // Drops belong to the window, which opens what is dropped.
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
}

void LogView::appendText(const QString& text) {
  if (text.isEmpty()) return;
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  moveCursor(QTextCursor::End);
}

void BufferedLog::flush() {
  if (pending_.empty()) return;
  view_.appendText(QString::fromUtf8(pending_.data(), static_cast<qsizetype>(pending_.size())));
  pending_.clear();
  pending_.shrink_to_fit();
}
