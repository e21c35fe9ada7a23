/*
 * Builds the main window of a Qt program that gathers an Xcode project and the files it refers to
 * into one folder, and drives its runs. Menu commands, drops and file-open events turn into a path
 * plus RunOptions and meet in enqueue. The run controller answers with signals: runStarted clears
 * the old state, archiveReady shows the tree, progressChanged and showResult follow. lastPath_ is
 * the project later commands act on; index_ and marks_ link tree rows to objects and to the last
 * result. An update takes two runs, a preview and then the real one, joined by continueUpdate.
 */
#include "gui/BindleWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/WorkspaceItem.h"
#include "copier/Destination.h"
#include "copier/LexicalPath.h"
#include "gui/DisplayText.h"
#include "gui/GatheredCopyUpdate.h"
#include "gui/ProjectFileDialog.h"
#include "gui/ProjectPackage.h"
#include "gui/ProjectRowDelegate.h"
#include "gui/ProjectSettings.h"
#include "gui/ProjectSettingsDialog.h"
#include "gui/RecentFiles.h"
#include "gui/Settings.h"
#include "gui/ShowInFileManager.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"

namespace {

using displaytext::fromStd;

// The local paths among the dropped URLs that the window opens.
QStringList openablePaths(const QMimeData* mime) {
  // A null mime or one without URLs gives an empty list, which the drag handlers take as a
  // refusal. The trailing slash is cut before the test because a package is a folder, and a
  // folder's URL may end in a slash.
  QStringList paths;
  if (!mime || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = projectpackage::withoutTrailingSlash(url.toLocalFile());
    if (projectpackage::isOpenable(path)) paths.append(path);
  }
  return paths;
}

// The returned widget has no parent yet: the splitter, tab widget or window it is handed to takes
// it over. It sets the margins to 0, so a caller that wants margins has to set them after the
// call.
QWidget* withLayout(QLayout* layout) {
  auto* widget = new QWidget;
  layout->setContentsMargins(0, 0, 0, 0);
  widget->setLayout(layout);
  return widget;
}

// What the tree's place shows when there is no tree.
QString emptyHint(const QString& title) {
  // The label shows this text as HTML, so a title with < or & in it, such as one made from a file
  // name, has to be escaped.
  return QObject::tr(
             "<p style='font-size:large'>%1</p>"
             "<p>Choose <b>File ▸ Open…</b> or drop an <b>.xcodeproj</b> package here.</p>")
      .arg(title.toHtmlEscaped());
}

}  // namespace

// The order of the body matters: the model needs the delegate of runs_, the views need the model,
// the menus connect to log_, and the settings are put into the finished views and actions.
BindleWindow::BindleWindow(QWidget* parent)
    : QMainWindow(parent), showInFileManager(filemanager::showPath), runs_(new RunController(this)) {
  setWindowTitle(tr("Bindle"));
  setAcceptDrops(true);
  // This and the next three callables hold the questions the window asks. They are members, so
  // they can be replaced without touching the code that asks, and the callers test them for being
  // empty first. No is the default here, so Enter leaves the run going.
  confirmCancelOnClose = [this] {
    return QMessageBox::question(this, tr("Cancel the Gather?"),
                                 tr("A gather is running. Cancel it and close Bindle?\n\n"
                                    "The file being copied is finished first; nothing half-copied stays behind."),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  // A cancelled dialog returns an empty string, which chooseGatherInto takes as no choice.
  chooseGatherFolder = [this](const QString& start) {
    return QFileDialog::getExistingDirectory(this, tr("Gather Into"), start, QFileDialog::ShowDirsOnly);
  };
  confirmRemoval = [this](const QString& folder, const std::vector<copier::RemovedItem>& removed) {
    QMessageBox box(QMessageBox::Question, tr("Update Gathered Copy"), gatheredcopy::removalQuestion(removed),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("The gathered copy: %1\n\nShow Details lists what would be removed; the log and "
                              "the Missing and Left Behind tab show the whole preview.")
                               .arg(folder));
    box.setDetailedText(gatheredcopy::removalList(removed));
    QPushButton* remove = box.addButton(tr("Remove and Update"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Cancel is both the default and the escape button, so neither Enter nor Escape can agree to a
    // removal.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // With custom buttons the return value of exec does not say which one was pressed, so the
    // clicked button is compared instead.
    return box.clickedButton() == remove;
  };
  offerGather = [this](const QString& folder) {
    QMessageBox box(QMessageBox::Question, tr("Update Gathered Copy"),
                    tr("There is no gathered copy to update yet: %1 does not exist.").arg(folder),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("Gather the project there now?"));
    QPushButton* gather = box.addButton(tr("Gather"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter gathers here, unlike in the removal question, where Enter cancels. Escape declines in
    // both.
    box.setDefaultButton(gather);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == gather;
  };

  model_ = new ProjectTreeModel(runs_->delegate(), this);
  buildViews();
  buildMenus();
  restoreSettings();
  log_->setFocus();

  connect(runs_, &RunController::runStarted, this, &BindleWindow::runStarted);
  connect(runs_, &RunController::logText, log_, &LogView::appendText);
  connect(runs_, &RunController::archiveReady, this, &BindleWindow::archiveReady);
  connect(runs_, &RunController::progressChanged, this, &BindleWindow::progressChanged);
  connect(runs_, &RunController::runFinished, this, &BindleWindow::showResult);
  connect(runs_, &RunController::notesArrived, notes_, &NotesView::addNotes);
  // A close that closeEvent put off while it waited for a cancelled run is taken up again here.
  connect(runs_, &RunController::allFinished, this, [this] {
    updateActions();
    emit runsFinished();
    if (closePending_) close();
  });
  // Sets the first state: with lastPath_ still empty, the commands that need a project start
  // disabled.
  updateActions();
}

BindleWindow::~BindleWindow() {
  // The views go first, so nothing asks the model while the run's worker is stopped.
  tree_->setModel(nullptr);
  // As a child of the window, runs_ would otherwise be deleted by the base class, after the
  // members of this class are gone. Deleting it here ends the run while they still exist.
  delete runs_;
  runs_ = nullptr;
  // The override cursor belongs to the application, not to the window, and would stay on after it.
  setBusyCursor(false);
}

// Runs once, after model_ is made. The widgets are created without a parent and get their owner
// when they are added to a layout, a stack, a splitter or the tabs.
void BindleWindow::buildViews() {
  // The message bar, then the tree (or, before any project, a hint) with its search field.
  messageBar_ = new MessageBar;

  tree_ = new QTreeView;
  tree_->setModel(model_);
  // Lets the view measure one row and use that height for the rest, which pays in a large tree. It
  // holds only as long as the delegate gives rows of equal height.
  tree_->setUniformRowHeights(true);
  tree_->header()->setStretchLastSection(true);
  tree_->setTextElideMode(Qt::ElideRight);
  // With drops off in both the tree and its viewport, a drag over them goes up to the window,
  // whose own handlers decide what can be opened.
  tree_->setAcceptDrops(false);
  tree_->viewport()->setAcceptDrops(false);
  tree_->setAccessibleName(tr("Project tree"));
  tree_->setAccessibleDescription(tr("The objects of the open project file"));
  tree_->setIconSize(QSize(16, 16));
  tree_->setItemDelegate(new ProjectRowDelegate(tree_));
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, &BindleWindow::showTreeMenu);
  // setModel creates the selection model, so this connection has to come after it and would have
  // to be made again if the tree were given another model.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &BindleWindow::currentRowChanged);
  // The mouse's Back and Forward buttons, over the tree and the details.
  tree_->viewport()->installEventFilter(this);

  auto* hint =
      new QLabel(tr("<p style='font-size:large'>No project open</p>"
                    "<p>Choose <b>File ▸ Open…</b> or drop an <b>.xcodeproj</b> package here.</p>"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setAccessibleName(tr("No project open"));
  treeStack_ = new QStackedWidget;
  // The hint has to be page 0: archiveReady finds it with widget(0) and casts it to a QLabel. As
  // the first page added it is also the one shown at the start.
  treeStack_->addWidget(hint);
  treeStack_->addWidget(tree_);

  treeFind_ = new FindBar({.label = {},
                           .placeholder = tr("Find in tree: name, path, class or ID"),
                           .accessibleName = tr("Find in tree"),
                           .statusName = tr("Tree search result"),
                           .previousTip = tr("Previous match in the tree"),
                           .nextTip = tr("Next match in the tree"),
                           .closeTip = {}});
  connect(treeFind_, &FindBar::findRequested, this, [this](bool backwards) { findInTree(backwards); });

  auto* treeColumn = new QVBoxLayout;
  treeColumn->setSpacing(4);
  treeColumn->addWidget(treeFind_);
  treeColumn->addWidget(treeStack_, 1);

  details_ = new DetailsView;
  details_->setAccessibleName(tr("Details of the selected object"));
  connect(details_, &DetailsView::objectLinkActivated, this, &BindleWindow::followObjectLink);
  details_->viewport()->installEventFilter(this);

  sideSplitter_ = new QSplitter(Qt::Vertical);
  sideSplitter_->setObjectName("sideSplitter");
  sideSplitter_->addWidget(withLayout(treeColumn));
  sideSplitter_->addWidget(details_);
  sideSplitter_->setStretchFactor(0, 3);
  sideSplitter_->setStretchFactor(1, 2);
  // Neither pane can be dragged down to nothing, so the details cannot vanish by accident.
  sideSplitter_->setChildrenCollapsible(false);

  // The log with its find bar, and the list of what is missing, failed or left behind.
  log_ = new LogView;
  log_->setAccessibleName(tr("Output log"));
  logFind_ = new FindBar({.label = tr("Find:"),
                          .placeholder = tr("Find in log"),
                          .accessibleName = tr("Find in log"),
                          .statusName = tr("Log search result"),
                          .previousTip = tr("Previous match in the log"),
                          .nextTip = tr("Next match in the log"),
                          .closeTip = tr("Close the find bar")});
  connect(logFind_, &FindBar::findRequested, this, &BindleWindow::findInLog);
  connect(logFind_, &FindBar::textChanged, log_, &LogView::setHighlight);
  // Closing the bar takes the highlight away but not the search text, so Find Next can go on with
  // it.
  connect(logFind_, &FindBar::closed, this, [this] {
    log_->setHighlight({});
    log_->setFocus();
  });
  logFind_->hide();
  auto* logColumn = new QVBoxLayout;
  logColumn->setSpacing(2);
  logColumn->addWidget(log_, 1);
  logColumn->addWidget(logFind_);

  problems_ = new ProblemsView;
  connect(problems_, &ProblemsView::entryActivated, this, [this](std::size_t entry) { showEntryInTree(entry); });
  connect(problems_, &ProblemsView::showInFileManagerRequested, this, [this](const QString& path) {
    if (showInFileManager) showInFileManager(path);
  });
  notes_ = new NotesView;
  // The handler uses tabs_, which is made further down, so no note may be added before this method
  // is through.
  connect(notes_, &NotesView::countChanged, this, [this](std::size_t count) {
    tabs_->setTabText(2, count ? tr("Notes (%1)").arg(displaytext::count(count)) : tr("Notes"));
  });

  tabs_ = new QTabWidget;
  tabs_->setDocumentMode(true);
  // The tabs are addressed by number elsewhere: 0 is the log, 1 the problems, 2 the notes. A new
  // tab in between means changing those numbers.
  tabs_->addTab(withLayout(logColumn), tr("Log"));
  tabs_->addTab(problems_, tr("Missing and Left Behind"));
  tabs_->addTab(notes_, tr("Notes"));
  tabs_->setAccessibleName(tr("Log and problems"));

  splitter_ = new QSplitter(Qt::Horizontal);
  splitter_->setObjectName("mainSplitter");
  splitter_->addWidget(sideSplitter_);
  splitter_->addWidget(tabs_);
  splitter_->setStretchFactor(0, 2);
  splitter_->setStretchFactor(1, 3);
  splitter_->setChildrenCollapsible(false);

  auto* central = new QVBoxLayout;
  central->setContentsMargins(6, 6, 6, 0);
  central->setSpacing(6);
  central->addWidget(messageBar_);
  central->addWidget(splitter_, 1);
  setCentralWidget(withLayout(central));
  // withLayout has just set the margins to 0, so they are set once more here.
  centralWidget()->layout()->setContentsMargins(6, 6, 6, 0);

  // The status bar: the last run's summary, or the running run's progress and Cancel.
  runStatus_ = new RunStatus;
  connect(runStatus_, &RunStatus::cancelRequested, this, &BindleWindow::cancelRuns);
  // A normal status bar widget is covered while a temporary message shows, such as the drop hint,
  // and comes back when that message ends.
  statusBar()->addWidget(runStatus_, 1);
}

// Keeps pointers to the actions whose state depends on the project or the run; updateActions and
// updateHistoryActions set them later. The lambdas read other actions when they are triggered, so
// an action may be used above the line that creates it.
void BindleWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("&Open…"), QKeySequence::Open, this, &BindleWindow::showOpenDialog);
  recentMenu_ = file->addMenu(tr("Open &Recent"));
  recentMenu_->setToolTipsVisible(true);
  // The menu is filled anew each time it opens, so it needs no update when a run adds a project to
  // the list.
  connect(recentMenu_, &QMenu::aboutToShow, this, &BindleWindow::fillRecentMenu);
  file->addSeparator();
  file->addAction(tr("&Save Log As…"), QKeySequence::SaveAs, this, &BindleWindow::saveLogAs);
  file->addSeparator();
  // Quit goes through close, so closeEvent can ask about a running gather and save the settings.
  QAction* quit = file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
  // The menu role lets macOS move the entry to the application menu; the two About entries get
  // theirs for the same reason.
  quit->setMenuRole(QAction::QuitRole);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  edit->addAction(tr("&Copy"), QKeySequence::Copy, this, &BindleWindow::copySelection);
  edit->addAction(tr("Select &All"), QKeySequence::SelectAll, this, [this] {
    // The focus may be null. The cast then gives null too, the comparisons fail and the log is
    // selected.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
      line->selectAll();
    } else if (focus == problems_ || focus == notes_) {
      // The comparison has already shown which of the two views has the focus, so the cast relies
      // only on both being a QTreeWidget.
      static_cast<QTreeWidget*>(focus)->selectAll();
    } else {
      log_->setFocus();
      log_->selectAll();
    }
  });
  edit->addSeparator();
  edit->addAction(tr("&Find in Log…"), QKeySequence::Find, this, &BindleWindow::showFindInLog);
  edit->addAction(tr("Find &Next"), QKeySequence::FindNext, this, [this] { findInLog(false); });
  edit->addAction(tr("Find Pre&vious"), QKeySequence::FindPrevious, this, [this] { findInLog(true); });
  edit->addAction(tr("Find in &Tree…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this,
                  [this] { treeFind_->open(); });
  edit->addSeparator();
  failuresOnlyAction_ = edit->addAction(tr("Show Only &Failures"));
  failuresOnlyAction_->setCheckable(true);
  // The action and the log follow each other. This does not go round in circles, because QAction
  // emits toggled only when its state really changes.
  connect(failuresOnlyAction_, &QAction::toggled, log_, &LogView::setFailuresOnly);
  connect(log_, &LogView::failuresOnlyChanged, failuresOnlyAction_, &QAction::setChecked);
  edit->addAction(tr("C&lear Log"), this, [this] { log_->clearLog(); });

  QMenu* project = menuBar()->addMenu(tr("&Project"));
  // No output folder is set, so the gather goes to its usual place in the project folder. The
  // refresh choice is read at the moment of the click.
  againAction_ = project->addAction(tr("&Gather"), QKeySequence::Refresh, this, [this] {
    if (lastPath_.isEmpty()) return;
    RunOptions options;
    options.gather.refresh = refreshAction_->isChecked();
    enqueue(QFile::encodeName(lastPath_).toStdString(), options);
  });
  againAction_->setToolTip(tr("Gather the project into its gathered folder in the project folder (F5)"));
  againAction_->setStatusTip(againAction_->toolTip());
  gatherIntoAction_ = project->addAction(tr("Gather &Into…"), this, &BindleWindow::chooseGatherInto);
  gatherIntoAction_->setToolTip(tr("Make the gathered folder inside a folder you choose"));
  gatherIntoAction_->setStatusTip(gatherIntoAction_->toolTip());
  archiveAction_ = project->addAction(tr("Gather into &Archive…"), this, &BindleWindow::chooseArchive);
  project->addSeparator();
  updateAction_ = project->addAction(tr("&Update Gathered Copy"), this, &BindleWindow::updateGatheredCopy);
  previewAction_ = project->addAction(tr("&Preview"), QKeySequence(Qt::CTRL | Qt::Key_P), this, &BindleWindow::preview);
  previewAction_->setToolTip(tr("Show what a gather would copy and what is missing, writing nothing"));
  previewAction_->setStatusTip(previewAction_->toolTip());
  project->addSeparator();
  refreshAction_ = project->addAction(tr("&Refresh Differing Files"));
  refreshAction_->setCheckable(true);
  refreshAction_->setToolTip(
      tr("Replace a file in the gathered folder that differs from the project's, instead of reporting it"));
  refreshAction_->setStatusTip(refreshAction_->toolTip());
  gatherOnOpenAction_ = project->addAction(tr("Gather When a Project &Opens"));
  gatherOnOpenAction_->setCheckable(true);
  // Matches the default that restoreSettings uses when nothing is stored; the two have to change
  // together.
  gatherOnOpenAction_->setChecked(true);
  gatherOnOpenAction_->setToolTip(tr("Gather a project as soon as it opens; when off, opening previews it"));
  gatherOnOpenAction_->setStatusTip(gatherOnOpenAction_->toolTip());
  projectSettingsAction_ = project->addAction(tr("Project &Settings…"), this, &BindleWindow::showProjectSettings);
  projectSettingsAction_->setToolTip(tr("The patterns left out of every gather of this project"));
  projectSettingsAction_->setStatusTip(projectSettingsAction_->toolTip());
  project->addSeparator();
  showGatheredAction_ = project->addAction(tr("Show Gathered &Folder"), this, &BindleWindow::showGatheredFolder);
  project->addSeparator();
  // Escape acts only during a run, since updateActions disables the action at other times.
  cancelAction_ = project->addAction(tr("&Cancel Gather"), QKeySequence::Cancel, this, &BindleWindow::cancelRuns);

  // insertMenu puts Go in front of Project although it is built later. It returns the menu's
  // action, and menu() leads from that back to the menu.
  QMenu* go = menuBar()->insertMenu(project->menuAction(), new QMenu(tr("&Go"), this))->menu();
  backAction_ = go->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"), this, &BindleWindow::goBack);
  // Takes all the platform's key bindings for Back, where a single shortcut would give just the
  // first.
  backAction_->setShortcuts(QKeySequence::Back);
  backAction_->setToolTip(tr("Back to the row selected before (Alt+Left)"));
  forwardAction_ =
      go->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"), this, &BindleWindow::goForward);
  forwardAction_->setShortcuts(QKeySequence::Forward);
  forwardAction_->setToolTip(tr("Forward to the row selected after this one (Alt+Right)"));

  QToolBar* toolbar = addToolBar(tr("Navigation"));
  // saveState and restoreState know a toolbar by its object name, so changing the name loses the
  // stored state of the toolbar.
  toolbar->setObjectName("navigation");
  toolbar->setMovable(false);
  toolbar->setIconSize(QSize(16, 16));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The toolbar shows the same action objects as the menus, so enabling one or changing its text
  // acts in both places.
  toolbar->addAction(backAction_);
  toolbar->addAction(forwardAction_);
  toolbar->addSeparator();
  previewAction_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  againAction_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  toolbar->addAction(previewAction_);
  toolbar->addAction(againAction_);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  QAction* about = help->addAction(tr("&About Bindle"), this, &BindleWindow::showAbout);
  about->setMenuRole(QAction::AboutRole);
  QAction* aboutQt = help->addAction(tr("About &Qt"), qApp, &QApplication::aboutQt);
  aboutQt->setMenuRole(QAction::AboutQtRole);
}

// Derives the state of the commands from runs_, lastPath_ and the last result. It watches nothing
// itself, so it has to be called after each change of these.
void BindleWindow::updateActions() {
  const bool busy = runs_->isBusy();
  cancelAction_->setEnabled(busy);
  // The button in the status bar goes off as soon as a cancel is asked for, while the menu's
  // action stays on until the run has ended.
  runStatus_->setCancelEnabled(busy && !runs_->cancelRequested());
  againAction_->setEnabled(!busy && !lastPath_.isEmpty());
  archiveAction_->setEnabled(!busy && !lastPath_.isEmpty());
  previewAction_->setEnabled(!busy && !lastPath_.isEmpty());
  gatherIntoAction_->setEnabled(!busy && !lastPath_.isEmpty());
  updateAction_->setEnabled(!busy && !lastPath_.isEmpty());
  // Not tied to busy: enqueue copies the patterns into a run's options, so editing them during a
  // run concerns only runs that are queued later.
  projectSettingsAction_->setEnabled(!projectpackage::packageOf(lastPath_).isEmpty());
  // The update goes where the last gather went; the menu says where.
  const QString into = updateFolder();
  // fileName is empty when a path ends in a slash, as for the root folder "/"; the whole path is
  // shown then.
  QString intoName = QFileInfo(into).fileName().isEmpty() ? into : QFileInfo(into).fileName();
  // A single & in a menu text marks the shortcut letter, so it is doubled: a folder "R&D" becomes
  // "R&&D" and shows as "R&D".
  updateAction_->setText(into.isEmpty() ? tr("&Update Gathered Copy")
                                        : tr("&Update Gathered Copy in “%1”").arg(intoName.replace('&', "&&")));
  updateAction_->setToolTip(
      into.isEmpty() ? tr("Bring the gathered folder in the project folder to what a gather makes now, after a preview")
                     : tr("Bring the gathered folder in %1 to what a gather makes now, after a preview").arg(into));
  updateAction_->setStatusTip(updateAction_->toolTip());
  updateHistoryActions();
  showGatheredAction_->setEnabled(!gatheredFolder().isEmpty());
}

// Settings.

void BindleWindow::restoreSettings() {
  const std::unique_ptr<QSettings> stored = settings::open();
  // restoreGeometry returns false for an empty or unreadable value, as on the first start, and
  // only then are sizes worked out here.
  if (!restoreGeometry(stored->value("window/geometry").toByteArray())) {
    // The first size fits the screen: at most 1100 x 720, at most 85 % of what is free.
    const QRect free = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    // With 1920 x 1040 free, 85 % is 1632 x 884, so the limits win and the window is 1100 x 720.
    // With 1280 x 800 free it is 1088 x 680.
    const QSize size(std::min(1100, free.width() * 85 / 100), std::min(720, free.height() * 85 / 100));
    resize(size);
    move(free.center() - QPoint(size.width() / 2, size.height() / 2));
    // A width of 1100 is split into 440 for the tree side and 660 for the tabs; a height of 720
    // into 432 for the tree and 288 for the details.
    splitter_->setSizes({size.width() * 2 / 5, size.width() * 3 / 5});
    sideSplitter_->setSizes({size.height() * 3 / 5, size.height() * 2 / 5});
  }
  // Screens change between sessions: the window comes back wholly on one that is there.
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
  const QRect placed = placedOnScreen(frameGeometry(), screens);
  if (placed != frameGeometry()) {
    // placedOnScreen works with the outer frame, but resize takes the size without title bar and
    // borders, so their share is taken off. move does take the frame's corner and needs no
    // correction.
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(placed.size() - frame);
    move(placed.topLeft());
  }
  // An empty value is refused by the restoreState calls, so the sizes set above stay in force on a
  // first start.
  restoreState(stored->value("window/state").toByteArray());
  splitter_->restoreState(stored->value("window/mainSplitter").toByteArray());
  sideSplitter_->restoreState(stored->value("window/sideSplitter").toByteArray());
  refreshAction_->setChecked(stored->value("gather/refresh", false).toBool());
  gatherOnOpenAction_->setChecked(stored->value("gather/onOpen", true).toBool());
}

// The keys have to match those in restoreSettings. closeEvent calls this when it accepts the
// close.
void BindleWindow::saveSettings() const {
  const std::unique_ptr<QSettings> stored = settings::open();
  stored->setValue("window/geometry", saveGeometry());
  stored->setValue("window/state", saveState());
  stored->setValue("window/mainSplitter", splitter_->saveState());
  stored->setValue("window/sideSplitter", sideSplitter_->saveState());
  stored->setValue("gather/refresh", refreshAction_->isChecked());
  stored->setValue("gather/onOpen", gatherOnOpenAction_->isChecked());
}

QStringList BindleWindow::recentFiles() const { return recentfiles::load(); }

void BindleWindow::fillRecentMenu() {
  // Clearing also deletes the actions of the last filling, as the menu owns them.
  recentMenu_->clear();
  const QStringList files = recentFiles();
  const QStringList labels = recentfiles::labels(files);
  for (qsizetype i = 0; i < files.size(); ++i) {
    // The lambda below takes its own copy of the path, because the list is gone by the time an
    // entry is chosen.
    const QString path = files[i];
    QString label = labels[i];
    QAction* action =
        recentMenu_->addAction(label.replace('&', QLatin1String("&&")), this, [this, path] { openPath(path); });
    action->setToolTip(path);
    action->setStatusTip(path);
  }
  // A disabled line stands in for an empty list, so the menu does not look broken.
  if (files.isEmpty()) recentMenu_->addAction(tr("No Recent Projects"))->setEnabled(false);
  recentMenu_->addSeparator();
  recentMenu_->addAction(tr("Clear Menu"), this, [] { recentfiles::clear(); })->setEnabled(!files.isEmpty());
}

// Runs.

void BindleWindow::openPath(const std::string& path) {
  // Gathers at once or only previews, depending on the menu's check mark. The last argument of
  // enqueue marks the run as an opening, and showResult then does not take its place as the one
  // chosen for updates.
  RunOptions options;
  options.gather.refresh = refreshAction_->isChecked();
  options.gather.dryRun = !gatherOnOpenAction_->isChecked();
  enqueue(path, options, true);
}

void BindleWindow::preview() {
  // lastPath_ is empty until the first run starts. The check keeps a direct call harmless, as the
  // action is disabled then anyway.
  if (lastPath_.isEmpty()) return;
  RunOptions options;
  options.gather.dryRun = true;
  enqueue(QFile::encodeName(lastPath_).toStdString(), options);
}

void BindleWindow::openPath(const QString& path) { openPath(QFile::encodeName(path).toStdString()); }

void BindleWindow::gatherInto(const QString& folder) {
  if (lastPath_.isEmpty() || folder.isEmpty()) return;
  RunOptions options;
  options.gather.refresh = refreshAction_->isChecked();
  // Made absolute first, so the comparison with the project folder does not depend on how the
  // folder was written.
  const QString into = QFileInfo(folder).absoluteFilePath();
  // Choosing the project folder itself is the same as a plain Gather, so outputFolder stays unset.
  // showResult then stores an empty place, and later updates go to the usual one.
  if (into != projectpackage::projectFolderOf(lastPath_))
    options.gather.outputFolder = QFile::encodeName(into).toStdString();
  enqueue(QFile::encodeName(lastPath_).toStdString(), options);
}

void BindleWindow::chooseGatherInto() {
  if (lastPath_.isEmpty() || !chooseGatherFolder) return;
  const QString folder =
      chooseGatherFolder(projectsettings::gatherIntoStart(projectpackage::projectFolderOf(lastPath_)));
  if (folder.isEmpty()) return;
  // Stored before the run is queued, so the choice is remembered whatever becomes of the gather.
  projectsettings::setLastGatherInto(folder);
  gatherInto(folder);
}

QString BindleWindow::updateFolder() const {
  // Empty means that no other place is stored: the update then concerns the gathered folder in the
  // project folder.
  return projectsettings::gatheredInto(projectpackage::packageOf(lastPath_));
}

// The stored folder goes into the options here, and continueUpdate builds the real update from the
// options of the preview, so both runs work on the same folder.
RunOptions BindleWindow::updateOptions(bool preview) const {
  RunOptions options;
  options.gather.update = true;
  options.gather.dryRun = preview;
  if (const QString into = updateFolder(); !into.isEmpty())
    options.gather.outputFolder = QFile::encodeName(into).toStdString();
  return options;
}

void BindleWindow::updateGatheredCopy() {
  // Only queues the preview. When it ends, showResult calls continueUpdate, which asks if need be
  // and queues the run that writes.
  if (lastPath_.isEmpty()) return;
  const QString into = updateFolder();
  // A stored folder that is gone ends the update here. With no stored folder nothing is checked,
  // and a missing gathered copy comes out in the preview, which leads to the offer to gather.
  if (!into.isEmpty() && !QFileInfo(into).isDir()) {
    messageBar_->showError(
        tr("%1, where the last gather of %2 went, is not a folder any more: choose Project > Gather Into… to gather "
           "it again.")
            .arg(into, projectpackage::displayName(lastPath_)));
    return;
  }
  enqueue(QFile::encodeName(lastPath_).toStdString(), updateOptions(true));
}

// The second half of an update, called with the finished preview. Working from the options of that
// preview and not from the current settings keeps the folder the user was shown.
void BindleWindow::continueUpdate(const QString& path, const RunResult& preview, const RunOptions& options) {
  const std::string project = QFile::encodeName(path).toStdString();
  RunOptions next = options;
  next.gather.excludePatterns.clear();  // enqueue adds the project's patterns again
  next.gather.dryRun = false;
  const QString folder = preview.gather ? fromStd(preview.gather->gatheredFolder) : QString();
  switch (gatheredcopy::afterPreview(preview)) {
    case gatheredcopy::Next::Stop:
      // Stop is silent unless the preview gives a reason why nothing could be written.
      if (preview.gather && !preview.gather->notWritten.empty()) {
        messageBar_->showError(tr("Couldn't update: %1").arg(fromStd(preview.gather->notWritten)));
      }
      return;
    case gatheredcopy::Next::OfferGather:
      // Without a callable, or when the answer is no, the update ends here and nothing is queued.
      if (!offerGather || !offerGather(folder)) return;
      // With update off this is a plain gather into the same folder. The refresh choice counts for
      // such a gather, so it is added now; updateOptions leaves it out.
      next.gather.update = false;
      next.gather.refresh = refreshAction_->isChecked();
      enqueue(project, next);
      return;
    case gatheredcopy::Next::Ask:
      // This case reads preview.gather without a test, so afterPreview must return Ask only for a
      // result that has one. A missing callable counts as a refusal.
      if (!confirmRemoval || !confirmRemoval(folder, preview.gather->removed)) {
        messageBar_->showInformation(tr("The update was cancelled: %1 is as it was.").arg(folder));
        return;
      }
      break;
    case gatheredcopy::Next::Update:
      break;
  }
  // Reached after a yes to the removals or when there was nothing to ask.
  enqueue(project, next);
}

void BindleWindow::showProjectSettings() {
  const QString package = projectpackage::packageOf(lastPath_);
  if (package.isEmpty()) return;
  ProjectSettingsDialog dialog(projectpackage::displayName(package), projectsettings::excludePatterns(package), this);
  // The new patterns take effect with the next run that is queued; nothing is run again here.
  if (dialog.exec() == QDialog::Accepted) projectsettings::setExcludePatterns(package, dialog.patterns());
}

void BindleWindow::gatherIntoArchive(const QString& archivePath) {
  // Takes the name as it comes: chooseArchive has by then added a suffix and turned down a file
  // that exists.
  if (lastPath_.isEmpty()) return;
  RunOptions options;
  options.gather.refresh = refreshAction_->isChecked();
  options.gather.archivePath = QFile::encodeName(archivePath).toStdString();
  enqueue(QFile::encodeName(lastPath_).toStdString(), options);
}

// The runs of this window all pass through here. The options come by value, so adding the patterns
// leaves the caller's copy as it was.
void BindleWindow::enqueue(const std::string& path, RunOptions options, bool opening) {
  // The path goes to the run byte for byte, made absolute as the desktop shell would.
  const std::string absolute = platform::absolutePathFromWorkingDirectory(path);
  // Every run of a project leaves out its patterns: gathers, previews, archives and updates.
  for (const QString& pattern : projectsettings::excludePatterns(
           projectpackage::packageOf(QFile::decodeName(QByteArray::fromStdString(absolute))))) {
    // Patterns are appended, not replaced, so a caller that reuses the options of an earlier run
    // has to empty the list first.
    options.gather.excludePatterns.push_back(QFile::encodeName(pattern).toStdString());
  }
  runs_->enqueue(absolute, options, opening);
  // Called right away, so the commands are off before the signal of the started run arrives.
  updateActions();
}

void BindleWindow::cancelRuns() {
  // Asks for the end of the runs and does not wait for it. The controller may still be busy on
  // return, and closeEvent counts on that when it puts off the close.
  if (!runs_->isBusy()) return;
  runs_->cancel();
  runStatus_->showCancelling();
  updateActions();
}

void BindleWindow::setBusyCursor(bool on) {
  // Qt stacks override cursors, and two sets would need two restores. The flag keeps them in
  // pairs, so archiveReady, progressChanged, showResult and the destructor may each switch the
  // cursor off without asking who was first.
  if (on == busyCursor_) return;
  busyCursor_ = on;
  if (on) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void BindleWindow::runStarted(const QString& path) {
  // The comparison has to come before lastPath_ is overwritten below; afterwards the two would be
  // equal and the tree's search text would stay for another project.
  clearProjectState(path != lastPath_);
  lastResult_.reset();
  // Kept apart from lastPath_, which showResult may change to the package that was really opened.
  // archiveReady names this path when nothing could be read.
  runningPath_ = path;
  lastPath_ = path;
  runClock_.start();
  messageBar_->dismiss();
  const QString name = projectpackage::displayName(path);
  setWindowTitle(tr("%1 — Bindle").arg(name));
  const QString when = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
  const copier::GatherOptions& options = runs_->currentOptions().gather;
  // Four cases: an update or its preview, a plain preview, and a plain gather, which gets no
  // remark.
  const QString kind = options.update ? (options.dryRun ? tr(" (update preview, nothing is written)") : tr(" (update)"))
                       : options.dryRun ? tr(" (preview, nothing is written)")
                                        : QString();
  // The four texts are filled in by one call, so a "%1" inside a file name is not taken for a
  // place to fill.
  QString header = tr("%1%2   %3   %4").arg(name, kind, when, QFileInfo(path).absolutePath());
  if (options.outputFolder) header += tr("   into %1").arg(fromStd(*options.outputFolder));
  log_->appendRunHeader(header);
  runStatus_->showStarted(name);
  // Stays on while the project is read; archiveReady or the first progress after reading switches
  // it off.
  setBusyCursor(true);
  updateActions();
}

void BindleWindow::clearProjectState(bool otherProject) {
  // What the window shows of the last run goes, so nothing of it is read as the new run's.
  problems_->clearProblems();
  tabs_->setTabText(1, tr("Missing and Left Behind"));
  notes_->clearNotes();
  // The model's callback holds a bare pointer to the object in marks_, so the callback is taken
  // away before that object is deleted.
  model_->setMarks({});
  marks_.reset();
  treeFind_->setStatus({});
  logFind_->setStatus({});
  // The search text stays when the same project runs again, so the search can be repeated in the
  // new tree.
  if (otherProject) treeFind_->field().clear();
}

// Swaps the whole tree. root may be null: the hint then takes the tree's place, and showResult
// calls it that way after a failed opening.
void BindleWindow::archiveReady(const std::shared_ptr<BrowserItem>& root) {
  details_->clearDetails();
  // Matches and history are stored as row positions, which would point to other objects in the new
  // tree.
  treeMatches_.clear();
  treeQuery_.clear();
  treeMatch_ = -1;
  back_.clear();
  forward_.clear();
  marks_.reset();
  model_->setMarks({});
  // With index_ empty while the model changes, a row change signalled in between clears the
  // details and does not look up an item of the old tree.
  index_.reset();
  model_->showRoot(root);
  if (root) index_ = std::make_unique<ProjectIndex>(runs_->delegate(), root);
  treeStack_->setCurrentWidget(root ? static_cast<QWidget*>(tree_) : treeStack_->widget(0));
  if (!root) {
    // The cast holds because buildViews puts the hint label on page 0.
    static_cast<QLabel*>(treeStack_->widget(0))
        ->setText(emptyHint(tr("%1 could not be read").arg(projectpackage::displayName(runningPath_))));
  }
  const QModelIndex top = model_->index(0, 0);
  tree_->expand(top);
  if (dynamic_cast<const PBXArchive*>(root.get())) {
    // Open the archive, its root object and the main group, so the project's files show at once.
    tree_->expand(model_->index(0, 0, top));
    // Each step takes row 0, so this works as long as the root object and the main group are the
    // first rows of their parents.
    tree_->expand(model_->index(0, 0, model_->index(0, 0, top)));
  } else {
    // A workspace opens to its projects, each down to its main group.
    for (int i = 0; i < model_->rowCount(top); ++i) {
      const QModelIndex project = model_->index(i, 0, top);
      tree_->expand(project);
      tree_->expand(model_->index(0, 0, project));
    }
  }
  updateHistoryActions();
  // Reading is over: the rest of the run shows in the progress bar.
  setBusyCursor(false);
}

void BindleWindow::progressChanged(const copier::GatherProgress& progress) {
  // A second way to switch the cursor off, for progress that is past the reading.
  if (progress.phase != copier::GatherProgress::Phase::Reading) setBusyCursor(false);
  // Progress that still comes in after a cancel would overwrite the notice cancelRuns has put up.
  if (runs_->cancelRequested()) return;
  runStatus_->showProgress(progress);
}

// Ends a run in a fixed order: the stored state first, then marks, summary and problems, then the
// place for updates and the message, and last the signal and a possible second half of an update.
void BindleWindow::showResult(const QString& path, const std::shared_ptr<const RunResult>& result) {
  setBusyCursor(false);
  lastResult_ = result;
  // A run that failed before gathering has no gather part. Both paths are then empty, and
  // gatheredFolder returns nothing.
  lastGathered_ = result->gather ? fromStd(result->gather->gatheredFolder) : QString();
  lastDestination_ = result->gather ? fromStd(result->gather->destination) : QString();
  if (!result->openFailure) {
    // The path that opened, which for a folder is the package inside it.
    if (!result->openedPath.empty()) lastPath_ = QFile::decodeName(QByteArray::fromStdString(result->openedPath));
    // Only a project that opened gets into the recent files, under the path just corrected.
    recentfiles::add(lastPath_);
    if (result->openNote) messageBar_->showInformation(fromStd(*result->openNote));
  } else {
    messageBar_->showError(fromStd(result->openFailure->message));
    // A project that could not be read leaves the tree empty.
    if (model_->root()) archiveReady(nullptr);
  }
  if (index_ && model_->root()) {
    marks_ = std::make_unique<GatherMarks>(*index_, result);
    // The lambda keeps a bare pointer, which is good until marks_ is reset. The marks need index_
    // and a shown tree, hence the test above.
    const GatherMarks* marks = marks_.get();
    model_->setMarks([marks](const BrowserItem* item) { return marks->markOf(item); });
    // Nothing was selected anew, but the details are built again because the marks now supply the
    // Gathered line.
    showDetails(tree_->currentIndex());
  }
  // The clock counts milliseconds: 2500 is handed on as 2.5 seconds.
  runStatus_->showSummary(projectpackage::displayName(path), *result, double(runClock_.elapsed()) / 1000.0,
                          runs_->isDryRun());
  const std::size_t problems = problems_->showResult(*result, runs_->isDryRun());
  tabs_->setTabText(1, problems ? tr("Missing and Left Behind (%1)").arg(displaytext::count(problems))
                                : tr("Missing and Left Behind"));
  runningPath_.clear();
  // Copies: a question asked below turns the event loop, and the next run may start meanwhile.
  const RunOptions options = runs_->currentOptions();
  // continueUpdate gets this copy, since lastPath_ may belong to another project by then.
  const QString opened = lastPath_;
  const std::shared_ptr<const RunResult> finished = result;
  if (!result->openFailure && result->gather) {
    const QString package = projectpackage::packageOf(lastPath_);
    // Where a gather from the Project menu made a gathered folder is where the next update
    // goes; the gather as a project opens is not a choice of place.
    if (!runs_->currentRunOpens() && !options.gather.dryRun && !options.gather.archivePath &&
        result->gather->destinationExists) {
      // An empty string stands for the project folder, so a plain gather takes back a folder
      // chosen earlier. A real update comes through here too and stores the place it used.
      projectsettings::setGatheredInto(package,
                                       options.gather.outputFolder ? fromStd(*options.gather.outputFolder) : QString());
    }
    // A gather into a chosen folder says where the gathered folder is, and an update which
    // one it brought up to date.
    const bool said = options.gather.update || options.gather.outputFolder;
    if (!options.gather.dryRun && said && !result->gather->notWritten.empty()) {
      QString why = fromStd(result->gather->notWritten);
      // The test above makes sure there is a first letter to change.
      why[0] = why[0].toUpper();  // a clause of the summary line, a sentence here
      messageBar_->showError(why);
    } else if (!options.gather.dryRun && said && !gatheredFolder().isEmpty()) {
      const copier::GatherSummary& summary = result->gather->summary;
      const QString done =
          options.gather.update ? tr("Updated %1").arg(gatheredFolder()) : tr("Gathered into %1").arg(gatheredFolder());
      // One problem of any kind is enough for the longer text: 0 failed, 2 missing and 0 not
      // listed add up to 2, and the message points to the problems tab.
      messageBar_->showInformation(summary.failed + summary.missing + summary.notListed == 0
                                       ? done
                                       : tr("%1, with problems: see Missing and Left Behind").arg(done));
    }
  }
  updateActions();
  // Sent once the window shows the whole result, so a listener finds summary, tabs and actions up
  // to date.
  emit runFinished();
  // Comes last because it may open a question and queue the next run. It works on the copies made
  // above, not on members that this run could change.
  if (options.gather.update && options.gather.dryRun) continueUpdate(opened, *finished, options);
}

QString BindleWindow::summaryText() const { return runStatus_->summaryText(); }

QString BindleWindow::gatheredFolder() const {
  // Looks at the disk on each call, so a folder deleted since the run counts as none. The gathered
  // folder is tried first, then the destination; after a preview that wrote nothing, neither may
  // exist.
  if (lastGathered_.isEmpty() && lastDestination_.isEmpty()) return {};
  // An archive run names the archive's root, not a folder on disk.
  const QString folder = QFileInfo(lastGathered_).isDir() ? lastGathered_ : lastDestination_;
  return QFileInfo(folder).isDir() ? folder : QString();
}

void BindleWindow::showGatheredFolder() {
  const QString folder = gatheredFolder();
  if (!folder.isEmpty() && showInFileManager) showInFileManager(folder);
}

void BindleWindow::closeEvent(QCloseEvent* event) {
  // Closing during a run takes two rounds. A yes sets closePending_ and asks for the cancel, and
  // the event is ignored below because the run is still ending. When the runs have finished, close
  // is called again and gets through. Another attempt in between does not ask again.
  if (runs_->isBusy() && !closePending_) {
    const bool cancel = confirmCancelOnClose && confirmCancelOnClose();
    // The run goes on while the question is open, and may have ended meanwhile.
    if (cancel && runs_->isBusy()) {
      closePending_ = true;
      cancelRuns();
    }
  }
  // Tested afresh, since the question and the cancel above may both have changed the answer.
  if (runs_->isBusy()) {
    event->ignore();
    return;
  }
  closePending_ = false;
  // Done on the way out only, while the window still has its final size and state.
  saveSettings();
  event->accept();
}

// Details and finding in the tree.

void BindleWindow::showDetails(const QModelIndex& index) {
  // Called for a new current row and again when a result brings marks. An invalid index or a
  // missing index_ leaves the view empty.
  const BrowserItem* item = index.isValid() ? model_->itemForIndex(index) : nullptr;
  if (!item || !index_) {
    details_->clearDetails();
    return;
  }
  QList<DetailsView::Fact> facts;
  facts.append({tr("Class"), fromStd(item->className())});
  // The row's full description, as bindle-cli --tree prints it.
  facts.append({tr("Description"), index.data(ProjectTreeModel::DescriptionRole).toString()});
  const QString id = index_->objectID(item);
  if (!id.isEmpty()) facts.append({tr("Object ID"), id});
  const auto* node = dynamic_cast<const ProjectNode*>(item);
  if (node && id.isEmpty()) facts.append({tr("Object ID"), tr("none: the object it stands for is missing")});
  // Rows that stand for no file have no place and get none of the path lines.
  if (const std::optional<ProjectIndex::Place> place = index_->placeOf(item)) {
    facts.append({tr("Full path"), fromStd(place->path)});
    facts.append({tr("Resolved by"), place->resolvedBy});
    // Lying outside the project is known without a run. Otherwise the marks decide, and before
    // there is a result the line is left out.
    QString gathered = place->outside ? tr("no: it lies in a folder outside the project")
                       : marks_       ? marks_->statusOf(*place)
                                      : QString();
    if (!gathered.isEmpty()) facts.append({tr("Gathered"), gathered});
  }
  if (const auto* archive = dynamic_cast<const PBXArchive*>(item)) {
    facts.append({tr("Project package"), fromStd(archive->projectPath())});
    facts.append({tr("Project folder"), fromStd(archive->projectFolderPath())});
  } else if (const auto* workspace = dynamic_cast<const app::WorkspaceItem*>(item)) {
    facts.append({tr("Workspace package"), fromStd(workspace->package())});
    facts.append({tr("Projects"), displaytext::count(workspace->projects().size())});
  }
  // The callback given to the details refers to the object in index_. archiveReady therefore
  // clears the details before it drops the index.
  const ProjectIndex& lookup = *index_;
  details_->showObject(facts, node ? node->objectData() : nullptr,
                       [&lookup](std::string_view text) { return lookup.isObjectID(text); });
}

namespace {

// The child positions from the invisible root down to an index.
std::vector<int> rowsOf(QModelIndex index) {
  // Climbs from the row to the top and puts each position in front: the third child of the first
  // child of the top row gives {0, 0, 2}. indexForRows in selectRows reads the list the other way.
  std::vector<int> rows;
  for (; index.isValid(); index = index.parent()) rows.insert(rows.begin(), index.row());
  return rows;
}

}  // namespace

void BindleWindow::currentRowChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Each row left is a step Back goes to, unless Back or Forward is what left it.
  if (!travelling_ && previous.isValid() && current.isValid() && current != previous) {
    // A new step after going back drops the forward steps, as in a web browser. The first
    // selection has no valid previous row and leaves no step.
    back_.push_back(rowsOf(previous));
    forward_.clear();
  }
  showDetails(current);
  updateHistoryActions();
}

void BindleWindow::goBack() { travel(back_, forward_); }

void BindleWindow::goForward() { travel(forward_, back_); }

// Serves both directions by swapping the stacks. With back {A, B} and C selected, going back
// selects B and leaves back {A} and forward {C}.
void BindleWindow::travel(std::vector<std::vector<int>>& from, std::vector<std::vector<int>>& to) {
  if (from.empty()) return;
  const std::vector<int> rows = std::move(from.back());
  from.pop_back();
  if (tree_->currentIndex().isValid()) to.push_back(rowsOf(tree_->currentIndex()));
  // selectRows makes the tree signal currentRowChanged before it returns. The flag keeps that from
  // recording another step and from emptying the forward stack.
  travelling_ = true;
  selectRows(rows);
  travelling_ = false;
  updateHistoryActions();
}

void BindleWindow::updateHistoryActions() {
  // The tree is connected before buildMenus creates the actions, so a row change in between would
  // find none.
  if (!backAction_) return;
  backAction_->setEnabled(!back_.empty());
  forwardAction_->setEnabled(!forward_.empty());
}

// Returning true keeps the press from the view, which would otherwise treat it as a click on a
// row. With an empty history the press is still used up, and travel does nothing.
bool BindleWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == tree_->viewport() || watched == details_->viewport())) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::BackButton) {
      goBack();
      return true;
    }
    if (press->button() == Qt::ForwardButton) {
      goForward();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool BindleWindow::showEntryInTree(std::size_t entry) {
  // Goes from the entry's number through marks_ to an item and through index_ to its row. If
  // either is missing, or no row stands for the entry, a message shows for 4 seconds and the
  // selection stays.
  const BrowserItem* item = marks_ ? marks_->itemOfEntry(entry) : nullptr;
  const std::vector<int> rows = item && index_ ? index_->rowsOfItem(item) : std::vector<int>();
  if (rows.empty()) {
    statusBar()->showMessage(tr("No row of the tree stands for this entry"), 4000);
    return false;
  }
  selectRows(rows);
  tree_->setFocus();
  return true;
}

void BindleWindow::showTreeMenu(const QPoint& at) {
  const QModelIndex index = tree_->indexAt(at);
  if (!index.isValid()) return;
  // The row under the pointer becomes the current one first, so the details show the object the
  // menu acts on.
  tree_->setCurrentIndex(index);
  const BrowserItem* item = model_->itemForIndex(index);
  std::optional<ProjectIndex::Place> place = index_ ? index_->placeOf(item) : std::nullopt;
  if (const auto* archive = dynamic_cast<const PBXArchive*>(item)) {
    // The rows of a project and of a workspace stand for their packages, so the package path
    // replaces whatever placeOf gave.
    place = ProjectIndex::Place{archive->projectPath(), {}, false};
  } else if (const auto* workspace = dynamic_cast<const app::WorkspaceItem*>(item)) {
    place = ProjectIndex::Place{workspace->package(), {}, false};
  }
  // An entry outside the project gets an empty path, which disables both Copy Path and Show in
  // File Manager.
  const QString path = place && !place->outside ? fromStd(copier::lexicallyNormal(place->path)) : QString();
  QMenu menu(this);
  QAction* copyPath = menu.addAction(tr("Copy Path"), this, [path] { QApplication::clipboard()->setText(path); });
  copyPath->setEnabled(!path.isEmpty());
  // Why the last run did not gather the entry, as the problems tab says it.
  const QString status = place && marks_ && !place->outside ? marks_->statusOf(*place) : QString();
  // A status counts as a reason only when it starts with "no: ": "no: not found" gives "not
  // found". The prefix is translated before the comparison, so its translation has to match the
  // start of the translated status. Anything else disables the entry.
  const QString reason = status.startsWith(tr("no: ")) ? status.mid(tr("no: ").size()) : QString();
  QAction* copyReason =
      menu.addAction(tr("Copy Reason"), this, [reason] { QApplication::clipboard()->setText(reason); });
  copyReason->setEnabled(!reason.isEmpty());
  const QString description = index.data(ProjectTreeModel::DescriptionRole).toString();
  menu.addAction(tr("Copy Description"), this, [description] { QApplication::clipboard()->setText(description); });
  const QString id = index_ ? index_->objectID(item) : QString();
  if (!id.isEmpty()) menu.addAction(tr("Copy Object ID"), this, [id] { QApplication::clipboard()->setText(id); });
  menu.addSeparator();
  QAction* show = menu.addAction(tr("Show in File Manager"), this, [this, path] {
    if (showInFileManager) showInFileManager(path);
  });
  show->setEnabled(!path.isEmpty());
  // The position comes in the viewport's coordinates, so it is mapped from there. exec returns
  // when the menu closes, and the menu with its actions goes away at the end of the method.
  menu.exec(tree_->viewport()->mapToGlobal(at));
}

// Picks the screen that shows most of the frame, shrinks the frame to fit it and then moves it no
// further than needed. Without screens the frame comes back unchanged.
QRect BindleWindow::placedOnScreen(const QRect& frame, const QList<QRect>& screens) {
  if (screens.isEmpty()) return frame;
  QRect best = screens.front();
  // Starting below 0 lets the first screen win even with no overlap, so a frame that lies on no
  // screen goes to the first one. On a tie the earlier screen stays.
  qint64 most = -1;
  for (const QRect& screen : screens) {
    const QRect overlap = screen.intersected(frame);
    const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
    if (area > most) {
      most = area;
      best = screen;
    }
  }
  // Shrinking comes first: std::clamp needs its upper bound not to be below the lower one, which
  // holds once the frame is no larger than the screen.
  QRect placed(frame.topLeft(), frame.size().boundedTo(best.size()));
  // QRect::right is the last column inside, hence the + 1. On a screen of 1920 starting at 0, a
  // frame 1000 wide at 1800 may start at 920 at most and is moved there.
  placed.moveLeft(std::clamp(placed.left(), best.left(), best.right() + 1 - placed.width()));
  placed.moveTop(std::clamp(placed.top(), best.top(), best.bottom() + 1 - placed.height()));
  return placed;
}

void BindleWindow::selectRows(const std::vector<int>& rows) {
  const QModelIndex index = model_->indexForRows(rows);
  if (!index.isValid()) return;
  // A row is visible only when all its ancestors are open, so they are expanded first. Setting the
  // current index then runs currentRowChanged, which fills the details and records the history.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void BindleWindow::followObjectLink(const QString& id) {
  if (!index_) return;
  // A link to an object with a row selects that row, so Back returns to where the link was. For
  // others the tree's selection stays as it is.
  const std::vector<int> rows = index_->rowsOfObject(id);
  if (!rows.empty()) {
    selectRows(rows);
    return;
  }
  // An object the tree does not show (nothing shown refers to it): its data alone.
  QList<DetailsView::Fact> facts{{tr("Object ID"), id}, {tr("In the tree"), tr("no: no row shows this object")}};
  const ProjectIndex& lookup = *index_;
  details_->showObject(facts, index_->objectData(id),
                       [&lookup](std::string_view text) { return lookup.isObjectID(text); });
}

bool BindleWindow::findInTree(bool backwards) {
  const QString query = treeFind_->text().trimmed();
  if (query.isEmpty() || !index_) {
    treeFind_->setStatus({});
    return false;
  }
  // Matches are searched for only when the query changes; the same query steps through the stored
  // ones. archiveReady empties the query, so a new tree is searched afresh.
  if (query != treeQuery_) {
    treeQuery_ = query;
    treeMatches_ = index_->find(query);
    treeMatch_ = -1;
  }
  if (treeMatches_.empty()) {
    treeFind_->setStatus(tr("Not found"));
    return false;
  }
  const int n = static_cast<int>(treeMatches_.size());
  // A fresh search starts at the first match, or at the last when going backwards. With 3 matches,
  // forward from 2 gives 3 % 3 = 0, and backwards from 0 gives 2 % 3 = 2. Adding n - 1 in place of
  // taking 1 off keeps the number from going below 0.
  treeMatch_ = treeMatch_ < 0 ? (backwards ? n - 1 : 0) : (treeMatch_ + (backwards ? n - 1 : 1)) % n;
  selectRows(treeMatches_[static_cast<std::size_t>(treeMatch_)]);
  treeFind_->setStatus(tr("%1 of %2")
                           .arg(displaytext::count(static_cast<std::uint64_t>(treeMatch_) + 1),
                                displaytext::count(static_cast<std::uint64_t>(n))));
  return true;
}

// The log.

void BindleWindow::showFindInLog() {
  tabs_->setCurrentIndex(0);
  const QString selected = log_->selectedText();
  // A selection within one line becomes the search text; a longer one leaves the old text in the
  // field.
  if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n'))) logFind_->field().setText(selected);
  logFind_->open();
}

void BindleWindow::findInLog(bool backwards) {
  // Find Next without a search text opens the bar to ask for one.
  if (logFind_->text().isEmpty()) {
    showFindInLog();
    return;
  }
  tabs_->setCurrentIndex(0);
  // The bar may have been closed with its text kept, and the status below would not be seen in a
  // hidden bar.
  logFind_->show();
  const bool found = log_->findText(logFind_->text(), backwards);
  if (!found) {
    logFind_->setStatus(tr("Not found"));
    return;
  }
  // The match is selected, and the cursor may be at either end of it, so the smaller of the two
  // offsets is where it starts.
  const LogModel::MatchNumber number =
      log_->model().matchNumber(logFind_->text(), std::min(log_->anchorOffset(), log_->cursorOffset()));
  logFind_->setStatus(tr("%1 of %2")
                          .arg(displaytext::count(static_cast<std::uint64_t>(number.ordinal)),
                               displaytext::count(static_cast<std::uint64_t>(number.total))));
}

void BindleWindow::copySelection() {
  QWidget* focus = QApplication::focusWidget();
  // The details come first and include their child widgets, so a field inside them copies the
  // details' value and not its own text. Without a focus, or with another widget in it, the log is
  // copied.
  if (focus == details_ || (focus && details_->isAncestorOf(focus))) {
    details_->copyCurrentValue();
  } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    line->copy();
  } else if (focus == tree_) {
    QApplication::clipboard()->setText(tree_->currentIndex().data().toString());
  } else if (focus == problems_) {
    problems_->copySelection();
  } else if (focus == notes_) {
    QStringList lines;
    // The first two columns, with a tab between them, so the rows paste into a spreadsheet as
    // columns.
    for (const QTreeWidgetItem* item : notes_->selectedItems()) lines << item->text(0) + '\t' + item->text(1);
    QApplication::clipboard()->setText(lines.join('\n'));
  } else {
    log_->copy();
  }
}

void BindleWindow::saveLogAs() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Save Log As"), QDir::home().filePath("bindle.log"),
                                                    tr("Logs (*.log *.txt);;All files (*)"));
  if (path.isEmpty()) return;
  // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
  // leaves an existing log as it was.
  QSaveFile file(path);
  // The log as appended, byte for byte, without the run headers.
  const QByteArray bytes = log_->logUtf8();
  // The steps stop at the first failure. A short write counts as one, and commit is then not
  // reached.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    messageBar_->showError(tr("Couldn't save the log to %1: %2").arg(path, file.errorString()));
  }
}

void BindleWindow::chooseArchive() {
  if (lastPath_.isEmpty()) return;
  const QFileInfo project(lastPath_);
  const QString folder =
      projectpackage::isPackageName(lastPath_) ? project.absolutePath() : project.dir().absolutePath();
  // Has to keep the order of the filters below, because the position of the chosen filter picks
  // the suffix.
  const QStringList suffixes{".zip", ".tar.gz", ".tar.xz", ".tar.zst", ".tar.bz2", ".tar"};
  const QStringList filters{tr("Zip archive (*.zip)"),
                            tr("Tar archive, gzip (*.tar.gz *.tgz)"),
                            tr("Tar archive, xz (*.tar.xz *.txz)"),
                            tr("Tar archive, zstd (*.tar.zst *.tzst)"),
                            tr("Tar archive, bzip2 (*.tar.bz2 *.tbz2 *.tbz)"),
                            tr("Tar archive (*.tar)")};
  QString filter = filters.front();
  // The dialog's own question about overwriting is off, since an existing file is turned down
  // below anyway.
  QString path = QFileDialog::getSaveFileName(this, tr("Gather into Archive"),
                                              QDir(folder).filePath(QFileInfo(folder).fileName() + ".zip"),
                                              filters.join(";;"), &filter, QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  if (!copier::archiveFormatOf(path.toStdString())) {
    // A name without a known archive ending gets that of the chosen filter: "App" with the third
    // filter becomes "App.tar.xz". A filter not in the list gives -1, which is raised to 0 and so
    // means ".zip".
    path += suffixes[std::max<qsizetype>(0, filters.indexOf(filter))];
  }
  // The gather never replaces an archive; say so now rather than after reading the project.
  if (QFileInfo::exists(path)) {
    // Tested after the suffix is added, so the check is on the name that would be written.
    messageBar_->showError(tr("%1 already exists. Bindle never replaces an archive: choose another name.").arg(path));
    return;
  }
  gatherIntoArchive(path);
}

void BindleWindow::showAbout() {
  QMessageBox box(this);
  box.setWindowTitle(tr("About Bindle"));
  box.setIconPixmap(windowIcon().pixmap(64, 64));
  box.setTextFormat(Qt::RichText);
  // The places are filled by number, not by their order in the text: the commit is %4 and stands
  // before the Qt version, %3. The values are macros fixed when the program is built.
  box.setText(tr("<h3>Bindle %1</h3>"
                 "<p>Gathers an Xcode project and every file it refers to into one folder, "
                 "ready to copy or send.</p>"
                 "<p>Licence: %2</p>"
                 "<p>Commit %4, built with Qt %3.</p>")
                  .arg(QStringLiteral(BINDLE_VERSION), QStringLiteral(BINDLE_LICENSE), QStringLiteral(QT_VERSION_STR),
                       QStringLiteral(BINDLE_COMMIT)));
  box.exec();
}

// Drops.

void BindleWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QStringList paths = openablePaths(event->mimeData());
  // One path that can be opened is enough to accept the drag; the others are left out again when
  // it is dropped.
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Has no time limit, so it stays until the drag leaves or is dropped. It names only the first
  // project.
  statusBar()->showMessage(tr("Drop to open %1").arg(projectpackage::displayName(paths.front())));
}

void BindleWindow::dragMoveEvent(QDragMoveEvent* event) {
  // Applies the same test as on entering, so the pointer shows the same answer all the way across
  // the window.
  if (openablePaths(event->mimeData()).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void BindleWindow::dragLeaveEvent(QDragLeaveEvent* event) {
  statusBar()->clearMessage();
  QMainWindow::dragLeaveEvent(event);
}

void BindleWindow::dropEvent(QDropEvent* event) {
  statusBar()->clearMessage();
  const QStringList paths = openablePaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  // Each path becomes a run of its own, queued in the order of the dropped URLs.
  for (const QString& path : paths) openPath(path);
  event->acceptProposedAction();
}

void BindleWindow::showOpenDialog() {
  ProjectFileDialog dialog(this);
  // A cancelled dialog or an empty choice opens nothing.
  if (dialog.exec() == QDialog::Accepted && !dialog.chosenPath().isEmpty()) openPath(dialog.chosenPath());
}

bool FileOpenEventFilter::eventFilter(QObject* watched, QEvent* event) {
  // macOS reports a file opened from the Finder or the Dock with this event. Qt sends it to the
  // application object, so the filter has to be installed there.
  if (event->type() == QEvent::FileOpen) {
    const auto* open = static_cast<QFileOpenEvent*>(event);
    // The event may carry a URL without a file name; the local path is then taken from the URL.
    const QString path = open->file().isEmpty() ? open->url().toLocalFile() : open->file();
    if (!path.isEmpty()) window_.openPath(path);
    // The event counts as handled even when it has no local path, so nothing else gets to see it.
    return true;
  }
  return QObject::eventFilter(watched, event);
}
