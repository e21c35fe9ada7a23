#include "gui/ProjectFileDialog.h"

#include <QFileInfo>

#include "gui/BindleWindow.h"

ProjectFileDialog::ProjectFileDialog(QWidget* parent) : QFileDialog(parent, tr("Open Project")) {
  // The platform's own dialogs pick files or folders, never either.
  setOption(QFileDialog::DontUseNativeDialog);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setNameFilters({tr("Xcode projects (*.xcodeproj *.xcode *.pbproj *.pbxproj)"), tr("All files (*)")});
}

void ProjectFileDialog::accept() {
  const QStringList files = selectedFiles();
  if (files.size() == 1 && QFileInfo(files.front()).isDir() && BindleWindow::isProjectPackageName(files.front())) {
    chosen_ = files.front();
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
  if (result() == QDialog::Accepted && !selectedFiles().isEmpty()) chosen_ = selectedFiles().front();
}
