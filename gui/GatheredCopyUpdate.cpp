/*
 * Picks the step that follows an update's dry run and words the question asked before anything is
 * removed. afterPreview reads the preview and looks at the disk; when it answers Ask, the
 * preview's removed items are what removalQuestion and removalList put into words. Nothing is kept
 * between calls.
 */
#include "gui/GatheredCopyUpdate.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/ZQBindleAppDelegate.h"
#include "gui/DisplayText.h"

namespace gatheredcopy {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("gatheredcopy", text); }

}  // namespace

QString kindName(copier::EntryKind kind) {
  switch (kind) {
    case copier::EntryKind::File:
      return tr("file");
    case copier::EntryKind::Folder:
      return tr("folder");
    case copier::EntryKind::Link:
      return tr("link");
    case copier::EntryKind::Package:
      return tr("package");
  }
  return tr("file");
}

Next afterPreview(const RunResult& preview) {
  // The null test of gather has to come first, as everything after it reads through that pointer.
  if (preview.openFailure || !preview.gather || preview.gather->summary.cancelled) return Next::Stop;
  // The gather refuses the place (not a gathered folder, one that holds the project's files):
  // the update would refuse it too.
  if (!preview.gather->notWritten.empty()) return Next::Stop;
  const QString folder = displaytext::fromStd(preview.gather->gatheredFolder);
  // isDir is false both for a path that does not exist and for a plain file, so either leads to
  // the offer.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return Next::OfferGather;
  return preview.gather->removed.empty() ? Next::Update : Next::Ask;
}

QString removalQuestion(const std::vector<copier::RemovedItem>& removed) {
  // The plural below is also what an empty list would get, but afterPreview answers Ask only when
  // something would be removed.
  if (removed.size() == 1) {
    return tr("Remove 1 %1 from the gathered copy that the project no longer names?")
        .arg(kindName(removed.front().kind));
  }
  return tr("Remove %1 files and folders from the gathered copy that the project no longer names?")
      .arg(displaytext::count(removed.size()));
}

QString removalList(const std::vector<copier::RemovedItem>& removed) {
  QStringList lines;
  for (const copier::RemovedItem& item : removed) {
    QString line = displaytext::fromStd(copier::escapedForLog(item.path));
    if (item.kind != copier::EntryKind::File) line += tr("  (%1)").arg(kindName(item.kind));
    lines.append(line);
  }
  return lines.join('\n');
}

}  // namespace gatheredcopy
