#include "gui/BindleWindow.h"

#include "gui/ProjectFileDialog.h"
#include "platform/FileManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

bool BindleWindow::isProjectPackageName(const QString& path) {
  QString name = path;
  while (name.endsWith('/') && name.size() > 1) name.chop(1);
  return name.endsWith(".xcodeproj") || name.endsWith(".xcode") || name.endsWith(".pbproj");
}

BindleWindow::BindleWindow(QWidget* parent) : QMainWindow(parent), delegate_(std::make_unique<ZQBindleAppDelegate>()) {
  setWindowTitle(tr("Bindle"));
  setAcceptDrops(true);

  model_ = new ProjectTreeModel(*delegate_, this);
  tree_ = new QTreeView;
  tree_->setModel(model_);
  tree_->setUniformRowHeights(true);
  tree_->setHeaderHidden(false);
  tree_->header()->setStretchLastSection(true);
  tree_->setTextElideMode(Qt::ElideRight);
  tree_->setAcceptDrops(false);
  tree_->viewport()->setAcceptDrops(false);

  log_ = new LogView;
  buffer_ = std::make_unique<BufferedLog>(*log_);

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->addWidget(tree_);
  splitter_->addWidget(log_);
  splitter_->setStretchFactor(0, 2);
  splitter_->setStretchFactor(1, 3);
  splitter_->setChildrenCollapsible(false);
  setCentralWidget(splitter_);
  resize(1100, 700);
  splitter_->setSizes({440, 660});

  delegate_->listView = model_;
  delegate_->textView = buffer_.get();

  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* open = file->addAction(tr("&Open…"), this, &BindleWindow::showOpenDialog);
  open->setShortcut(QKeySequence::Open);
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  quit->setShortcut(QKeySequence::Quit);
  quit->setMenuRole(QAction::QuitRole);
}

BindleWindow::~BindleWindow() {
  // The views go first, so nothing asks the model or the delegate while they are given up.
  tree_->setModel(nullptr);
  delegate_->listView = nullptr;
  delegate_->textView = nullptr;
}

void BindleWindow::openPath(const std::string& path) {
  queue_.push_back(platform::absolutePathFromWorkingDirectory(path));
  scheduleRuns();
}

void BindleWindow::openPath(const QString& path) { openPath(QFile::encodeName(path).toStdString()); }

void BindleWindow::scheduleRuns() {
  if (running_ || scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    runQueued();
  });
}

void BindleWindow::runQueued() {
  // A run that somehow lets events through must not start another inside it.
  if (running_) return;
  running_ = true;
  while (!queue_.empty()) {
    const std::string path = std::move(queue_.front());
    queue_.pop_front();
    delegate_->applicationOpenFile(path);
    buffer_->flush();
    // Open the archive and its root object, so the project's top level shows at once.
    const QModelIndex archive = model_->index(0, 0);
    tree_->expand(archive);
    tree_->expand(model_->index(0, 0, archive));
  }
  running_ = false;
  emit runsFinished();
}

void BindleWindow::showOpenDialog() {
  ProjectFileDialog dialog(this);
  if (dialog.exec() == QDialog::Accepted && !dialog.chosenPath().isEmpty()) openPath(dialog.chosenPath());
}

void BindleWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
  event->ignore();
}

void BindleWindow::dropEvent(QDropEvent* event) {
  bool any = false;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile()) continue;
    QString path = url.toLocalFile();
    // A dropped folder's URL may end in "/"; the run takes the package's own path.
    while (path.endsWith('/') && path.size() > 1) path.chop(1);
    openPath(path);
    any = true;
  }
  if (any) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

bool FileOpenEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FileOpen) {
    const auto* open = static_cast<QFileOpenEvent*>(event);
    const QString path = open->file().isEmpty() ? open->url().toLocalFile() : open->file();
    if (!path.isEmpty()) window_.openPath(path);
    return true;
  }
  return QObject::eventFilter(watched, event);
}
