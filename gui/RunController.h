// Runs the open-file runs one after another on a worker thread, so the window's event loop
// stays free, and brings what they produce to the GUI thread.
//
// The worker calls ZQBindleAppDelegate::openFileRun. What it hands the GUI thread:
// - the output log, collected by a buffer that the GUI thread drains on a timer tick (one
//   batch per tick, whole lines only), never a signal per append;
// - the root to show, taken on the worker when the delegate calls reloadData (the delegate
//   has set pbxArchive, or workspace, just before) and posted once; the GUI thread never reads the
//   delegate's fields while a run may be writing them;
// - the latest progress, read on the tick;
// - the run's result, once the worker has ended.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ZQBindleAppDelegate.h"
#include "copier/Gather.h"

class QThread;

class RunController final : public QObject {
  Q_OBJECT

 public:
  explicit RunController(QObject* parent = nullptr);
  // Cancels the running run and waits for its worker.
  ~RunController() override;

  // Queues a run; it starts from the event loop once the runs before it have ended.
  // `opening`: the run opens a project asked for by its path (File > Open, a drop, the command
  // line), rather than running the open project again from the Project menu.
  void enqueue(const std::string& path, const RunOptions& options, bool opening = false);
  bool isRunning() const { return worker_ != nullptr || finishing_; }
  bool hasQueuedRuns() const { return !queue_.empty(); }
  // Whether anything is running or waiting.
  bool isBusy() const { return isRunning() || !queue_.empty() || startScheduled_; }
  // Stops the running run after the file being copied, and drops the runs still waiting.
  void cancel();
  bool cancelRequested() const { return cancel_.load(); }
  // Whether the run under way (or the last one) is a dry run.
  bool isDryRun() const { return current_.gather.dryRun; }
  // The options of the run under way (or of the last one), as they were queued.
  const RunOptions& currentOptions() const { return current_; }
  bool currentRunOpens() const { return currentOpens_; }

  // A system-log note, from any thread; it reaches notesArrived on the next tick.
  void systemLogNote(std::string_view note);

  // The delegate, for its data-source operations on items (which read no delegate state).
  const ZQBindleAppDelegate& delegate() const { return *delegate_; }

  // How often the GUI thread takes the log and the progress while a run goes.
  static constexpr int kTickMilliseconds = 50;
  // How long one tick may spend putting log text into the view, and in pieces of what size:
  // a listing can append megabytes at once, and the window must keep answering meanwhile.
  static constexpr int kSliceMilliseconds = 8;
  static constexpr std::size_t kPieceBytes = 128 * 1024;

 signals:
  void runStarted(const QString& path);
  // A batch of the output log, whole lines; the last batch of a run may end mid-line.
  void logText(const QString& text);
  // The root that the browser shows from now on: a project's archive, or a workspace with its
  // projects' archives below it; nullptr for a project that could not be read, whose tree
  // stays empty.
  void archiveReady(const std::shared_ptr<BrowserItem>& root);
  void progressChanged(const copier::GatherProgress& progress);
  // The system-log notes written since the last batch, in order.
  void notesArrived(const std::vector<std::string>& notes);
  void runFinished(const QString& path, const std::shared_ptr<const RunResult>& result);
  // The queue has been worked off.
  void allFinished();

 private:
  struct Pending {
    std::string path;
    RunOptions options;
    bool opening = false;
  };

  // The output log on the worker: appends collect under a lock.
  class LogBuffer final : public TextStorage {
   public:
    void appendString(std::string_view text) override;
    // Whole lines from the front, about `limit` bytes of them (at least one line), taken
    // out; with `all`, also the last line when it has no line feed after it yet.
    std::string take(std::size_t limit, bool all);
    bool empty();

   private:
    std::mutex mutex_;
    std::string pending_;
  };

  // The browser on the worker: posts the root the delegate has just set.
  class BrowserBridge final : public OutlineView {
   public:
    explicit BrowserBridge(RunController& owner) : owner_(owner) {}
    void reloadData() override;

   private:
    RunController& owner_;
  };

  // Progress on the worker: keeps the latest report.
  class ProgressBox final : public copier::ProgressObserver {
   public:
    void gatherProgress(const copier::GatherProgress& progress) override;
    std::optional<copier::GatherProgress> take();

   private:
    std::mutex mutex_;
    std::optional<copier::GatherProgress> latest_;
  };

  // The system-log notes, written on any thread, taken on the tick.
  class NoteBox {
   public:
    // True when the box was empty: the GUI thread is to be told.
    bool add(std::string_view note);
    std::vector<std::string> take();

   private:
    std::mutex mutex_;
    std::vector<std::string> notes_;
  };

  void scheduleStart();
  void startNext();
  // Hands the GUI thread the latest progress and as much of the log as fits in a time slice;
  // true when the log has more waiting.
  bool tick(bool final);
  void keepUp();
  void takeNotes();
  void workerEnded();
  // After the worker: the rest of the log, slice by slice, then the result.
  void finishRun();

  std::unique_ptr<ZQBindleAppDelegate> delegate_;
  LogBuffer log_;
  BrowserBridge bridge_{*this};
  ProgressBox progress_;
  NoteBox notes_;
  std::atomic<bool> cancel_{false};
  std::deque<Pending> queue_;
  bool startScheduled_ = false;
  QThread* worker_ = nullptr;
  // The worker has ended and the rest of its log is going into the view.
  bool finishing_ = false;
  bool keepingUp_ = false;
  QString currentPath_;
  RunOptions current_;
  bool currentOpens_ = false;
  std::shared_ptr<RunResult> result_;
  QTimer ticker_;
};
