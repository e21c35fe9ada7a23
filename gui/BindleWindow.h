// The main window: the project browser beside the output log, with the delegate behind them.
// Every open-file event (arguments, the desktop's file-open event, File > Open…, a drop)
// is queued and run in turn on the main thread.
#pragma once

#include <QMainWindow>

#include <deque>
#include <memory>
#include <string>

#include "app/ZQBindleAppDelegate.h"
#include "gui/LogView.h"
#include "gui/ProjectTreeModel.h"

class QSplitter;
class QTreeView;

class BindleWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit BindleWindow(QWidget* parent = nullptr);
  ~BindleWindow() override;

  // Queues one run for the path (made absolute against the working folder, lexically); the
  // queue is worked off from the event loop.
  void openPath(const std::string& path);
  void openPath(const QString& path);
  // Works off the queue now, also the runs queued while it works.
  void runQueued();
  bool hasQueuedRuns() const { return !queue_.empty(); }

  const ZQBindleAppDelegate& delegate() const { return *delegate_; }
  ProjectTreeModel& model() { return *model_; }
  QTreeView& treeView() { return *tree_; }
  LogView& logView() { return *log_; }

  // A folder that can be opened as a project package, by its extension.
  static bool isProjectPackageName(const QString& path);

 signals:
  // The queue has been worked off.
  void runsFinished();

 public slots:
  void showOpenDialog();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void scheduleRuns();

  // The delegate goes after the views it refers to are no longer asked for anything.
  std::unique_ptr<ZQBindleAppDelegate> delegate_;
  ProjectTreeModel* model_ = nullptr;
  QTreeView* tree_ = nullptr;
  LogView* log_ = nullptr;
  QSplitter* splitter_ = nullptr;
  std::unique_ptr<BufferedLog> buffer_;
  std::deque<std::string> queue_;
  bool running_ = false;
  bool scheduled_ = false;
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

// The path as the desktop shell hands it: absolute, joined lexically to the working folder.
std::string absolutePath(const std::string& path);
