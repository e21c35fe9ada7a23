// The main window: the project browser and the selected row's details beside the output log.
// Every open-file event (arguments, the desktop's file-open event, File > Open…, a drop) is
// queued and run in turn on a worker thread, so the window answers throughout a run.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/DetailsView.h"
#include "gui/FindBar.h"
#include "gui/GatherMarks.h"
#include "gui/LogView.h"
#include "gui/MessageBar.h"
#include "gui/NotesView.h"
#include "gui/ProblemsView.h"
#include "gui/ProjectIndex.h"
#include "gui/ProjectTreeModel.h"
#include "gui/RunController.h"
#include "gui/RunStatus.h"

class QAction;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTreeView;

class BindleWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit BindleWindow(QWidget* parent = nullptr);
  ~BindleWindow() override;

  // Queues one run for the path (made absolute against the working folder, lexically), with
  // the window's gather options.
  void openPath(const std::string& path);
  void openPath(const QString& path);
  // Queues a run of the last opened project into an archive.
  void gatherIntoArchive(const QString& archivePath);
  // Queues a gather of the last opened project that makes its gathered folder inside
  // `folder` (an existing folder) instead of the project folder; the project folder itself is
  // a plain gather.
  void gatherInto(const QString& folder);
  // Update Gathered Copy: previews the update of the gathered folder where the project's last
  // gather went, then, once the preview has ended, updates it (asking first when something
  // would be removed), or offers Gather when there is nothing to update yet.
  void updateGatheredCopy();
  // The folder the update goes into: where the open project's last gather from the Project
  // menu made its gathered folder (the gather as a project opens does not count); empty for the
  // project folder.
  QString updateFolder() const;
  bool isBusy() const { return runs_->isBusy(); }
  // Stops the running gather after the file being copied; the queued runs are dropped.
  void cancelRuns();

  const ZQBindleAppDelegate& delegate() const { return runs_->delegate(); }
  ProjectTreeModel& model() { return *model_; }
  QTreeView& treeView() { return *tree_; }
  LogView& logView() { return *log_; }
  DetailsView& detailsView() { return *details_; }
  MessageBar& messageBar() { return *messageBar_; }
  QLineEdit& treeFindField() { return treeFind_->field(); }
  QLineEdit& logFindField() { return logFind_->field(); }
  ProblemsView& problemsView() { return *problems_; }
  NotesView& notesView() { return *notes_; }
  QTabWidget& tabs() { return *tabs_; }
  FindBar& treeFindBar() { return *treeFind_; }
  FindBar& logFindBar() { return *logFind_; }
  RunStatus& runStatus() { return *runStatus_; }
  // What the last run made of the entries, for the tree's marks; nullptr before a listing.
  const GatherMarks* marks() const { return marks_.get(); }
  // The status line: the last run's summary.
  QString summaryText() const;
  // What the last run produced; nullptr before the first.
  const std::shared_ptr<const RunResult>& lastResult() const { return lastResult_; }
  // The gathered folder of the last run, when it exists.
  QString gatheredFolder() const;
  QAction& gatherAction() { return *againAction_; }
  QAction& refreshAction() { return *refreshAction_; }
  QAction& cancelAction() { return *cancelAction_; }
  QAction& showGatheredAction() { return *showGatheredAction_; }
  QAction& backAction() { return *backAction_; }
  QAction& forwardAction() { return *forwardAction_; }
  QAction& previewAction() { return *previewAction_; }
  QAction& gatherOnOpenAction() { return *gatherOnOpenAction_; }
  QAction& gatherIntoAction() { return *gatherIntoAction_; }
  QAction& updateAction() { return *updateAction_; }
  QAction& projectSettingsAction() { return *projectSettingsAction_; }

  // A system-log note, from any thread: it shows in the Notes tab.
  void systemLogNote(std::string_view note) { runs_->systemLogNote(note); }

  // Runs the dry run of the last opened project: what would be copied and what is missing,
  // writing nothing.
  void preview();
  // Back (Forward) to the row selected before (after) the current one.
  void goBack();
  void goForward();
  // Shows the listing entry's row in the tree; false when no row stands for it.
  bool showEntryInTree(std::size_t entry);

  // The rectangle a window of `frame` should take to lie wholly on one of `screens` (the
  // available geometries): the screen it overlaps most, or the first, moved onto it and
  // shrunk to fit.
  static QRect placedOnScreen(const QRect& frame, const QList<QRect>& screens);

  // Selects the next (previous) row whose text or object ID holds the tree search field's
  // text, opening its parents; false when none does.
  bool findInTree(bool backwards = false);

  // Asked when the window is closed during a run; true cancels the run and closes the window
  // once it has stopped. A question box unless replaced (tests).
  std::function<bool()> confirmCancelOnClose;
  // Shows a folder, or a file in its folder, in the desktop's file manager unless replaced
  // (tests).
  std::function<void(const QString&)> showInFileManager;
  // Asks for the folder that Gather Into makes the gathered folder in, starting at `start`;
  // empty when none was chosen. A folder dialog unless replaced (tests).
  std::function<QString(const QString& start)> chooseGatherFolder;
  // Asked when an update would remove `removed` from the gathered folder `folder`; true
  // removes them. A question box, Cancel its default, unless replaced (tests).
  std::function<bool(const QString& folder, const std::vector<copier::RemovedItem>& removed)> confirmRemoval;
  // Asked when Update Gathered Copy finds no gathered folder yet; true gathers the project
  // into that place. A question box unless replaced (tests).
  std::function<bool(const QString& folder)> offerGather;

  void saveSettings() const;
  // Files opened lately, most recent first.
  QStringList recentFiles() const;

 signals:
  // One run has ended and its result is shown.
  void runFinished();
  // The queue has been worked off.
  void runsFinished();

 public slots:
  void showOpenDialog();
  void showFindInLog();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildViews();
  void buildMenus();
  void restoreSettings();
  void clearProjectState(bool otherProject);
  void showTreeMenu(const QPoint& at);
  void updateHistoryActions();
  // Selects the last row of `from`, the current one going onto `to`: Back, or Forward.
  void travel(std::vector<std::vector<int>>& from, std::vector<std::vector<int>>& to);
  void fillRecentMenu();
  // Queues a run, with the patterns of the project it opens; `opening` as RunController's.
  void enqueue(const std::string& path, RunOptions options, bool opening = false);
  void updateActions();

  void runStarted(const QString& path);
  void archiveReady(const std::shared_ptr<BrowserItem>& root);
  void progressChanged(const copier::GatherProgress& progress);
  void showResult(const QString& path, const std::shared_ptr<const RunResult>& result);
  void showDetails(const QModelIndex& index);
  void currentRowChanged(const QModelIndex& current, const QModelIndex& previous);
  void followObjectLink(const QString& id);
  void selectRows(const std::vector<int>& rows);
  void findInLog(bool backwards);
  void copySelection();
  void saveLogAs();
  void chooseArchive();
  void chooseGatherInto();
  void showProjectSettings();
  // After the preview of Update Gathered Copy: the update, a question first, or Gather.
  void continueUpdate(const QString& path, const RunResult& preview, const RunOptions& options);
  // The gather options of a run of the open project into the place of its last gather.
  RunOptions updateOptions(bool preview) const;
  void showGatheredFolder();
  void showAbout();
  void setBusyCursor(bool on);

  // Declared first, so it goes last: the views ask the model, which asks the delegate.
  RunController* runs_ = nullptr;
  ProjectTreeModel* model_ = nullptr;
  std::unique_ptr<ProjectIndex> index_;
  std::unique_ptr<GatherMarks> marks_;
  // The rows selected before (after) the current one, for Back (Forward); the last is next.
  std::vector<std::vector<int>> back_;
  std::vector<std::vector<int>> forward_;
  bool travelling_ = false;
  // The last run's result, until the next run starts (the marks and the problems made of it
  // go then too, and a large project's result is tens of megabytes), and where it gathered,
  // which Show Gathered Folder opens meanwhile: its gathered folder and its destination.
  std::shared_ptr<const RunResult> lastResult_;
  QString lastGathered_;
  QString lastDestination_;
  QString lastPath_;
  QString runningPath_;
  QElapsedTimer runClock_;
  bool busyCursor_ = false;
  bool closePending_ = false;

  QStackedWidget* treeStack_ = nullptr;
  QTreeView* tree_ = nullptr;
  FindBar* treeFind_ = nullptr;
  QString treeQuery_;
  std::vector<std::vector<int>> treeMatches_;
  int treeMatch_ = -1;
  DetailsView* details_ = nullptr;
  MessageBar* messageBar_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  LogView* log_ = nullptr;
  FindBar* logFind_ = nullptr;
  ProblemsView* problems_ = nullptr;
  NotesView* notes_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QSplitter* sideSplitter_ = nullptr;

  RunStatus* runStatus_ = nullptr;

  QMenu* recentMenu_ = nullptr;
  QAction* refreshAction_ = nullptr;
  QAction* cancelAction_ = nullptr;
  QAction* againAction_ = nullptr;
  QAction* archiveAction_ = nullptr;
  QAction* showGatheredAction_ = nullptr;
  QAction* failuresOnlyAction_ = nullptr;
  QAction* backAction_ = nullptr;
  QAction* forwardAction_ = nullptr;
  QAction* previewAction_ = nullptr;
  QAction* gatherOnOpenAction_ = nullptr;
  QAction* gatherIntoAction_ = nullptr;
  QAction* updateAction_ = nullptr;
  QAction* projectSettingsAction_ = nullptr;
};

// Catches the desktop's file-open events (QFileOpenEvent, as macOS sends them) on the
// application and hands each path to the window.
class FileOpenEventFilter final : public QObject {
  Q_OBJECT

 public:
  explicit FileOpenEventFilter(BindleWindow& window, QObject* parent = nullptr) : QObject(parent), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BindleWindow& window_;
};
