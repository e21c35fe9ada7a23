#include "gui/LogModel.h"

#include <algorithm>

namespace {

// zlib's fastest level: a listing's lines pack nearly as small as at its best, many times faster.
constexpr int kPackLevel = 1;
// How many unpacked blocks are kept: a view's lines lie in one or two, a filtered view's in a
// few more.
constexpr std::size_t kUnpackedKept = 8;

}  // namespace

bool LogModel::isFailureLine(QStringView line) {
  qsizetype i = 0;
  while (i < line.size() && line[i] == QLatin1Char('\t')) ++i;
  const QStringView rest = line.sliced(i);
  // A dry run's "Missing: " is a source that is not there, its "Differs: " a destination that
  // a gather would not replace: both would fail.
  return rest.startsWith(QLatin1String("Couldn't")) || rest.startsWith(QLatin1String("Cancelled: ")) ||
         rest.startsWith(QLatin1String("Missing: ")) || rest.startsWith(QLatin1String("Differs: "));
}

// Parts.

std::size_t LogModel::partOfLine(qsizetype line) const {
  if (line >= openFirstLine_) return blocks_.size();
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), line,
                                      [](qsizetype wanted, const Block& block) { return wanted < block.firstLine; });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

std::size_t LogModel::partOfOffset(qsizetype offset) const {
  if (offset >= openUnitStart_) return blocks_.size();
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                                      [](qsizetype wanted, const Block& block) { return wanted < block.unitStart; });
  return static_cast<std::size_t>(after - blocks_.begin()) - 1;
}

qsizetype LogModel::partStart(std::size_t part) const {
  return part < blocks_.size() ? blocks_[part].unitStart : openUnitStart_;
}

std::shared_ptr<const LogModel::Lines> LogModel::unpacked(std::size_t block, bool keep) const {
  for (auto kept = unpacked_.begin(); kept != unpacked_.end(); ++kept) {
    if (kept->first != block) continue;
    std::rotate(unpacked_.begin(), kept, kept + 1);
    return unpacked_.front().second;
  }
  const Block& packed = blocks_[block];
  auto lines = std::make_shared<Lines>();
  lines->text = QString::fromUtf8(qUncompress(packed.packed));
  if (lines->text.size() != packed.units) {
    // Only a failed allocation leaves a block unread; what stands for it keeps its lines and
    // offsets.
    const qsizetype count =
        (block + 1 < blocks_.size() ? blocks_[block + 1].firstLine : openFirstLine_) - packed.firstLine;
    lines->text = QString(packed.units - count, QLatin1Char('?')) + QString(count, QLatin1Char('\n'));
  }
  const QStringView text(lines->text);
  lines->starts.push_back(0);
  // The block's last line feed ends its last line: no line begins after it.
  for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0 && at + 1 < text.size();
       at = text.indexOf(QLatin1Char('\n'), at + 1)) {
    lines->starts.push_back(at + 1);
  }
  if (keep) {
    unpacked_.insert(unpacked_.begin(), {block, lines});
    if (unpacked_.size() > kUnpackedKept) unpacked_.pop_back();
  }
  return lines;
}

QString LogModel::partText(std::size_t part, bool keep) const {
  if (part >= blocks_.size()) return open_;
  if (keep) return unpacked(part, true)->text;
  for (const auto& [block, lines] : unpacked_) {
    if (block == part) return lines->text;
  }
  // A scan through every block: the text alone, and nothing kept.
  return QString::fromUtf8(qUncompress(blocks_[part].packed));
}

QString LogModel::textAfter(std::size_t part, qsizetype count) const {
  QString out;
  for (std::size_t next = part + 1; next < partCount() && out.size() < count; ++next) {
    const QString text = partText(next, false);
    out += QStringView(text).first(std::min(text.size(), count - out.size()));
  }
  return out;
}

LogModel::LineRef LogModel::lineRef(qsizetype line) const {
  const std::size_t part = partOfLine(line);
  LineRef ref;
  if (part == blocks_.size()) {
    const auto at = static_cast<std::size_t>(line - openFirstLine_);
    const qsizetype start = openStarts_[at];
    const qsizetype end = at + 1 < openStarts_.size() ? openStarts_[at + 1] - 1 : open_.size();
    ref.text = QStringView(open_).sliced(start, end - start);
    ref.start = openUnitStart_ + start;
    return ref;
  }
  const Block& block = blocks_[part];
  ref.keep = unpacked(part, true);
  const std::vector<qsizetype>& starts = ref.keep->starts;
  const auto at = static_cast<std::size_t>(line - block.firstLine);
  const qsizetype start = starts[at];
  const qsizetype end = (at + 1 < starts.size() ? starts[at + 1] : block.units) - 1;
  ref.text = QStringView(ref.keep->text).sliced(start, end - start);
  ref.start = block.unitStart + start;
  return ref;
}

// Lines.

QString LogModel::lineText(qsizetype line) const { return lineRef(line).text.toString(); }

qsizetype LogModel::lineLength(qsizetype line) const { return lineRef(line).text.size(); }

LogModel::LineKind LogModel::lineKind(qsizetype line) const {
  if (!std::binary_search(marked_.begin(), marked_.end(), line)) return LineKind::Plain;
  return std::binary_search(headers_.begin(), headers_.end(), line) ? LineKind::Header : LineKind::Failure;
}

qsizetype LogModel::offsetOf(Position position) const { return lineRef(position.line).start + position.column; }

LogModel::Position LogModel::positionOf(qsizetype offset) const {
  offset = std::clamp<qsizetype>(offset, 0, textSize());
  const std::size_t part = partOfOffset(offset);
  if (part == blocks_.size()) {
    const qsizetype local = offset - openUnitStart_;
    const auto at = std::upper_bound(openStarts_.begin(), openStarts_.end(), local) - openStarts_.begin() - 1;
    return {openFirstLine_ + at, local - openStarts_[static_cast<std::size_t>(at)]};
  }
  const Block& block = blocks_[part];
  const std::shared_ptr<const Lines> lines = unpacked(part, true);
  const qsizetype local = offset - block.unitStart;
  const auto at = std::upper_bound(lines->starts.begin(), lines->starts.end(), local) - lines->starts.begin() - 1;
  return {block.firstLine + at, local - lines->starts[static_cast<std::size_t>(at)]};
}

QString LogModel::text(qsizetype from, qsizetype to) const {
  from = std::clamp<qsizetype>(from, 0, textSize());
  to = std::clamp<qsizetype>(to, from, textSize());
  QString out;
  out.reserve(to - from);
  for (std::size_t part = partOfOffset(from); from < to; ++part) {
    const QString text = partText(part, false);
    const qsizetype base = partStart(part);
    const qsizetype end = std::min(to, base + text.size());
    out += QStringView(text).sliced(from - base, end - from);
    from = end;
  }
  return out;
}

// Appending.

void LogModel::markLine(qsizetype line) {
  const QStringView view = lineRef(line).text;
  qsizetype tabs = 0;
  while (tabs < view.size() && view[tabs] == QLatin1Char('\t')) ++tabs;
  widestColumns_ = std::max(widestColumns_, view.size() + tabs * (kTabColumns - 1));
  // Lines are marked in order: a line marked already is the last marked.
  if ((!marked_.empty() && marked_.back() == line) || !isFailureLine(view)) return;
  marked_.push_back(line);
}

void LogModel::packFullBlocks() {
  std::size_t first = 0;  // the next block's first line, among the open ones
  qsizetype from = 0;     // and where it begins in open_
  for (;;) {
    // The block ends where the first line at least kBlockUnits past its start begins.
    const auto next = std::lower_bound(openStarts_.begin() + static_cast<std::ptrdiff_t>(first) + 1, openStarts_.end(),
                                       from + kBlockUnits);
    if (next == openStarts_.end()) break;
    Block block;
    block.firstLine = openFirstLine_ + static_cast<qsizetype>(first);
    block.unitStart = openUnitStart_ + from;
    block.units = *next - from;
    block.packed = qCompress(QStringView(open_).sliced(from, block.units).toUtf8(), kPackLevel);
    // What the compressor allocated for the worst case, given back.
    block.packed.squeeze();
    blocks_.push_back(std::move(block));
    first = static_cast<std::size_t>(next - openStarts_.begin());
    from = *next;
  }
  if (first == 0) return;
  open_ = open_.sliced(from);
  openStarts_.erase(openStarts_.begin(), openStarts_.begin() + static_cast<std::ptrdiff_t>(first));
  for (qsizetype& start : openStarts_) start -= from;
  openFirstLine_ += static_cast<qsizetype>(first);
  openUnitStart_ += from;
}

void LogModel::appendText(const QString& text) {
  if (text.isEmpty()) return;
  const qsizetype base = open_.size();
  // The text goes on with the last line, which is never a header's (one always follows it).
  const qsizetype continued = lineCount() - 1;
  open_ += text;
  for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
    openStarts_.push_back(base + at + 1);
  }
  // A line marked already stays marked: its beginning, which marks it, does not change.
  for (qsizetype line = continued; line < lineCount(); ++line) markLine(line);
  packFullBlocks();
}

qsizetype LogModel::appendRunHeader(const QString& title) {
  // The header is a line of its own: after the line feed that starts it, and ended by one,
  // both of which logText() leaves out with it. A line feed in the title would split it.
  QString shown = QStringLiteral(" ") + title + QStringLiteral(" ");
  shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  qsizetype header = 0;
  if (textSize() > 0) {
    open_ += QLatin1Char('\n');
    openStarts_.push_back(open_.size());
    header = lineCount() - 1;
  }
  marked_.push_back(header);
  headers_.push_back(header);
  open_ += shown;
  markLine(header);
  open_ += QLatin1Char('\n');
  openStarts_.push_back(open_.size());
  packFullBlocks();
  return header;
}

QByteArray LogModel::logUtf8() const {
  QByteArray out;
  std::size_t header = 0;  // the next header to leave out
  for (std::size_t part = 0; part < partCount(); ++part) {
    const bool open = part == blocks_.size();
    const QByteArray bytes = open ? open_.toUtf8() : qUncompress(blocks_[part].packed);
    qsizetype line = open ? openFirstLine_ : blocks_[part].firstLine;
    const qsizetype end = open ? lineCount() : part + 1 < blocks_.size() ? blocks_[part + 1].firstLine : openFirstLine_;
    qsizetype from = 0;  // the bytes not yet copied
    qsizetype at = 0;    // where `line` begins
    for (; header < headers_.size() && headers_[header] < end; ++header) {
      for (; line < headers_[header]; ++line) at = bytes.indexOf('\n', at) + 1;
      out.append(bytes.constData() + from, at - from);
      // The header with the line feed before it (when it has one) and the one after it, which
      // is in the same part: a line always follows a header.
      if (headers_[header] > 0) out.chop(1);
      at = bytes.indexOf('\n', at) + 1;
      ++line;
      from = at;
    }
    out.append(bytes.constData() + from, bytes.size() - from);
  }
  return out;
}

QString LogModel::logText() const { return QString::fromUtf8(logUtf8()); }

void LogModel::clear() {
  blocks_ = {};
  open_ = QString();
  openStarts_.assign(1, 0);
  openFirstLine_ = 0;
  openUnitStart_ = 0;
  marked_ = {};
  headers_ = {};
  unpacked_.clear();
  widestColumns_ = 0;
}

// Rows.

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

QString LogModel::shownText(qsizetype from, qsizetype to) const {
  if (!failuresOnly_) return text(from, to);
  const Position first = positionOf(from);
  const Position last = positionOf(to);
  QString out;
  bool firstShown = true;
  // With the filter on, the lines shown are the marked ones.
  for (auto line = std::lower_bound(marked_.begin(), marked_.end(), first.line);
       line != marked_.end() && *line <= last.line; ++line) {
    const LineRef ref = lineRef(*line);
    const qsizetype begin = *line == first.line ? first.column : 0;
    const qsizetype end = *line == last.line ? last.column : ref.text.size();
    if (!firstShown) out += QLatin1Char('\n');
    firstShown = false;
    out += ref.text.sliced(begin, end - begin);
  }
  return out;
}

// Find. Each part is searched on its own; a match that begins near a part's end may run on
// into the next, so the end of a part is searched again with the start of what follows.

template <typename Found>
void LogModel::scanForward(QStringView needle, qsizetype from, Found found) const {
  const qsizetype length = needle.size();
  from = std::max<qsizetype>(from, 0);
  if (from > textSize()) return;
  std::size_t part = partOfOffset(from);
  QString text = partText(part, false);
  for (; part < partCount(); ++part) {
    const qsizetype base = partStart(part);
    const qsizetype size = text.size();
    const bool last = part + 1 == partCount();
    QString next;  // the next part's text, once it is needed
    bool haveNext = false;
    const auto following = [&] {
      if (!haveNext) next = partText(part + 1, false);
      haveNext = true;
      QString out = QStringView(next).first(std::min(next.size(), length - 1)).toString();
      if (out.size() < length - 1) out += textAfter(part + 1, length - 1 - out.size());
      return out;
    };
    const qsizetype tail = std::max<qsizetype>(0, size - (length - 1));  // where matches may run on
    QString boundary;
    from = std::max(from, base);
    while (from - base < size) {
      const qsizetype local = from - base;
      qsizetype at = QStringView(text).indexOf(needle, local, Qt::CaseInsensitive);
      if (at < 0 && length > 1 && !last) {
        if (boundary.isEmpty()) boundary = text.sliced(tail) + following();
        const qsizetype in = boundary.indexOf(needle, std::max<qsizetype>(0, local - tail), Qt::CaseInsensitive);
        if (in >= 0 && tail + in < size) at = tail + in;
      }
      if (at < 0) break;
      from = found(base + at);
      if (from < 0) return;
    }
    if (last) return;
    text = haveNext ? next : partText(part + 1, false);
  }
}

qsizetype LogModel::findBackward(QStringView needle, qsizetype limit) const {
  const qsizetype length = needle.size();
  limit = std::min(limit, textSize());
  if (limit < 0) return -1;
  for (std::size_t part = partOfOffset(limit) + 1; part-- > 0;) {
    const QString text = partText(part, false);
    const qsizetype base = partStart(part);
    const qsizetype size = text.size();
    const qsizetype local = limit - base;
    // A match that runs on into the next part begins after every match inside this one.
    if (length > 1 && part + 1 < partCount()) {
      const qsizetype tail = std::max<qsizetype>(0, size - (length - 1));
      if (tail <= local) {
        const QString boundary = text.sliced(tail) + textAfter(part, length - 1);
        const qsizetype in = boundary.lastIndexOf(needle, std::min(local, size - 1) - tail, Qt::CaseInsensitive);
        if (in >= 0) return base + tail + in;
      }
    }
    if (size >= length) {
      // lastIndexOf reads a negative start as counted from the end; this one is never negative.
      const qsizetype at = QStringView(text).lastIndexOf(needle, std::min(local, size - length), Qt::CaseInsensitive);
      if (at >= 0) return base + at;
    }
    limit = base - 1;
  }
  return -1;
}

qsizetype LogModel::find(const QString& needle, qsizetype before, qsizetype after, bool backwards) const {
  if (needle.isEmpty()) return -1;
  if (backwards) {
    qsizetype found = before > 0 ? findBackward(needle, before - 1) : -1;
    if (found < 0) found = findBackward(needle, textSize());
    return found;
  }
  qsizetype found = -1;
  const auto first = [&found](qsizetype at) {
    found = at;
    return qsizetype(-1);
  };
  scanForward(needle, after, first);
  if (found < 0) scanForward(needle, 0, first);
  return found;
}

LogModel::MatchNumber LogModel::matchNumber(const QString& needle, qsizetype offset) const {
  MatchNumber number;
  if (needle.isEmpty()) return number;
  scanForward(needle, 0, [&](qsizetype at) {
    ++number.total;
    if (at <= offset) number.ordinal = number.total;
    return at + needle.size();
  });
  return number;
}
