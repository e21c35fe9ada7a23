// The status bar's part of a run: while one goes, a progress bar, what it is doing and
// Cancel; once it has ended, a line that sums it up.
#pragma once

#include <QWidget>

#include "copier/Gather.h"

class QLabel;
class QProgressBar;
class QPushButton;
struct RunResult;

class RunStatus final : public QWidget {
  Q_OBJECT

 public:
  explicit RunStatus(QWidget* parent = nullptr);

  // A run of the project named `name` has started: it is being read.
  void showStarted(const QString& name);
  void showProgress(const copier::GatherProgress& progress);
  void showCancelling();
  void setCancelEnabled(bool enabled);
  // The run has ended after `seconds`: its summary in place of the progress.
  void showSummary(const QString& name, const RunResult& result, double seconds);
  QString summaryText() const;

 signals:
  void cancelRequested();

 private:
  QLabel* summary_ = nullptr;
  QWidget* progressBox_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};
