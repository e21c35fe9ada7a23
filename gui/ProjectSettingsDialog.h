// The settings of the open project: the patterns left out of its every gather, one a row,
// added, edited in place and removed.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class ProjectSettingsDialog final : public QDialog {
  Q_OBJECT

 public:
  ProjectSettingsDialog(const QString& projectName, const QStringList& patterns, QWidget* parent = nullptr);

  // The patterns as the rows hold them now, empty rows left out.
  QStringList patterns() const;

  // A new row, its editor open.
  void addPattern();
  // Drops the selected rows.
  void removeSelected();

  QListWidget& list() { return *list_; }

 private:
  void updateButtons();

  QListWidget* list_ = nullptr;
  QPushButton* remove_ = nullptr;
};
