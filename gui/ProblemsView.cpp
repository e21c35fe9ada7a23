/*
 * Lists what went wrong in a run, and what it removed or left behind, as bold headings with a row
 * per path. showResult() rebuilds the whole tree from a RunResult through addGroup() and addRow().
 * Each row keeps its unescaped path, its bare reason and, where there is one, its index into the
 * listing under item roles, apart from the text on display. Copying, the context menu and
 * activation read those roles back. Headings carry none of them, which is how the other methods
 * tell them from rows.
 */
#include "gui/ProblemsView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include "app/ZQBindleAppDelegate.h"
#include "copier/LexicalPath.h"
#include "copier/Reasons.h"
#include "gui/DisplayText.h"
#include "gui/GatheredCopyUpdate.h"

using displaytext::fromStd;

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kReasonRole = Qt::UserRole + 2;
constexpr int kEntryRole = Qt::UserRole + 3;

}  // namespace

ProblemsView::ProblemsView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({tr("Path"), tr("Why")});
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setTextElideMode(Qt::ElideMiddle);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Interactive rather than sized to contents, because fitColumns() sets this width itself and
  // caps it.
  header()->setSectionResizeMode(1, QHeaderView::Interactive);
  setAccessibleName(tr("Missing, failed and left-behind entries"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &ProblemsView::showMenu);
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // Activating a heading, or a row that stands for no listing entry, emits nothing.
    if (const std::optional<std::size_t> entry = entryOf(item)) emit entryActivated(*entry);
  });
}

QString ProblemsView::pathOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kPathRole).toString() : QString();
}

// Read from the role, not the text: showResult() lengthens the text of some rows with a hint.
QString ProblemsView::reasonOf(const QTreeWidgetItem* item) {
  return item ? item->data(1, kReasonRole).toString() : QString();
}

std::optional<std::size_t> ProblemsView::entryOf(const QTreeWidgetItem* item) {
  const QVariant entry = item ? item->data(0, kEntryRole) : QVariant();
  // An unset role is what marks "no entry"; 0 can't serve for that, as it is the index of the
  // first entry.
  if (!entry.isValid()) return std::nullopt;
  return static_cast<std::size_t>(entry.toULongLong());
}

QTreeWidgetItem* ProblemsView::addGroup(const QString& title) {
  auto* item = new QTreeWidgetItem(this, {title});
  QFont font = item->font(0);
  font.setBold(true);
  item->setFont(0, font);
  // Spanning takes effect only on an item already in a tree, which the constructor's parent
  // argument has seen to.
  item->setFirstColumnSpanned(true);
  return item;
}

QTreeWidgetItem* ProblemsView::addRow(QTreeWidgetItem* group, const std::string& path, const QString& reason,
                                      std::optional<std::size_t> entry) {
  // The path as the log shows it (no name can forge a line), the full one kept for copying.
  auto* item = new QTreeWidgetItem(group, {fromStd(copier::escapedForLog(path)), reason});
  item->setData(0, kPathRole, fromStd(path));
  item->setData(1, kReasonRole, reason);
  item->setToolTip(0, item->text(0));
  item->setToolTip(1, reason);
  // Left unset without an entry, so entryOf() answers nullopt and the menu offers no "Show in
  // Tree".
  if (entry) item->setData(0, kEntryRole, static_cast<qulonglong>(*entry));
  return item;
}

void ProblemsView::clearProblems() { clear(); }

// Returns how many problems are listed, removals excepted: 2 missing, 1 failed, 3 removed and 2
// left behind give 5. The preview flag changes only the heading over the removals.
std::size_t ProblemsView::showResult(const RunResult& result, bool preview) {
  clear();
  std::size_t count = 0;
  if (result.openFailure) {
    addRow(addGroup(tr("Could not open")), result.projectFile, fromStd(result.openFailure->message), std::nullopt);
    ++count;
  }
  if (result.gather) {
    // Each heading is made when its first row turns up, so an empty group never shows, and
    // whichever of the two kinds comes first in the results stands first.
    QTreeWidgetItem* missing = nullptr;
    QTreeWidgetItem* failed = nullptr;
    for (const copier::EntryResult& entry : result.gather->results) {
      const bool isMissing = entry.outcome == copier::Outcome::Missing;
      if (!isMissing && entry.outcome != copier::Outcome::Failed) continue;
      // A reference to the pointer, so the heading made on the next line is kept for later results
      // of the same kind.
      QTreeWidgetItem*& under = isMissing ? missing : failed;
      if (!under) under = addGroup(isMissing ? tr("Missing") : tr("Failed"));
      // The result's index is checked against the listing before use; out of range, the row still
      // shows but links to no entry.
      const bool listed = entry.entry < result.listing.entries.size();
      // The path that failed is the most exact; without one the entry's source stands in, and
      // failing that the destination.
      std::string shown = entry.failedPath;
      if (shown.empty() && listed) shown = result.listing.entries[entry.entry].source;
      if (shown.empty()) shown = entry.destination;
      QTreeWidgetItem* row =
          addRow(under, shown, fromStd(entry.reason), listed ? std::optional(entry.entry) : std::nullopt);
      if (entry.reason == copier::reason::kExistsAndDiffers) {
        // What to do about it, shown after the reason; Copy Reason still copies the reason alone.
        const QString why =
            tr("%1; turn on Project > Refresh Differing Files and gather again to replace it").arg(row->text(1));
        // Only the text and tooltip change; kReasonRole keeps what addRow() stored there.
        row->setText(1, why);
        row->setToolTip(1, why);
      }
      ++count;
    }
    // The heading may not exist even when the summary counts differing files, hence the test of
    // failed as well.
    if (const std::size_t differs = result.gather->summary.differs; failed && differs > 0) {
      failed->setText(0, differs == 1 ? tr("Failed · 1 differs from the source: turn on Project > Refresh Differing "
                                           "Files and gather again to replace it")
                                      : tr("Failed · %1 differ from the source: turn on Project > Refresh Differing "
                                           "Files and gather again to replace them")
                                            .arg(displaytext::count(differs)));
      failed->setToolTip(0, failed->text(0));  // the heading is long, and the view elides it
    }
    // What an update removes from the gathered folder, or in its preview would remove: not a
    // problem, so not counted, but listed for a look before the update asks.
    if (!result.gather->removed.empty()) {
      QTreeWidgetItem* removed =
          addGroup(preview ? tr("Would be removed from the gathered copy") : tr("Removed from the gathered copy"));
      for (const copier::RemovedItem& item : result.gather->removed) {
        addRow(removed, item.path, gatheredcopy::kindName(item.kind), std::nullopt);
      }
    }
    if (!result.gather->leftBehind.empty()) {
      QTreeWidgetItem* left = addGroup(tr("Left behind (in the project folder, not gathered)"));
      for (const copier::LeftBehind& entry : result.gather->leftBehind) {
        // The second column holds the word for a folder or the file's size here, and Copy Reason
        // copies that.
        addRow(left, entry.path, entry.folder ? tr("folder") : displaytext::bytes(entry.bytes), std::nullopt);
        ++count;
      }
    }
  }
  // New headings start collapsed. They are opened before fitColumns(), whose size hint goes by the
  // rows laid out.
  expandAll();
  fitColumns();
  return count;
}

// Gives the second column the width it wants, up to half the viewport but with that limit never
// below 80. In a viewport 600 wide, a hint of 400 wants 412 and gets 300; one of 150 gets 162.
void ProblemsView::fitColumns() {
  const int wanted = std::max(sizeHintForColumn(1), header()->sectionSizeHint(1)) + 12;
  header()->resizeSection(1, std::min(wanted, std::max(80, viewport()->width() / 2)));
}

void ProblemsView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The limit depends on the viewport's width, so it is worked out anew; a width dragged by hand
  // lasts only until then.
  fitColumns();
}

QString ProblemsView::selectedText() const {
  QStringList lines;
  // In the order shown, each row once, whether chosen itself or by its heading.
  for (int g = 0; g < topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = topLevelItem(g);
    for (int i = 0; i < group->childCount(); ++i) {
      const QTreeWidgetItem* row = group->child(i);
      // A selected heading stands for all its rows but adds no line of its own.
      if (row->isSelected() || group->isSelected()) lines << pathOf(row) + QLatin1Char('\t') + reasonOf(row);
    }
  }
  return lines.join(QLatin1Char('\n'));
}

void ProblemsView::copySelection() const {
  const QString text = selectedText();
  // With nothing to copy, the clipboard keeps what it held.
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void ProblemsView::keyPressEvent(QKeyEvent* event) {
  // Taken before the base class, whose own copy would put just the current cell's text on the
  // clipboard.
  if (event->matches(QKeySequence::Copy)) {
    copySelection();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void ProblemsView::showMenu(const QPoint& at) {
  QTreeWidgetItem* item = itemAt(at);
  // Headings have no stored path, so they get no menu.
  if (!item || pathOf(item).isEmpty()) return;
  // A row already selected leaves the selection as it is, so "Copy Selected Rows" can act on
  // several.
  if (!item->isSelected()) setCurrentItem(item);
  QMenu menu(this);
  // The actions capture copies of these strings, not the item, which a new result could delete
  // while the menu is open.
  const QString path = pathOf(item);
  const QString reason = reasonOf(item);
  menu.addAction(tr("Copy Path"), this, [path] { QApplication::clipboard()->setText(path); });
  menu.addAction(tr("Copy Reason"), this, [reason] { QApplication::clipboard()->setText(reason); });
  if (selectedItems().size() > 1) menu.addAction(tr("Copy Selected Rows"), this, &ProblemsView::copySelection);
  menu.addSeparator();
  if (const std::optional<std::size_t> entry = entryOf(item)) {
    menu.addAction(tr("Show in Tree"), this, [this, entry] { emit entryActivated(*entry); });
  }
  menu.addAction(tr("Show in File Manager"), this, [this, path] { emit showInFileManagerRequested(path); });
  // The requested point is in the viewport's coordinates, as itemAt() above also expects, so the
  // viewport maps it to the screen.
  menu.exec(viewport()->mapToGlobal(at));
}
