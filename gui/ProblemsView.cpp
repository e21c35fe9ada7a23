#include "gui/ProblemsView.h"

#include <QHeaderView>

#include "app/ZQBindleAppDelegate.h"
#include "copier/LexicalPath.h"
#include "gui/DisplayText.h"

using displaytext::fromStd;

ProblemsView::ProblemsView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({tr("Path"), tr("Why")});
  setUniformRowHeights(true);
  header()->setStretchLastSection(true);
  setAccessibleName(tr("Missing, failed and left-behind entries"));
}

QTreeWidgetItem* ProblemsView::addGroup(const QString& title) {
  auto* item = new QTreeWidgetItem(this, {title});
  QFont font = item->font(0);
  font.setBold(true);
  item->setFont(0, font);
  item->setFirstColumnSpanned(true);
  return item;
}

std::size_t ProblemsView::showResult(const RunResult& result) {
  clear();
  std::size_t count = 0;
  if (result.openFailure) {
    QTreeWidgetItem* open = addGroup(tr("Could not open"));
    new QTreeWidgetItem(open, {fromStd(result.projectFile), fromStd(result.openFailure->message)});
    ++count;
  }
  if (result.gather) {
    QTreeWidgetItem* missing = nullptr;
    QTreeWidgetItem* failed = nullptr;
    for (const copier::EntryResult& entry : result.gather->results) {
      const bool isMissing = entry.outcome == copier::Outcome::Missing;
      if (!isMissing && entry.outcome != copier::Outcome::Failed) continue;
      QTreeWidgetItem*& under = isMissing ? missing : failed;
      if (!under) under = addGroup(isMissing ? tr("Missing") : tr("Failed"));
      std::string shown = entry.failedPath;
      if (shown.empty() && entry.entry < result.listing.entries.size())
        shown = result.listing.entries[entry.entry].source;
      if (shown.empty()) shown = entry.destination;
      new QTreeWidgetItem(under, {fromStd(copier::escapedForLog(shown)), fromStd(entry.reason)});
      ++count;
    }
    if (!result.gather->leftBehind.empty()) {
      QTreeWidgetItem* left = addGroup(tr("Left behind (in the project folder, not gathered)"));
      for (const copier::LeftBehind& entry : result.gather->leftBehind) {
        new QTreeWidgetItem(left, {fromStd(copier::escapedForLog(entry.path)),
                                   entry.folder ? tr("folder") : displaytext::bytes(entry.bytes)});
        ++count;
      }
    }
  }
  expandAll();
  resizeColumnToContents(0);
  return count;
}
