/*
 * Shares one row between a summary label and a progress box, of which one shows at a time.
 * showStarted swaps the progress box in, showProgress refreshes it from each report, and
 * showSummary swaps the summary back. The first report of the copy itself starts a clock and notes
 * the bytes already done, from which rateAndTimeLeft reckons. showStarted has to come first in
 * each run, since it makes the next copy take a new baseline.
 */
#include "gui/RunStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <optional>

#include "app/ZQBindleAppDelegate.h"
#include "gui/DisplayText.h"

using displaytext::bytes;
using displaytext::count;
using displaytext::fromStd;

RunStatus::RunStatus(QWidget* parent) : QWidget(parent) {
  summary_ = new QLabel;
  summary_->setAccessibleName(tr("Summary of the last run"));
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_ = new QProgressBar;
  progress_->setAccessibleName(tr("Gather progress"));
  progress_->setMaximumWidth(220);
  progress_->setTextVisible(true);
  progressLabel_ = new QLabel;
  progressLabel_->setAccessibleName(tr("Gather progress details"));
  progressLabel_->setMinimumWidth(100);
  // Ignoring the text's own width keeps a long path from stretching the row; the label lives on
  // the space left over, down to the minimum set above.
  progressLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cancelButton_ = new QPushButton(tr("Cancel"));
  cancelButton_->setAccessibleName(tr("Cancel the gather"));
  cancelButton_->setToolTip(tr("Stop after the file being copied (Esc)"));
  connect(cancelButton_, &QPushButton::clicked, this, &RunStatus::cancelRequested);
  auto* progressRow = new QHBoxLayout;
  progressRow->setContentsMargins(0, 0, 0, 0);
  progressRow->addWidget(progress_);
  progressRow->addWidget(progressLabel_, 1);
  progressRow->addWidget(cancelButton_);
  progressBox_ = new QWidget;
  progressBox_->setLayout(progressRow);
  // Hidden explicitly, the box stays hidden when its parent is shown and takes no space, so the
  // summary has the row to itself until a run starts.
  progressBox_->hide();
  summary_->setText(tr("Open a project to gather it into one folder."));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(summary_, 1);
  row->addWidget(progressBox_, 1);
}

void RunStatus::showStarted(const QString& name) {
  copying_ = false;
  summary_->hide();
  // A range of 0 to 0 turns the bar into a busy indicator, as there is no total to measure against
  // yet.
  progress_->setRange(0, 0);
  progressLabel_->setText(tr("Reading %1…").arg(name));
  progressBox_->show();
}

void RunStatus::showProgress(const copier::GatherProgress& progress) {
  using Phase = copier::GatherProgress::Phase;
  // Returning on a zero entry total also keeps the division by entriesTotal below from dividing by
  // zero.
  if (progress.entriesTotal == 0 || progress.phase == Phase::Reading || progress.phase == Phase::Listing) {
    progress_->setRange(0, 0);
    progressLabel_->setText(progress.phase == Phase::Reading   ? tr("Reading the project…")
                            : progress.phase == Phase::Listing ? tr("Listing…")
                                                               : tr("Planning…"));
    return;
  }
  // Entered once per run. Later reports keep the clock and the baseline, so the rate is an average
  // over the whole copy, not over the last step.
  if (!copying_) {
    copying_ = true;
    copyClock_.start();
    copyStartBytes_ = progress.bytesDone;
  }
  // Bytes drive the bar when their total is known, so a big file moves it as much as it
  // takes; entries otherwise.
  progress_->setRange(0, 1000);
  // For example, 300 of 1200 bytes give 0.25: the bar stands at 250 of 1000 and reads "25 %".
  const double done = progress.bytesTotal > 0 ? double(progress.bytesDone) / double(progress.bytesTotal)
                                              : double(progress.entriesDone) / double(progress.entriesTotal);
  progress_->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 1000));
  progress_->setFormat(QStringLiteral("%1 %").arg(static_cast<int>(done * 100)));
  const QString size = progress.bytesTotal > 0
                           ? tr("%1 of %2").arg(bytes(progress.bytesDone), bytes(progress.bytesTotal))
                           : bytes(progress.bytesDone);
  QString rate = rateAndTimeLeft(progress, double(copyClock_.elapsed()) / 1000.0, copyStartBytes_);
  if (!rate.isEmpty()) rate += tr(" · ");
  // One arg call with all the values fills the places in a single pass, so a "%1" within a file's
  // path is not mistaken for a place.
  progressLabel_->setText(tr("%1 of %2 entries · %3 · %4%5")
                              .arg(count(progress.entriesDone), count(progress.entriesTotal), size, rate,
                                   fromStd(copier::escapedForLog(progress.currentPath))));
  progressLabel_->setToolTip(fromStd(progress.currentPath));
}

void RunStatus::showCancelling() { progressLabel_->setText(tr("Cancelling after the file being copied…")); }

void RunStatus::setCancelEnabled(bool enabled) { cancelButton_->setEnabled(enabled); }

void RunStatus::showSummary(const QString& name, const RunResult& result, double seconds, bool preview) {
  progressBox_->hide();
  QString summary;
  // An open failure outranks anything else in the result. The preview flag counts only when there
  // is a gather; without one, the timed line at the end is used.
  if (result.openFailure) {
    summary = tr("%1 could not be opened.").arg(name);
  } else if (result.gather && preview) {
    const copier::GatherSummary& s = result.gather->summary;
    summary =
        tr("%1, preview: %2 would be copied (%3), %4 unchanged, %5 missing, %6 failed")
            .arg(name, count(s.wouldCopy), bytes(s.bytesCopied), count(s.unchanged), count(s.missing), count(s.failed));
    // What an update would remove goes with the counts of what it would do.
    if (s.removed > 0) summary += tr(", %1 would be removed").arg(count(s.removed));
    summary += tr(" · nothing written");
    if (s.excludedByPattern > 0) summary += tr(" · %1 excluded by pattern").arg(count(s.excludedByPattern));
    if (s.leftBehind > 0) summary += tr(" · %1 left behind").arg(count(s.leftBehind));
    if (s.notListed > 0) summary += tr(" · %1 not listed").arg(count(s.notListed));
  } else if (result.gather) {
    const copier::GatherSummary& s = result.gather->summary;
    summary = tr("%1: %2 copied, %3 unchanged, %4 missing, %5 failed")
                  .arg(name, count(s.copied), count(s.unchanged), count(s.missing), count(s.failed));
    if (s.removed > 0) summary += tr(", %1 removed").arg(count(s.removed));
    summary += tr(" · %1 in %2 s").arg(bytes(s.bytesCopied), displaytext::seconds(s.seconds));
    if (s.wouldCopy > 0) summary += tr(" · %1 would be copied").arg(count(s.wouldCopy));
    if (s.excludedByPattern > 0) summary += tr(" · %1 excluded by pattern").arg(count(s.excludedByPattern));
    if (s.leftBehind > 0) summary += tr(" · %1 left behind").arg(count(s.leftBehind));
    if (s.notListed > 0) summary += tr(" · %1 not listed").arg(count(s.notListed));
    // An archive given up says so, in place of a path to an archive that was never written.
    if (!result.gather->notWritten.empty()) {
      summary += tr(" · %1").arg(fromStd(result.gather->notWritten));
    } else if (s.cancelled) {
      summary += tr(" · cancelled");
    }
  } else {
    summary = tr("%1: done in %2 s").arg(name, displaytext::seconds(seconds));
    if (result.couldntLines == 1) {
      summary += tr(" · 1 \"Couldn't\" line");
    } else if (result.couldntLines > 1) {
      summary += tr(" · %1 \"Couldn't\" lines").arg(count(result.couldntLines));
    }
  }
  summary_->setText(summary);
  // Stays empty for a run without a gather, which clears the tooltip an earlier run left.
  QString where;
  if (result.gather) {
    where =
        result.gather->notWritten.empty() ? fromStd(result.gather->gatheredFolder) : fromStd(result.gather->notWritten);
  }
  summary_->setToolTip(where);
  summary_->show();
}

QString RunStatus::summaryText() const { return summary_->text(); }

QString RunStatus::progressText() const { return progressLabel_->text(); }

QString RunStatus::rateAndTimeLeft(const copier::GatherProgress& progress, double elapsed, std::uint64_t startBytes) {
  // Leaving early also keeps the division by elapsed below away from zero.
  if (elapsed < 0.5) return {};
  QStringList parts;
  std::optional<double> left;
  // The comparison keeps the unsigned subtraction from wrapping. From 10 MB at the start to 60 MB
  // after 5 s is 10 MB/s; with a total of 160 MB, the 100 MB left take 10 s, shown as "0:10 left".
  if (progress.bytesDone > startBytes) {
    const double rate = double(progress.bytesDone - startBytes) / elapsed;
    parts << tr("%1/s").arg(bytes(static_cast<std::uint64_t>(rate)));
    if (progress.bytesTotal > progress.bytesDone) left = double(progress.bytesTotal - progress.bytesDone) / rate;
  }
  // Falls back on the average time per entry: 30 of 90 entries in 12 s make 0.4 s each, so the
  // other 60 need 24 s.
  if (!left && progress.entriesDone > 0 && progress.entriesTotal > progress.entriesDone) {
    left = elapsed / double(progress.entriesDone) * double(progress.entriesTotal - progress.entriesDone);
  }
  if (left) {
    // Rounds to the nearest second. Minutes are not split into hours, so 3700 s reads "61:40".
    const auto s = static_cast<long long>(*left + 0.5);
    parts << tr("%1:%2 left").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  }
  return parts.join(tr(" · "));
}
