#include "gui/ProjectFileDialog.h"

#include <QFileInfo>

#include "gui/ProjectPackage.h"
#include "gui/Settings.h"

ProjectFileDialog::ProjectFileDialog(QWidget* parent) : QFileDialog(parent, tr("Open Project")) {
  // The platform's own dialogs pick files or folders, never either.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setNameFilters({tr("Xcode projects and workspaces (*.xcodeproj *.xcworkspace *.xcode *.pbproj *.pbxproj "
                     "contents.xcworkspacedata)"),
                  tr("All files (*)")});
  // The folders visited before, from the application's settings.
  const std::unique_ptr<QSettings> stored = settings::open();
  setHistory(stored->value("openDialog/history").toStringList());
  const QString folder = stored->value("openDialog/folder").toString();
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) setDirectory(folder);
}

void ProjectFileDialog::remember() const {
  const std::unique_ptr<QSettings> stored = settings::open();
  QStringList folders = history();
  while (folders.size() > 20) folders.removeFirst();
  stored->setValue("openDialog/history", folders);
  stored->setValue("openDialog/folder", directory().absolutePath());
}

void ProjectFileDialog::accept() {
  const QStringList files = selectedFiles();
  // A package, or a folder that holds exactly one, is picked (the run opens the package in the
  // folder); any other folder is entered.
  if (files.size() == 1 && QFileInfo(files.front()).isDir() && projectpackage::isOpenable(files.front())) {
    chosen_ = files.front();
    remember();
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
  if (result() == QDialog::Accepted && !selectedFiles().isEmpty()) {
    chosen_ = selectedFiles().front();
    remember();
  }
}
