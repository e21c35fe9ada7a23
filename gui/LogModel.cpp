#include "gui/LogModel.h"

#include <algorithm>

bool LogModel::isFailureLine(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && line[i] == QLatin1Char('\t')) ++i;
  const QStringView rest = line.sliced(i);
  // A dry run's "Missing: " is a source that is not there, its "Differs: " a destination that
  // a gather would not replace: both would fail.
  return rest.startsWith(QLatin1String("Couldn't")) || rest.startsWith(QLatin1String("Cancelled: ")) ||
         rest.startsWith(QLatin1String("Missing: ")) || rest.startsWith(QLatin1String("Differs: "));
}

QStringView LogModel::lineView(qsizetype line) const {
  const auto at = static_cast<std::size_t>(line);
  const qsizetype start = starts_[at];
  const qsizetype end = at + 1 < starts_.size() ? starts_[at + 1] - 1 : text_.size();
  return QStringView(text_).sliced(start, end - start);
}

LogModel::Position LogModel::positionOf(qsizetype offset) const {
  const qsizetype line =
      static_cast<qsizetype>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  return {line, offset - starts_[static_cast<std::size_t>(line)]};
}

void LogModel::markLine(qsizetype line) {
  const auto at = static_cast<std::size_t>(line);
  const QStringView view = lineView(line);
  qsizetype tabs = 0;
  while (tabs < view.size() && view[tabs] == QLatin1Char('\t')) ++tabs;
  widestColumns_ = std::max(widestColumns_, view.size() + tabs * (kTabColumns - 1));
  if (kinds_[at] != LineKind::Plain || !isFailureLine(view)) return;
  kinds_[at] = LineKind::Failure;
  marked_.push_back(line);
}

void LogModel::appendText(const QString& text) {
  if (text.isEmpty()) return;
  const qsizetype base = text_.size();
  // The text goes on with the last line, which is never a header's (one always follows it).
  const qsizetype continued = lineCount() - 1;
  text_ += text;
  for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
    starts_.push_back(base + at + 1);
    kinds_.push_back(LineKind::Plain);
  }
  // A line marked already stays marked: its beginning, which marks it, does not change.
  for (qsizetype line = continued; line < lineCount(); ++line) markLine(line);
}

qsizetype LogModel::appendRunHeader(const QString& title) {
  // The header is a line of its own: after the line feed that starts it, and ended by one,
  // both of which logText() leaves out with it. A line feed in the title would split it.
  QString shown = QStringLiteral(" ") + title + QStringLiteral(" ");
  shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  qsizetype header = 0;
  if (!text_.isEmpty()) {
    text_ += QLatin1Char('\n');
    starts_.push_back(text_.size());
    kinds_.push_back(LineKind::Header);
    header = lineCount() - 1;
  } else {
    kinds_[0] = LineKind::Header;
  }
  marked_.push_back(header);
  text_ += shown;
  markLine(header);
  text_ += QLatin1Char('\n');
  starts_.push_back(text_.size());
  kinds_.push_back(LineKind::Plain);
  return header;
}

QString LogModel::logText() const {
  QString out;
  out.reserve(text_.size());
  const QStringView text(text_);
  qsizetype from = 0;  // where the text not yet copied begins
  for (const qsizetype line : marked_) {
    if (lineKind(line) != LineKind::Header) continue;
    // The header with the line feed before it (when it has one) and the one after it.
    const qsizetype cut = line == 0 ? 0 : starts_[static_cast<std::size_t>(line)] - 1;
    out += text.sliced(from, cut - from);
    from = starts_[static_cast<std::size_t>(line) + 1];
  }
  out += text.sliced(from);
  return out;
}

void LogModel::clear() {
  text_ = QString();
  starts_.assign(1, 0);
  kinds_.assign(1, LineKind::Plain);
  marked_.clear();
  marked_.shrink_to_fit();
  widestColumns_ = 0;
}

qsizetype LogModel::rowCount() const { return failuresOnly_ ? static_cast<qsizetype>(marked_.size()) : lineCount(); }

qsizetype LogModel::lineAtRow(qsizetype row) const {
  return failuresOnly_ ? marked_[static_cast<std::size_t>(row)] : row;
}

qsizetype LogModel::rowOfLine(qsizetype line) const {
  if (!failuresOnly_) return line;
  return static_cast<qsizetype>(std::lower_bound(marked_.begin(), marked_.end(), line) - marked_.begin());
}

qsizetype LogModel::shownLineAtOrBefore(qsizetype line) const {
  if (!failuresOnly_ || lineKind(line) != LineKind::Plain) return line;
  const qsizetype row = rowOfLine(line);
  if (row > 0) return lineAtRow(row - 1);
  return marked_.empty() ? line : marked_.front();
}

qsizetype LogModel::find(const QString& needle, qsizetype before, qsizetype after, bool backwards) const {
  if (needle.isEmpty()) return -1;
  const QStringView all(text_);
  qsizetype found = -1;
  if (backwards) {
    // lastIndexOf reads a negative start as counted from the end, so the start of the text
    // goes straight to the wrap.
    if (before > 0) found = all.lastIndexOf(needle, before - 1, Qt::CaseInsensitive);
    if (found < 0) found = all.lastIndexOf(needle, all.size(), Qt::CaseInsensitive);
  } else {
    found = all.indexOf(needle, after, Qt::CaseInsensitive);
    if (found < 0) found = all.indexOf(needle, 0, Qt::CaseInsensitive);
  }
  return found;
}

LogModel::MatchNumber LogModel::matchNumber(const QString& needle, qsizetype offset) const {
  MatchNumber number;
  if (needle.isEmpty()) return number;
  const QStringView all(text_);
  for (qsizetype at = all.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = all.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
    ++number.total;
    if (at <= offset) number.ordinal = number.total;
  }
  return number;
}

QString LogModel::shownText(qsizetype from, qsizetype to) const {
  if (!failuresOnly_) return text_.sliced(from, to - from);
  const Position first = positionOf(from);
  const Position last = positionOf(to);
  QString out;
  bool firstShown = true;
  for (qsizetype line = first.line; line <= last.line; ++line) {
    if (!isLineShown(line)) continue;
    const QStringView text = lineView(line);
    const qsizetype begin = line == first.line ? first.column : 0;
    const qsizetype end = line == last.line ? last.column : text.size();
    if (!firstShown) out += QLatin1Char('\n');
    firstShown = false;
    out += text.sliced(begin, end - begin);
  }
  return out;
}
