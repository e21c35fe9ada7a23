// File > Open…: picks a project file, a project package folder, or a folder that holds one.
#pragma once

#include <QFileDialog>

// Selecting a package folder (.xcodeproj, .xcode, .pbproj), or a folder that holds exactly one,
// and pressing Open picks it; double-clicking it enters it, where what it holds can be picked
// instead.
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
