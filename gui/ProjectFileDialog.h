// File > Open…: picks either a project file or a project package folder.
#pragma once

#include <QFileDialog>

// Selecting a package folder (.xcodeproj, .xcode, .pbproj) and pressing Open picks the
// package; double-clicking it enters it, where its project.pbxproj can be picked instead.
class ProjectFileDialog final : public QFileDialog {
  Q_OBJECT

 public:
  explicit ProjectFileDialog(QWidget* parent = nullptr);

  // What was picked; empty until the dialog has been accepted.
  QString chosenPath() const { return chosen_; }

  void accept() override;

 private:
  // Keeps the dialog's folder and history in the application's settings.
  void remember() const;

  QString chosen_;
};
