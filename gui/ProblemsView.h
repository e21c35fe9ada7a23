// The list of what the last run could not open, found missing, failed to copy or left behind
// in the project folder, grouped under one heading each, with the reason beside each path.
// The reason stays in view and a long path is elided in its middle; a double-click (or
// Return) on an entry asks for it in the tree; the context menu and the keyboard copy the
// selected rows' paths and reasons.
#pragma once

#include <QTreeWidget>

#include <cstddef>
#include <optional>
#include <string>

struct RunResult;

class ProblemsView final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ProblemsView(QWidget* parent = nullptr);

  // Lists the run's problems in place of the last run's; returns how many entries it lists.
  // What an update removed (or, in a preview, would remove) is listed too, under a heading
  // of its own, and not counted.
  std::size_t showResult(const RunResult& result, bool preview = false);
  void clearProblems();

  // The full path and the reason of a row (not elided or escaped); empty for a heading.
  static QString pathOf(const QTreeWidgetItem* item);
  static QString reasonOf(const QTreeWidgetItem* item);
  // The listing entry a row stands for, when it stands for one.
  static std::optional<std::size_t> entryOf(const QTreeWidgetItem* item);

  // The selected rows as "path<TAB>reason" lines (a heading stands for all its rows).
  QString selectedText() const;
  void copySelection() const;

 signals:
  // An entry was double-clicked or activated: show it in the tree.
  void entryActivated(std::size_t entry);
  // Show in File Manager was chosen for a path.
  void showInFileManagerRequested(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidgetItem* addGroup(const QString& title);
  QTreeWidgetItem* addRow(QTreeWidgetItem* group, const std::string& path, const QString& reason,
                          std::optional<std::size_t> entry);
  void showMenu(const QPoint& at);
  // The reason column as wide as its text, at most half the view; the path takes the rest.
  void fitColumns();
};
