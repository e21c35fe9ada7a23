// The list of what the last run could not open, found missing, failed to copy or left behind
// in the project folder, grouped under one heading each, with the reason beside each path.
#pragma once

#include <QTreeWidget>

#include <cstddef>

struct RunResult;

class ProblemsView final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ProblemsView(QWidget* parent = nullptr);

  // Lists the run's problems in place of the last run's; returns how many entries it lists.
  std::size_t showResult(const RunResult& result);

 private:
  QTreeWidgetItem* addGroup(const QString& title);
};
