// The status bar's part of a run: while one goes, a progress bar, what it is doing and
// Cancel; once it has ended, a line that sums it up.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>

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
  // The run has ended after `seconds`: its summary in place of the progress. A preview (a dry
  // run) says what it would have copied and that it wrote nothing.
  void showSummary(const QString& name, const RunResult& result, double seconds, bool preview = false);
  QString summaryText() const;
  QString progressText() const;

  // "12.4 MB/s · 0:42 left" for a copy `elapsed` seconds in that started at `startBytes`, as
  // bindle-cli's progress line reckons it: the rate of bytes, the time left from the bytes
  // left, or from the entries left where the bytes say nothing; empty in the first half second.
  static QString rateAndTimeLeft(const copier::GatherProgress& progress, double elapsed, std::uint64_t startBytes);

 signals:
  void cancelRequested();

 private:
  QLabel* summary_ = nullptr;
  QWidget* progressBox_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  // When the copy began, and the bytes done then.
  QElapsedTimer copyClock_;
  std::uint64_t copyStartBytes_ = 0;
  bool copying_ = false;
};
