// The window after real runs on its worker thread, under the offscreen platform.
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OwnHome.h"
#include "gui/BindleWindow.h"
#include "gui/ProjectFileDialog.h"
#include "gui/ProjectPackage.h"
#include "gui/RecentFiles.h"
#include "gui/Settings.h"
#include "platform/Log.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/XcodeProject.h"

namespace fs = std::filesystem;

class BindleWindowTest : public QObject {
  Q_OBJECT

 private:
  std::optional<testsupport::QuietLog> quiet_;

  // A fresh copy of the fixtures: a readable project is gathered beside itself.
  QString copyFixtures(const testsupport::TempFolder& dir, const char* which = "app") {
    dir.copyFrom(std::string(BINDLE_FIXTURES "/") + which);
    return QString::fromStdString(dir.path());
  }

  // Opens each path and waits until the window has worked off its queue.
  static bool runAll(BindleWindow& window, const QStringList& paths) {
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    for (const QString& path : paths) window.openPath(path);
    return finished.wait(20000);
  }

  static QString text(const QModelIndex& index) { return index.data(Qt::DisplayRole).toString(); }
  // The delegate's description of a row, which --tree prints and the row's tooltip shows.
  static QString description(const QModelIndex& index) {
    return index.data(ProjectTreeModel::DescriptionRole).toString();
  }

  // Walks the model and the delegate side by side and compares every row, its children and
  // its parent; returns the number of rows seen.
  int compareWithDelegate(const BindleWindow& window, ProjectTreeModel& model, const QModelIndex& parent,
                          const BrowserItem* item, int depth) {
    const ZQBindleAppDelegate& d = window.delegate();
    const int n = item ? d.outlineViewNumberOfChildrenOfItem(item) : 1;
    const bool expandable = d.outlineViewIsItemExpandable(item);
    if (depth > 0) {
      if (QTest::currentTestFailed()) return 0;
      [&] { QCOMPARE(model.hasChildren(parent), expandable); }();
      [&] { QCOMPARE(model.rowCount(parent), expandable ? n : 0); }();
    }
    if (!expandable) return 0;
    int rows = 0;
    for (int i = 0; i < n; ++i) {
      const QModelIndex child = model.index(i, 0, parent);
      const std::shared_ptr<BrowserItem> childItem = d.outlineViewChildOfItem(i, item);
      [&] {
        QVERIFY(child.isValid());
        QCOMPARE(model.itemForIndex(child), childItem.get());
        QCOMPARE(description(child), QString::fromStdString(d.outlineViewObjectValueForItem(childItem.get())));
        QCOMPARE(child.data(Qt::ToolTipRole).toString(), description(child));
        QCOMPARE(model.parent(child), parent);
      }();
      if (QTest::currentTestFailed()) return rows;
      rows += 1 + compareWithDelegate(window, model, child, childItem.get(), depth + 1);
    }
    return rows;
  }

  static QModelIndex rowWithText(QAbstractItemModel& model, const QString& prefix, const QModelIndex& parent = {}) {
    for (int i = 0; i < model.rowCount(parent); ++i) {
      const QModelIndex child = model.index(i, 0, parent);
      if (description(child).startsWith(prefix)) return child;
      const QModelIndex below = rowWithText(model, prefix, child);
      if (below.isValid()) return below;
    }
    return {};
  }

  static QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<unreadable>");
  }

  // A project like Xcode writes for many sources: Big/Big.xcodeproj with `files` sources of
  // `bytes` bytes each in Big/Sources. Returns the package's path.
  static QString writeBigProject(const QString& root, int files, int bytes) {
    const std::string folder = root.toStdString() + "/Big";
    std::string objects, children;
    const auto id = [](int kind, int n) {
      char text[25];
      std::snprintf(text, sizeof text, "%02X%06X0D05DD3D006BFB54", kind, n);
      return std::string(text);
    };
    const std::string payload(static_cast<std::size_t>(bytes), 'x');
    for (int i = 0; i < files; ++i) {
      const std::string name = "File" + std::to_string(i) + ".m";
      objects += "\t\t" + id(1, i) + " = {isa = PBXFileReference; path = " + name + "; sourceTree = \"<group>\"; };\n";
      children += id(1, i) + ", ";
      testsupport::writeFile(folder + "/Sources/" + name, payload + std::to_string(i));
    }
    objects += "\t\t" + id(2, 0) + " = {isa = PBXGroup; children = (" + children +
               "); path = Sources; sourceTree = \"<group>\"; };\n";
    objects += "\t\t" + id(2, 1) + " = {isa = PBXGroup; children = (" + id(2, 0) +
               "); name = Big; sourceTree = \"<group>\"; };\n";
    objects += "\t\t" + id(3, 0) + " = {isa = PBXProject; mainGroup = " + id(2, 1) + "; targets = (); };\n";
    testsupport::writeFile(folder + "/Big.xcodeproj/project.pbxproj",
                           "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjectVersion = 46;\n\tobjects = {\n" + objects +
                               "\t};\n\trootObject = " + id(3, 0) + ";\n}\n");
    return QString::fromStdString(folder + "/Big.xcodeproj");
  }

  // Every file below the gathered folder is whole: the same bytes as its source.
  static void verifyNoPartialFile(const QString& gathered, const QString& sources) {
    if (!QFileInfo(gathered).isDir()) return;
    for (const auto& entry : fs::recursive_directory_iterator(gathered.toStdString())) {
      if (!entry.is_regular_file() || entry.path().parent_path().filename() != "Sources") continue;
      const QString source = sources + "/" + QString::fromStdString(entry.path().filename().string());
      QCOMPARE(readFile(QString::fromStdString(entry.path().string())), readFile(source));
    }
  }

 private slots:
  void initTestCase() {
    // Settings go to the temporary home that main() made, emptied first.
    QVERIFY(settings::folder().startsWith(QDir::homePath() + "/"));
    settings::place();
    QFile::remove(settings::folder() + "/Bindle.conf");
    // System-log entries of the failing runs stay out of the test's output.
    quiet_.emplace();
  }
  void cleanupTestCase() {
    quiet_.reset();
    QFile::remove(settings::folder() + "/Bindle.conf");
  }

  void beforeTheFirstRunTheBrowserIsEmpty() {
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(window.model().rowCount(), 0);
    QVERIFY(!window.model().hasChildren());
    QCOMPARE(window.logView().logText(), QString());
    QCOMPARE(window.windowTitle(), QString("Bindle"));
    QVERIFY(!window.isBusy());
  }

  // The run goes on the worker while the event loop turns; the browser is reset once, with
  // the delegate's archive, and the log holds exactly what the delegate appended.
  void aRunOnTheWorkerResetsTheModelOnce() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&window.model(), &QAbstractItemModel::modelReset);
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    // Both groups hold the same file reference: one node in two places of the tree.
    window.openPath(root + "/Shared/Shared.xcodeproj");
    QVERIFY(window.isBusy());
    QCOMPARE(resets.count(), 0);  // nothing ran inside openPath
    QVERIFY(finished.wait(10000));
    QCOMPARE(resets.count(), 1);

    QCOMPARE(window.model().itemForIndex(window.model().index(0, 0)), window.delegate().pbxArchive.get());
    // The archive, the project, the main group, two groups and the shared file under each.
    QCOMPARE(compareWithDelegate(window, window.model(), {}, nullptr, 0), 7);
    const QModelIndex mainGroup = window.model().indexForRows({0, 0, 0});
    const QModelIndex first = window.model().index(0, 0, window.model().index(0, 0, mainGroup));
    const QModelIndex second = window.model().index(0, 0, window.model().index(1, 0, mainGroup));
    QCOMPARE(window.model().itemForIndex(first), window.model().itemForIndex(second));
    QVERIFY(first != second);

    const QString log = window.logView().logText();
    QVERIFY(log.startsWith("\nFirst\n\t" + root + "/Shared/both.c\nSecond\n\t" + root + "/Shared/both.c"));
    QVERIFY(log.contains("\nCopied File: " + root + "/Shared/Shared/Shared.xcodeproj"));
    QVERIFY(!log.contains("Shared.xcodeproj   "));  // the run header is not part of the log
    QCOMPARE(window.windowTitle(), QString("Shared.xcodeproj — Bindle"));
    QVERIFY(window.summaryText().startsWith("Shared.xcodeproj: "));
    QCOMPARE(window.gatheredFolder().isEmpty(), !window.lastResult()->gather.has_value());
  }

  // The log comes to the view in batches of many lines, and whole: what the view shows is
  // what the delegate appended.
  void theLogArrivesInBatches() {
    testsupport::TempFolder dir;
    const QString root = QString::fromStdString(dir.path());
    const QString package = writeBigProject(root, 2000, 10);
    BindleWindow window;
    int batches = 0;
    connect(window.findChild<RunController*>(), &RunController::logText, &window, [&] { ++batches; });
    QVERIFY(runAll(window, {package}));
    const QString log = window.logView().logText();
    const qsizetype lines = log.count('\n');
    QVERIFY2(lines > 4000, qPrintable(QString::number(lines)));
    QVERIFY2(batches > 0 && batches < lines / 20, qPrintable(QString::number(batches)));
    for (int i : {0, 999, 1999}) {
      QVERIFY(log.contains(QString("\n\t%1/Big/Sources/File%2.m\n").arg(root).arg(i)));
      QVERIFY(log.contains(QString("\nCopied File: %1/Big/Big/Sources/File%2.m").arg(root).arg(i)));
    }
  }

  // A second project lets the first one's archive and nodes go, once the browser shows the
  // second.
  void theNextProjectLetsThePreviousOneGo() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    fs::copy(BINDLE_FIXTURES "/app/Tiny", root.toStdString() + "/Tiny", fs::copy_options::recursive);
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    window.treeView().expandAll();
    window.treeView().setCurrentIndex(window.model().indexForRows({0, 0, 0}));
    window.treeFindField().setText("main.m");
    QVERIFY(window.findInTree());
    std::weak_ptr<PBXArchive> first = window.delegate().pbxArchive;
    std::weak_ptr<ProjectNode> root0 = first.lock()->rootObject();
    QVERIFY(!first.expired());

    QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj"}));
    QTRY_VERIFY(first.expired());
    QVERIFY(root0.expired());
    QCOMPARE(window.detailsView().topLevelItemCount(), 0);
  }

  // Queued together, they run in order; each starts after a header line of its own, and the
  // last is what the browser shows.
  void runsQueueInOrderAndTheLogKeepsEveryRun() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj"}));
    const QString firstLog = window.logView().logText();
    QVERIFY(firstLog.startsWith("\n" + root + "/Tiny/main.c\nTwo\\nLines"));

    QSignalSpy started(window.findChild<RunController*>(), &RunController::runStarted);
    QVERIFY(runAll(window, {root + "/Missing.xcodeproj", root + "/Shared/Shared.xcodeproj"}));
    QCOMPARE(started.count(), 2);
    QCOMPARE(started.at(0).at(0).toString(), root + "/Missing.xcodeproj");
    QCOMPARE(started.at(1).at(0).toString(), root + "/Shared/Shared.xcodeproj");
    const QString log = window.logView().logText();
    QVERIFY(log.startsWith(firstLog + "\nCouldn't Open Project: " + root + "/Missing.xcodeproj\nFirst"));

    int headers = 0;
    const LogView& logView = window.logView();
    for (qsizetype line = 0; line < logView.lineCount(); ++line) {
      const QString text = logView.lineText(line);
      if (text.startsWith(" Tiny.xcodeproj ") || text.startsWith(" Missing.xcodeproj ") ||
          text.startsWith(" Shared.xcodeproj ")) {
        QCOMPARE(logView.lineKind(line), LogView::LineKind::Header);
        ++headers;
      }
    }
    QCOMPARE(headers, 3);
    QCOMPARE(window.model().itemForIndex(window.model().index(0, 0)), window.delegate().pbxArchive.get());
    QCOMPARE(window.messageBar().isVisibleTo(&window), false);  // the later run dismissed it
  }

  // A project that cannot be read: its reason in the message bar, an empty tree, a summary.
  void eachErrorShowsItsReasonAndAnEmptyTree_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not found") << "/Missing.xcodeproj"
                               << "Missing.xcodeproj: not found";
    QTest::newRow("no project file") << "/NoProjectFile.xcode"
                                     << "NoProjectFile.xcode: a folder without project.pbxproj";
    QTest::newRow("a folder") << "/Plain"
                              << "/Plain";
    QTest::newRow("not a property list") << "/NotPlist.xcodeproj"
                                         << "NotPlist.xcodeproj/project.pbxproj: not a property list: line 4, column";
    QTest::newRow("no dictionary at the top") << "/ArrayTop.pbproj"
                                              << "ArrayTop.pbproj/project.pbxproj: not a dictionary";
    QTest::newRow("not a project") << "/OtherRoot.xcodeproj"
                                   << "OtherRoot.xcodeproj/project.pbxproj: not a project";
    QTest::newRow("an empty file") << "/Empty.xcodeproj"
                                   << "Empty.xcodeproj/project.pbxproj: is empty";
  }
  void eachErrorShowsItsReasonAndAnEmptyTree() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    testsupport::writeFile(root.toStdString() + "/Empty.xcodeproj/project.pbxproj", "");
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&window.model(), &QAbstractItemModel::modelReset);
    QVERIFY(runAll(window, {root + path}));

    const std::shared_ptr<const RunResult>& result = window.lastResult();
    QVERIFY(result && result->openFailure);
    QVERIFY(window.messageBar().isVisibleTo(&window));
    QCOMPARE(window.messageBar().text(), QString::fromStdString(result->openFailure->message));
    QVERIFY2(window.messageBar().text().contains(reason), qPrintable(window.messageBar().text()));
    QCOMPARE(window.model().rowCount(), 0);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(window.summaryText(), path.mid(1) + " could not be opened.");
    QCOMPARE(window.problemsView().topLevelItem(0)->child(0)->text(1), window.messageBar().text());

    window.messageBar().dismiss();
    QVERIFY(!window.messageBar().isVisibleTo(&window));
  }

  void cancelStopsTheRunAndDropsTheQueue() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    RunController* runs = window.findChild<RunController*>();
    QSignalSpy started(runs, &RunController::runStarted);
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    window.openPath(root + "/Tiny/Tiny.xcodeproj");
    window.openPath(root + "/Shared/Shared.xcodeproj");
    QVERIFY(window.cancelAction().isEnabled());
    QVERIFY(started.wait(5000));
    window.cancelRuns();
    QVERIFY(runs->cancelRequested());
    QVERIFY(finished.wait(10000));
    QCOMPARE(started.count(), 1);  // the queued run was dropped
    QVERIFY(!window.isBusy());
    QVERIFY(!window.cancelAction().isEnabled());
    QVERIFY(!window.logView().logText().contains("Shared"));
  }

  // Cancelled as soon as it starts: no entry is copied, one line says so, and the summary
  // says it was cancelled without counting the cancel as a failure, as the CLI does.
  void cancelBeforeTheCopyWritesTheCancelledLine() {
    testsupport::TempFolder dir;
    const QString root = QString::fromStdString(dir.path());
    const QString package = writeBigProject(root, 40, 1000);
    BindleWindow window;
    RunController* runs = window.findChild<RunController*>();
    connect(runs, &RunController::runStarted, &window, &BindleWindow::cancelRuns);
    QVERIFY(runAll(window, {package}));

    const std::shared_ptr<const RunResult>& result = window.lastResult();
    QVERIFY(result && result->gather);
    QVERIFY(result->gather->summary.cancelled);
    QCOMPARE(result->gather->summary.copied, std::size_t(0));
    const QString log = window.logView().logText();
    QCOMPARE(log.count("\nCancelled: "), 1);
    QVERIFY2(log.contains(QRegularExpression("\nCancelled: 0 of \\d+ entries copied")), qPrintable(log.right(200)));
    QVERIFY2(window.summaryText().endsWith(" · cancelled"), qPrintable(window.summaryText()));
    QVERIFY2(window.summaryText().contains(", 0 failed"), qPrintable(window.summaryText()));
    QVERIFY(!QFileInfo::exists(root + "/Big/Big/Sources/File0.m"));
  }

  // Cancelled while it copies: it stops after the files being copied, and every file it
  // left is whole.
  void cancelDuringTheCopyLeavesNoPartialFile() {
    testsupport::TempFolder dir;
    const QString root = QString::fromStdString(dir.path());
    const QString package = writeBigProject(root, 400, 128 * 1024);
    BindleWindow window;
    RunController* runs = window.findChild<RunController*>();
    connect(runs, &RunController::progressChanged, &window, [&](const copier::GatherProgress& progress) {
      if (progress.phase == copier::GatherProgress::Phase::Copying) window.cancelRuns();
    });
    QVERIFY(runAll(window, {package}));
    const std::shared_ptr<const RunResult>& result = window.lastResult();
    QVERIFY(result && result->gather);
    const bool cancelled = result->gather->summary.cancelled;
    QCOMPARE(window.logView().logText().count("\nCancelled: "), cancelled ? 1 : 0);
    if (cancelled) QVERIFY(result->gather->summary.copied < 401);
    verifyNoPartialFile(root + "/Big/Big", root + "/Big/Sources");
  }

  // An archive run cancelled at once is given up: the status line and its tooltip say no
  // archive was written, with no path to one, and no file is said to be gathered into it.
  void aCancelledArchiveSaysNoArchiveWasWritten() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj"}));
    RunController* runs = window.findChild<RunController*>();
    connect(runs, &RunController::runStarted, &window, &BindleWindow::cancelRuns);
    const QString archive = root + "/Tiny.zip";
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    window.gatherIntoArchive(archive);
    QVERIFY(finished.wait(10000));

    const std::shared_ptr<const RunResult>& result = window.lastResult();
    QVERIFY(result && result->gather);
    QCOMPARE(result->gather->notWritten, std::string("the run was cancelled, so no archive was written"));
    QVERIFY(!QFileInfo::exists(archive));
    QVERIFY2(window.summaryText().endsWith(" · the run was cancelled, so no archive was written"),
             qPrintable(window.summaryText()));
    QVERIFY(!window.summaryText().contains(" · cancelled"));
    QLabel* summary = nullptr;
    for (QLabel* label : window.runStatus().findChildren<QLabel*>()) {
      if (label->accessibleName() == "Summary of the last run") summary = label;
    }
    QVERIFY(summary);
    QCOMPARE(summary->toolTip(), QString("the run was cancelled, so no archive was written"));
    QVERIFY(window.gatheredFolder().isEmpty());
    window.treeView().expandAll();
    window.treeView().setCurrentIndex(rowWithText(window.model(), "PBXFileReference { path = main.c"));
    QCOMPARE(window.detailsView().valueOf("Gathered"), QString("no: the run was cancelled, so no archive was written"));
  }

  // The window's gather options reach the gather: a file that differs in the gathered folder
  // is reported without "Refresh Differing Files", with the menu item that replaces it named
  // in the system log and the problems, and replaced with it; an archive run writes (or
  // reports) the archive it was given.
  void theGatherOptionsReachTheGather() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QVERIFY(window.refreshAction().text().remove('&') == "Refresh Differing Files");
    window.refreshAction().setChecked(false);
    QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj"}));
    const QString gathered = root + "/Tiny/Tiny/main.c";
    QCOMPARE(readFile(gathered), readFile(root + "/Tiny/main.c"));
    testsupport::writeFile((root + "/Tiny/main.c").toStdString(), "int main(void) { return 1; }\n");

    std::mutex notesMutex;  // the copy's workers write the system log
    std::vector<std::string> notes;
    platform::LogSink previous = platform::setLogSink([&](std::string_view note) {
      std::lock_guard lock(notesMutex);
      notes.emplace_back(note);
    });
    const bool ran = runAll(window, {root + "/Tiny/Tiny.xcodeproj"});
    platform::setLogSink(std::move(previous));
    QVERIFY(ran);
    QVERIFY(window.logView().logText().contains("\nCouldn't Copy: " + gathered));
    QVERIFY(readFile(gathered) != readFile(root + "/Tiny/main.c"));
    QVERIFY(window.summaryText().contains(", 1 failed"));
    const std::string note =
        "Couldn't Copy " + gathered.toStdString() +
        ": exists and differs; turn on Project > Refresh Differing Files and gather again to replace it";
    QVERIFY2(std::find(notes.begin(), notes.end(), note) != notes.end(), note.c_str());
    QTreeWidgetItem* failed = window.problemsView().topLevelItem(0);
    QCOMPARE(failed->text(0), QString("Failed · 1 differs from the source: turn on Project > Refresh Differing Files "
                                      "and gather again to replace it"));
    QCOMPARE(failed->child(0)->text(1),
             QString("exists and differs; turn on Project > Refresh Differing Files and gather again to replace it"));
    QCOMPARE(ProblemsView::reasonOf(failed->child(0)), QString("exists and differs"));

    window.refreshAction().setChecked(true);
    QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj"}));
    QCOMPARE(readFile(gathered), readFile(root + "/Tiny/main.c"));
    QVERIFY(window.summaryText().contains(", 0 failed"));
    window.refreshAction().setChecked(false);

    const QString archive = root + "/Tiny.zip";
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    window.gatherIntoArchive(archive);
    QVERIFY(finished.wait(10000));
    QVERIFY2(QFileInfo::exists(archive) || window.logView().logText().endsWith("\nCouldn't Copy: " + archive),
             qPrintable(window.logView().logText().right(300)));
  }

  // Closing during a run asks first; a yes cancels, and the window closes once it stopped.
  void closingDuringARunAsksWhetherToCancel() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    window.show();
    int asked = 0;
    bool answer = false;
    window.confirmCancelOnClose = [&] {
      ++asked;
      return answer;
    };
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    window.openPath(root + "/Tiny/Tiny.xcodeproj");
    QVERIFY(!window.close());
    QCOMPARE(asked, 1);
    QVERIFY(window.isVisible());
    answer = true;
    QVERIFY(!window.close());  // not yet: the run stops first
    QCOMPARE(asked, 2);
    QVERIFY(finished.wait(10000));
    QTRY_VERIFY(!window.isVisible());

    // A run that ends while the question is open: the window closes at once on a yes.
    window.show();
    window.openPath(root + "/Tiny/Tiny.xcodeproj");
    window.confirmCancelOnClose = [&] {
      QSignalSpy ended(&window, &BindleWindow::runsFinished);
      [&] { QVERIFY(ended.wait(10000)); }();
      return true;
    };
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
  }

  // The tree's rows, the details of a selected file reference, and a followed reference.
  void theDetailsViewShowsTheSelectedObject() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    ProjectTreeModel& model = window.model();
    window.treeView().expandAll();
    const QModelIndex file = rowWithText(model, "PBXFileReference { path = AppDelegate.m");
    QVERIFY2(file.isValid(), "no row for AppDelegate.m");
    window.treeView().setCurrentIndex(file);

    DetailsView& details = window.detailsView();
    QCOMPARE(details.valueOf("Class"), QString("PBXFileReference"));
    QCOMPARE(details.valueOf("Description"), description(file));
    QCOMPARE(details.valueOf("Object ID"), QString("1D3623250D0F684500981E51"));
    QCOMPARE(details.valueOf("Full path"), root + "/Demo/Sources/AppDelegate.m");
    QCOMPARE(details.valueOf("Resolved by"), QString("sourceTree <group> (Relative to Enclosing Group)"));
    // Every stored key, in the file's order.
    QStringList keys;
    for (int i = 0; i < details.topLevelItemCount(); ++i) keys << details.topLevelItem(i)->text(0);
    const QStringList stored{"isa", "fileEncoding", "lastKnownFileType", "path", "sourceTree"};
    QCOMPARE(keys.mid(keys.indexOf("isa")), stored);
    QCOMPARE(details.valueOf("lastKnownFileType"), QString("sourcecode.c.objc"));
    QCOMPARE(details.valueOf("Gathered"), "yes: copied to " + root + "/Demo/Demo/Sources/AppDelegate.m");

    // A framework in a named source tree is never collected.
    window.treeView().setCurrentIndex(rowWithText(model, "PBXFileReference { path = System/Library"));
    QCOMPARE(details.valueOf("Full path"), QString("$(SDKROOT)/System/Library/Frameworks/CoreGraphics.framework"));
    QCOMPARE(details.valueOf("Gathered"), QString("no: it lies in a folder outside the project"));

    // The project's mainGroup is a link to the group's row; copying a value puts it on the
    // clipboard as shown.
    window.treeView().setCurrentIndex(model.indexForRows({0, 0}));
    QTreeWidgetItem* mainGroup = details.findItems("mainGroup", Qt::MatchExactly).value(0);
    QVERIFY(mainGroup);
    QCOMPARE(mainGroup->text(1), QString("29B97314FDCFA39411CA2CEA"));
    QVERIFY(mainGroup->font(1).underline());
    details.setCurrentItem(mainGroup);
    details.copyCurrentValue();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("29B97314FDCFA39411CA2CEA"));
    emit details.itemClicked(mainGroup, 1);
    QCOMPARE(window.treeView().currentIndex(), model.indexForRows({0, 0, 0}));
    QCOMPARE(details.valueOf("Object ID"), QString("29B97314FDCFA39411CA2CEA"));
    QCOMPARE(details.valueOf("name"), QString("Demo"));
  }

  // A search by name, by class or by ID selects the match, opening its parents, and steps
  // through the matches in the tree's order.
  void findInTheTreeSelectsAndOpensTheMatch() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    QTreeView& tree = window.treeView();

    struct Case {
      QString query;
      QString expected;  // the start of the selected row's description
    };
    const Case cases[] = {
        {"info.plist", "PBXFileReference { path = Info.plist"},
        {"8D1107310486CEB800E47090", "PBXFileReference { path = Info.plist"},
        {"PBXNativeTarget", "PBXNativeTarget"},
        // The row's own text: its kind.
        {"frameworks phase", "PBXFrameworksBuildPhase"},
    };
    for (const Case& c : cases) {
      window.treeFindField().setText(c.query);
      QVERIFY2(window.findInTree(), qPrintable(c.query));
      const QModelIndex current = tree.currentIndex();
      QVERIFY2(description(current).startsWith(c.expected), qPrintable(c.query + ": " + description(current)));
      for (QModelIndex up = current.parent(); up.isValid(); up = up.parent()) QVERIFY(tree.isExpanded(up));
    }

    // A node that sits in several places (main.m, under its group and under its build file)
    // is found at its first; its build file, which shows its name, is the next match; then
    // the search wraps around. The four build files are four matches, stepped through in the
    // tree's order, wrapping around.
    window.treeFindField().setText("main.m");
    QVERIFY(window.findInTree());
    const QModelIndex mainM = tree.currentIndex();
    QCOMPARE(text(mainM), QString("main.m — File"));
    QCOMPARE(mainM.parent().parent().parent(), window.model().indexForRows({0, 0}));
    QVERIFY(window.findInTree());
    QCOMPARE(text(tree.currentIndex()), QString("main.m — Build file"));
    QVERIFY(window.findInTree());
    QCOMPARE(tree.currentIndex(), mainM);
    QCOMPARE(window.treeFindBar().findChild<QLabel*>()->text(), QString("1 of 2"));
    window.treeFindField().setText("PBXBuildFile");
    QVERIFY(window.findInTree());
    const QModelIndex first = tree.currentIndex();
    QVERIFY(window.findInTree());
    const QModelIndex second = tree.currentIndex();
    QVERIFY(first != second);
    QVERIFY(window.findInTree(true));
    QCOMPARE(tree.currentIndex(), first);

    window.treeFindField().setText("NoSuchThing");
    QVERIFY(!window.findInTree());
  }

  // "Couldn't" lines in the error colour, the failures filter, find, and Save's text.
  void theLogMarksFailuresFiltersAndFinds() {
    LogView log;
    log.resize(600, 300);
    log.show();
    log.appendRunHeader("App.xcodeproj");
    log.appendText("\n/p/a.c\n\t\tCouldn't read sub-project: /p/S.xcodeproj/project.pbxproj\n/p/b.c");
    log.appendText("\nCouldn't Copy: /p/App/App/b.c\nCopied File: /p/App/App/a.c");
    log.appendRunHeader("Next.xcodeproj");
    log.appendText("\nCouldn't Open Project: /q/project.pbxproj");
    QCOMPARE(log.logText(), QString("\n/p/a.c\n\t\tCouldn't read sub-project: /p/S.xcodeproj/project.pbxproj\n/p/b.c"
                                    "\nCouldn't Copy: /p/App/App/b.c\nCopied File: /p/App/App/a.c"
                                    "\nCouldn't Open Project: /q/project.pbxproj"));

    const QColor plain = log.palette().color(QPalette::Text);
    QStringList coloured;
    for (qsizetype line = 0; line < log.lineCount(); ++line) {
      if (log.lineKind(line) != LogView::LineKind::Header && log.lineColour(line) != plain) {
        coloured << log.lineText(line);
      }
    }
    QCOMPARE(coloured, QStringList({"\t\tCouldn't read sub-project: /p/S.xcodeproj/project.pbxproj",
                                    "Couldn't Copy: /p/App/App/b.c", "Couldn't Open Project: /q/project.pbxproj"}));

    log.setFailuresOnly(true);
    QStringList visible;
    for (qsizetype line = 0; line < log.lineCount(); ++line) {
      if (log.isLineShown(line) && !log.lineText(line).isEmpty()) visible << log.lineText(line).trimmed();
    }
    QCOMPARE(visible.size(), 5);  // two headers, three failures
    QVERIFY(visible.contains("Couldn't Copy: /p/App/App/b.c"));
    // The filter hides, it does not take away.
    QCOMPARE(log.logText().count('\n'), 6);

    // Find goes forwards and backwards and wraps; a match on a hidden line leaves the filter.
    QVERIFY(log.findText("/p/b.c"));
    QVERIFY(!log.failuresOnly());
    QCOMPARE(log.selectedText(), QString("/p/b.c"));
    QCOMPARE(log.lineText(log.cursorLine()), QString("/p/b.c"));
    QVERIFY(log.findText("couldn't"));
    QCOMPARE(log.lineText(log.cursorLine()), QString("Couldn't Copy: /p/App/App/b.c"));
    QCOMPARE(log.selectedText(), QString("Couldn't"));
    QVERIFY(log.findText("couldn't", true));
    QVERIFY(log.lineText(log.cursorLine()).contains("sub-project"));
    QVERIFY(log.findText("couldn't", true));
    QVERIFY(log.lineText(log.cursorLine()).startsWith("Couldn't Open Project"));
    QCOMPARE(log.highlightsInView(), 3);
    QVERIFY(!log.findText("absent"));

    log.clearLog();
    QCOMPARE(log.logText(), QString());
  }

  // Find in Log opens its bar with the selected text, Return and Shift+Return step through the
  // matches, Esc closes the bar and takes the highlight away. Find in Tree's bar stays.
  void theFindBarsFindAndClose() {
    BindleWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LogView& log = window.logView();
    log.appendText("\nCouldn't Copy: /p/a\n/p/b\nCouldn't Copy: /p/c");
    QLineEdit& field = window.logFindField();
    QVERIFY(!field.isVisible());
    QVERIFY(log.findText("/p/b"));
    window.showFindInLog();
    QVERIFY(field.isVisible());
    QCOMPARE(field.text(), QString("/p/b"));
    field.clear();
    QTest::keyClicks(&field, "couldn't");
    QCOMPARE(log.highlightsInView(), 2);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(log.cursorLine(), 3);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(log.cursorLine(), 1);
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(log.cursorLine(), 3);
    field.setText("absent");
    QTest::keyClick(&field, Qt::Key_Return);
    QLabel* status = nullptr;
    for (QLabel* label : window.findChildren<QLabel*>()) {
      if (label->accessibleName() == "Log search result") status = label;
    }
    QVERIFY(status);
    QCOMPARE(status->text(), QString("Not found"));
    QTest::keyClick(&field, Qt::Key_Escape);
    QVERIFY(!field.isVisible());
    QCOMPARE(log.highlightsInView(), 0);

    QLineEdit& tree = window.treeFindField();
    QVERIFY(tree.isVisible());
    QTest::keyClick(&tree, Qt::Key_Escape);
    QVERIFY(tree.isVisible());
  }

  // The mouse and the keys select what is shown, and Copy puts exactly that on the clipboard.
  void theLogSelectsAndCopiesWhatItShows() {
    LogView log;
    log.resize(600, 300);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.appendRunHeader("App.xcodeproj");
    log.appendText("\n/p/a.c\nCouldn't Copy: /p/b.c\n/p/c.c");
    // Rows: the header, the empty line the log begins with, then one row per line.
    const QFontMetrics metrics(log.font());
    const auto at = [&](int row, int column) {
      return QPoint(4 + column * metrics.horizontalAdvance(QLatin1Char('M')) + 1,
                    4 + row * metrics.lineSpacing() + metrics.lineSpacing() / 2);
    };
    QClipboard* clipboard = QApplication::clipboard();

    QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, at(2, 0));
    QVERIFY(!log.hasSelection());
    QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(3, 8));
    QCOMPARE(log.selectedText(), QString("/p/a.c\nCouldn't"));
    QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QString("/p/a.c\nCouldn't"));

    QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, at(3, 11));
    QCOMPARE(log.selectedText(), QString("Copy"));

    QTest::keyClick(&log, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&log, Qt::Key_Down);
    QTest::keyClick(&log, Qt::Key_Down);
    QTest::keyClick(&log, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(log.selectedText(), QString("/p/a.c"));
    QTest::keyClick(&log, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(log.selectedText(), QString("/p/a.c\nCouldn"));
    QTest::keyClick(&log, Qt::Key_Left);
    QVERIFY(!log.hasSelection());

    log.selectAll();
    QCOMPARE(log.selectedText(), QString(" App.xcodeproj \n\n/p/a.c\nCouldn't Copy: /p/b.c\n/p/c.c"));
    // With the filter on, the hidden lines are neither selected nor copied, and the keys step
    // over them.
    log.setFailuresOnly(true);
    log.selectAll();
    log.copy();
    QCOMPARE(clipboard->text(), QString(" App.xcodeproj \nCouldn't Copy: /p/b.c"));
    QTest::keyClick(&log, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(&log, Qt::Key_Down);
    QCOMPARE(log.lineText(log.cursorLine()), QString("Couldn't Copy: /p/b.c"));
    QTest::keyClick(&log, Qt::Key_Down);
    QCOMPARE(log.lineText(log.cursorLine()), QString("Couldn't Copy: /p/b.c"));

    // Assistive technology reads the text by offsets and moves the selection.
    log.setFailuresOnly(false);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&log);
    QVERIFY(accessible && accessible->textInterface());
    QAccessibleTextInterface* text = accessible->textInterface();
    const QString shown = " App.xcodeproj \n\n/p/a.c\nCouldn't Copy: /p/b.c\n/p/c.c";
    QCOMPARE(text->characterCount(), shown.size());
    QCOMPARE(text->text(0, text->characterCount()), shown);
    text->setSelection(0, shown.indexOf("/p/b.c"), shown.size());
    QCOMPARE(log.selectedText(), QString("/p/b.c\n/p/c.c"));
    QCOMPARE(text->cursorPosition(), shown.size());
  }

  // Far back in a long log, packed away, a name of accented, CJK and astral characters is
  // found, selected, copied and read by offsets as it was written.
  void aLongLogFindsAndCopiesWhatItWasGiven() {
    LogView log;
    log.resize(600, 300);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    const QString name = "/p/Café 日本 \U0001F600.c";
    log.appendText("\n/p/first.c\nCouldn't Copy: " + name);
    QString rest;
    for (int i = 0; i < 20000; ++i) rest += QString("\nCopied File: /p/App/Sources/File%1.c").arg(i);
    log.appendText(rest);
    QVERIFY(log.findText("CAFÉ 日本 \U0001F600"));
    QCOMPARE(log.cursorLine(), 2);
    QCOMPARE(log.selectedText(), QString("Café 日本 \U0001F600"));
    log.copy();
    QCOMPARE(QApplication::clipboard()->text(), QString("Café 日本 \U0001F600"));
    // Left steps over the astral character whole; Shift+End takes the rest of the line.
    QTest::keyClick(&log, Qt::Key_Left);
    QTest::keyClick(&log, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(log.selectedText(), QString("\U0001F600.c"));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&log)->textInterface();
    const int at = static_cast<int>(log.anchorOffset() - name.indexOf("\U0001F600"));
    QCOMPARE(text->text(at, at + int(name.size())), name);
    QCOMPARE(text->characterCount(), int(("\n/p/first.c\nCouldn't Copy: " + name + rest).size()));
    // The failures only: the one line, whole.
    log.setFailuresOnly(true);
    log.selectAll();
    QCOMPARE(log.selectedText(), "Couldn't Copy: " + name);
    QVERIFY(log.logText().endsWith(rest));
  }

  // A drag held below the view scrolls it on, and the selection grows with it.
  void aDragPastTheEdgeScrollsTheLog() {
    LogView log;
    log.resize(400, 200);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QString text;
    for (int i = 0; i < 300; ++i) text += QString("\nline %1").arg(i);
    log.appendText(text);
    QTest::keyClick(&log, Qt::Key_Home, Qt::ControlModifier);
    QScrollBar* bar = log.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    const QPoint inside(20, 10);
    QTest::mousePress(log.viewport(), Qt::LeftButton, {}, inside);
    QTest::mouseMove(log.viewport(), QPoint(20, log.viewport()->height() + 40));
    QTRY_VERIFY(bar->value() > 20);
    QTest::mouseRelease(log.viewport(), Qt::LeftButton, {}, QPoint(20, log.viewport()->height() + 40));
    const int stopped = bar->value();
    QTest::qWait(150);
    QCOMPARE(bar->value(), stopped);                               // released: it scrolls no further
    QVERIFY(log.selectedText().startsWith("\nline 0\nline 1\n"));  // the log begins with a line feed
    QVERIFY(log.cursorLine() > 20);
    QVERIFY(log.cursorLine() >= bar->value());
  }

  // Batches that split a log mid-way come together byte for byte, whatever the cut.
  void theLogRejoinsBatchesExactly() {
    const QString whole = "\nTiny\n\t/p/main.c\n\n--------------------\n\nDest Folder: /p/T\nCouldn't Copy: /p/T/x";
    for (int cut = 0; cut <= whole.size(); ++cut) {
      LogView log;
      log.appendText(whole.left(cut));
      log.appendText(whole.mid(cut));
      QCOMPARE(log.logText(), whole);
    }
  }

  void keysMoveThroughTheLog() {
    LogView log;
    log.resize(400, 200);
    log.show();
    QString text;
    for (int i = 0; i < 500; ++i) text += QString("\nline %1").arg(i);
    log.appendText(text);
    QScrollBar* bar = log.verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());  // it followed the end
    // and keeps following, batch after batch, showing the first column.
    for (int batch = 0; batch < 50; ++batch) {
      log.appendText(
          QString("\nCopied File: /a/rather/long/path/that/runs/past/the/right/edge/of/the/view/%1.c").arg(batch));
      QVERIFY2(bar->value() >= bar->maximum() - 1, qPrintable(QString::number(batch)));
    }
    QCOMPARE(log.horizontalScrollBar()->value(), 0);
    QTest::keyClick(&log, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(log.cursorLine(), 0);
    QCOMPARE(log.cursorColumn(), 0);
    QTest::keyClick(&log, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(log.cursorLine(), log.lineCount() - 1);
    QCOMPARE(log.cursorColumn(), log.lineText(log.lineCount() - 1).size());
    QVERIFY(log.viewport()->rect().contains(log.cursorRect()));
    // Not at the end: more text does not pull the view down.
    bar->setValue(10);
    log.appendText("\nmore");
    QCOMPARE(bar->value(), 10);
  }

  void theLogFollowsADarkPalette() {
    LogView log;
    QPalette dark = log.palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    log.appendText("\nCouldn't Copy: /p/x");
    const auto colour = [&] { return log.lineColour(log.lineCount() - 1); };
    const int lightLightness = colour().lightness();
    log.setPalette(dark);
    QVERIFY(colour().lightness() > 128);
    QVERIFY(colour().lightness() > lightLightness);
  }

  // Only project packages and project.pbxproj files are taken, by the drop and by its feedback.
  void dropsTakeOnlyProjects() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    struct Case {
      QList<QUrl> urls;
      bool accepted;
    };
    const Case cases[] = {
        {{QUrl::fromLocalFile(root + "/Tiny/main.c")}, false},
        {{QUrl::fromLocalFile(root + "/Plain/")}, false},
        {{QUrl::fromLocalFile(root + "/App.XCODEPROJ")}, false},
        {{QUrl("https://example.invalid/x.xcodeproj")}, false},
        {{QUrl::fromLocalFile(root + "/Missing.xcodeproj")}, false},
        {{QUrl::fromLocalFile(root + "/Tiny/main.c"), QUrl::fromLocalFile(root + "/Tiny/Tiny.xcodeproj/")}, true},
        {{QUrl::fromLocalFile(root + "/Shared/Shared.xcodeproj/project.pbxproj")}, true},
        // A folder that holds exactly one package goes to the run, which opens the package.
        {{QUrl::fromLocalFile(root + "/Tiny/")}, true},
    };
    for (const Case& c : cases) {
      QMimeData mime;
      mime.setUrls(c.urls);
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &enter);
      QCOMPARE(enter.isAccepted(), c.accepted);
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&window, &drop);
      QCOMPARE(drop.isAccepted(), c.accepted);
      QCOMPARE(window.isBusy(), c.accepted);
      if (window.isBusy()) QVERIFY(QSignalSpy(&window, &BindleWindow::runsFinished).wait(10000));
    }
    // The accepted drops ran, the package without its trailing "/"; main.c never did.
    const QString log = window.logView().logText();
    QVERIFY(log.contains("\nCopied File: " + root + "/Tiny/Tiny/Tiny.xcodeproj"));
    QVERIFY(log.contains("\nCopied File: " + root + "/Shared/Shared/Shared.xcodeproj"));
    QVERIFY(!log.contains("main.c/"));
  }

  void fileOpenEventsAreRuns() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    FileOpenEventFilter filter(window);
    qApp->installEventFilter(&filter);
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    QFileOpenEvent open(root + "/Gone.pbproj");
    QCoreApplication::sendEvent(qApp, &open);
    qApp->removeEventFilter(&filter);
    QVERIFY(finished.wait(10000));
    QCOMPARE(window.logView().logText(), "\nCouldn't Open Project: " + root + "/Gone.pbproj");
  }

  // What one window remembers, the next one finds: size and place, the splitters, the
  // refresh option and the recent projects, all in the application's own settings file.
  void settingsAreRestored() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    QByteArray mainSplitter;
    {
      BindleWindow window;
      window.resize(777, 555);
      window.findChild<QSplitter*>("mainSplitter")->setSizes({200, 500});
      mainSplitter = window.findChild<QSplitter*>("mainSplitter")->saveState();
      window.refreshAction().setChecked(true);
      QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj", root + "/Shared/Shared.xcodeproj"}));
      window.saveSettings();
    }
    QVERIFY(QFile::exists(settings::folder() + "/Bindle.conf"));
    BindleWindow window;
    QCOMPARE(window.size(), QSize(777, 555));
    QCOMPARE(window.findChild<QSplitter*>("mainSplitter")->saveState(), mainSplitter);
    QVERIFY(window.refreshAction().isChecked());
    QCOMPARE(window.recentFiles().mid(0, 2),
             QStringList({root + "/Shared/Shared.xcodeproj", root + "/Tiny/Tiny.xcodeproj"}));
    window.refreshAction().setChecked(false);
    window.saveSettings();
  }

  // Open Recent: only the projects that opened, by the path that opened, each told apart from
  // the others by the end of its path, with the whole path as its tip; gone ones drop out.
  void openRecentHoldsTheProjectsThatOpened() {
    testsupport::TempFolder dir;
    const QString root = QString::fromStdString(dir.path());
    for (const char* folder : {"A", "B"}) {
      fs::create_directories(dir.path() + "/" + folder);
      fs::copy(BINDLE_FIXTURES "/app/Tiny", dir.path() + "/" + folder + "/Tiny", fs::copy_options::recursive);
    }
    fs::copy(BINDLE_FIXTURES "/app/Shared", dir.path() + "/Shared", fs::copy_options::recursive);
    recentfiles::clear();
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/A/Tiny/Tiny.xcodeproj", root + "/Missing.xcodeproj", "--version",
                            root + "/B/Tiny/Tiny.xcodeproj/project.pbxproj", root + "/Shared/Shared.xcodeproj"}));
    const QStringList opened{root + "/Shared/Shared.xcodeproj", root + "/B/Tiny/Tiny.xcodeproj/project.pbxproj",
                             root + "/A/Tiny/Tiny.xcodeproj"};
    QCOMPARE(window.recentFiles(), opened);

    QMenu* recent = nullptr;
    for (QMenu* menu : window.findChildren<QMenu*>()) {
      if (menu->title() == "Open &Recent") recent = menu;
    }
    QVERIFY(recent);
    const auto shown = [&] {
      emit recent->aboutToShow();
      QStringList entries;
      for (QAction* action : recent->actions()) {
        if (!action->isSeparator()) entries << action->text() + " | " + action->toolTip();
      }
      return entries;
    };
    QCOMPARE(shown(),
             QStringList({"Shared.xcodeproj | " + opened[0], "B/Tiny/Tiny.xcodeproj/project.pbxproj | " + opened[1],
                          "A/Tiny/Tiny.xcodeproj | " + opened[2], "Clear Menu | Clear Menu"}));
    // A project that is gone is not offered, and its name no longer needs its folder.
    fs::remove_all(dir.path() + "/B");
    QCOMPARE(shown(), QStringList({"Shared.xcodeproj | " + opened[0], "Tiny.xcodeproj | " + opened[2],
                                   "Clear Menu | Clear Menu"}));
  }

  void theMenuNamesEachRecentProjectDistinctly() {
    struct Case {
      QStringList paths;
      QStringList labels;
    };
    const Case cases[] = {
        {{"/p/Tools/App/App.xcodeproj", "/p/Other/App/App.xcodeproj", "/p/Lib/Lib.xcodeproj"},
         {"Tools/App/App.xcodeproj", "Other/App/App.xcodeproj", "Lib.xcodeproj"}},
        // One path is the end of the other: the shorter shows whole.
        {{"/App/App.xcodeproj", "/x/App/App.xcodeproj"}, {"/App/App.xcodeproj", "/x/App/App.xcodeproj"}},
        {{"/a/b/c/App.xcodeproj", "/a/d/c/App.xcodeproj", "/e/App.xcodeproj"},
         {"b/c/App.xcodeproj", "d/c/App.xcodeproj", "/e/App.xcodeproj"}},
        // A project file goes by its package, and the same package opened both ways shows whole.
        {{"/p/A/App.xcodeproj/project.pbxproj", "/p/B/App.xcodeproj", "/q/Lib.pbproj/project.pbxproj"},
         {"A/App.xcodeproj/project.pbxproj", "B/App.xcodeproj", "Lib.pbproj/project.pbxproj"}},
        {{"/p/App.xcodeproj/project.pbxproj", "/p/App.xcodeproj"},
         {"/p/App.xcodeproj/project.pbxproj", "/p/App.xcodeproj"}},
        {{}, {}},
    };
    for (const Case& c : cases) QCOMPARE(recentfiles::labels(c.paths), c.labels);
  }

  // A run that opened something other than the path given says so, as information; Open
  // Recent and Gather take the path that opened.
  void aRunsNoteShowsAsInformation() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    recentfiles::clear();
    BindleWindow window;
    RunController* runs = window.findChild<RunController*>();
    auto result = std::make_shared<RunResult>();
    result->openedPath = root.toStdString() + "/Tiny/Tiny.xcodeproj";
    result->openNote = "Opened Tiny.xcodeproj, the one project in " + root.toStdString() + "/Tiny";
    emit runs->runStarted(root + "/Tiny");
    emit runs->runFinished(root + "/Tiny", result);
    QVERIFY(window.messageBar().isVisibleTo(&window));
    QVERIFY(!window.messageBar().isError());
    QCOMPARE(window.messageBar().text(), QString::fromStdString(*result->openNote));
    QCOMPARE(window.recentFiles(), QStringList{root + "/Tiny/Tiny.xcodeproj"});

    // The next failure is an error again.
    QVERIFY(runAll(window, {root + "/Missing.xcodeproj"}));
    QVERIFY(window.messageBar().isError());
    QCOMPARE(window.recentFiles(), QStringList{root + "/Tiny/Tiny.xcodeproj"});
  }

  // Show Gathered Folder hands the gathered folder to the file manager, not to a URL handler.
  void showGatheredFolderAsksTheFileManager() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QStringList shown;
    window.showInFileManager = [&](const QString& folder) { shown << folder; };
    QVERIFY(!window.showGatheredAction().isEnabled());
    QVERIFY(runAll(window, {root + "/Tiny/Tiny.xcodeproj"}));
    QVERIFY(window.showGatheredAction().isEnabled());
    window.showGatheredAction().trigger();
    QCOMPARE(shown, QStringList{root + "/Tiny/Tiny"});
    QVERIFY(QFileInfo(shown.front()).isDir());
  }

  // The status line, the progress and the problems write sizes and counts as the CLI does:
  // decimal units, thousands with commas.
  void sizesAndCountsReadAsTheCliWritesThem() {
    RunStatus status;
    QLabel* details = nullptr;
    for (QLabel* label : status.findChildren<QLabel*>()) {
      if (label->accessibleName() == "Gather progress details") details = label;
    }
    QVERIFY(details);
    copier::GatherProgress progress;
    progress.phase = copier::GatherProgress::Phase::Copying;
    progress.entriesDone = 1234;
    progress.entriesTotal = 25035;
    progress.bytesDone = 999;
    progress.bytesTotal = 279'700'000;
    progress.currentPath = "/p/a\nb.c";
    status.showProgress(progress);
    QCOMPARE(details->text(), QString("1,234 of 25,035 entries · 999 B of 279.7 MB · /p/a\\nb.c"));
    progress.bytesTotal = 0;
    progress.bytesDone = 12421;
    status.showProgress(progress);
    QVERIFY2(details->text().startsWith("1,234 of 25,035 entries · 12.4 kB · "), qPrintable(details->text()));

    RunResult result;
    result.gather.emplace();
    copier::GatherSummary& s = result.gather->summary;
    s.copied = 25035;
    s.unchanged = 1000;
    s.failed = 1;
    s.cancelled = true;
    s.bytesCopied = 1'000'000;
    s.seconds = 2.26;
    s.leftBehind = 1200;
    result.gather->leftBehind.push_back({"/p/big.bin", false, 12421});
    result.gather->leftBehind.push_back({"/p/build", true, 0});
    status.showSummary("App.xcodeproj", result, 9);
    QCOMPARE(status.summaryText(), QString("App.xcodeproj: 25,035 copied, 1,000 unchanged, 0 missing, 1 failed · "
                                           "1.0 MB in 2.3 s · 1,200 left behind · cancelled"));
    // An archive given up says so where the copy would be named, in the tooltip too, and
    // groups left unlisted are counted.
    {
      RunResult archived = result;
      archived.gather->gatheredFolder = "/out/App.zip/App";
      archived.gather->notWritten = "the run was cancelled, so no archive was written";
      archived.gather->summary.notListed = 1234;
      status.showSummary("App.xcodeproj", archived, 9);
      QCOMPARE(status.summaryText(), QString("App.xcodeproj: 25,035 copied, 1,000 unchanged, 0 missing, 1 failed · "
                                             "1.0 MB in 2.3 s · 1,200 left behind · 1,234 not listed · the run "
                                             "was cancelled, so no archive was written"));
      QLabel* summary = nullptr;
      for (QLabel* label : status.findChildren<QLabel*>()) {
        if (label->accessibleName() == "Summary of the last run") summary = label;
      }
      QVERIFY(summary);
      QCOMPARE(summary->toolTip(), QString("the run was cancelled, so no archive was written"));
      archived.gather->notWritten.clear();
      status.showSummary("App.xcodeproj", archived, 9);
      QCOMPARE(summary->toolTip(), QString("/out/App.zip/App"));
    }
    RunResult listed;
    listed.couldntLines = 1200;
    status.showSummary("App.xcodeproj", listed, 0.05);
    QCOMPARE(status.summaryText(), QString("App.xcodeproj: done in 0.1 s · 1,200 \"Couldn't\" lines"));

    ProblemsView problems;
    QCOMPARE(problems.showResult(result), std::size_t(2));
    QTreeWidgetItem* left = problems.topLevelItem(0);
    QCOMPARE(left->text(0), QString("Left behind (in the project folder, not gathered)"));
    QCOMPARE(left->child(0)->text(1), QString("12.4 kB"));
    QCOMPARE(left->child(1)->text(1), QString("folder"));
  }

  // A workspace shows at the root with each of its projects below it, each project's tree as a
  // project run shows it; details, marks and find reach every project, not the first alone.
  void aWorkspaceShowsEveryProject() {
    testsupport::TempFolder dir;
    const std::string root = dir.path();
    for (const std::string name : {"A", "B"}) {
      testsupport::XcodeProject project(name);
      project.setMainGroupChildren({project.file(name + ".c")});
      project.writeInto(root + "/" + name);
      if (name == "A") testsupport::writeFile(root + "/A/A.c", "int a;\n");  // B's file is missing
    }
    testsupport::writeFile(root + "/W.xcworkspace/contents.xcworkspacedata",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workspace version = \"1.0\">\n"
                           "<FileRef location = \"group:A/A.xcodeproj\"></FileRef>\n"
                           "<FileRef location = \"group:B/B.xcodeproj\"></FileRef>\n</Workspace>\n");
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(runAll(window, {QString::fromStdString(root + "/W.xcworkspace")}));
    ProjectTreeModel& model = window.model();
    QVERIFY(window.delegate().workspace);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.itemForIndex(model.index(0, 0)), window.delegate().workspace.get());
    // The workspace, two archives, their projects, main groups and one file each.
    QCOMPARE(compareWithDelegate(window, model, {}, nullptr, 0), 9);

    const struct {
      std::vector<int> rows;
      const char* text;
    } cases[] = {
        {{0}, "W.xcworkspace — Workspace"}, {{0, 0}, "A.xcodeproj — Project file"},
        {{0, 0, 0}, "A — Project"},         {{0, 1}, "B.xcodeproj — Project file"},
        {{0, 1, 0}, "B — Project"},         {{0, 1, 0, 0}, "Main group"},
        {{0, 1, 0, 0, 0}, "B.c — File"},
    };
    for (const auto& c : cases) {
      const QModelIndex row = model.indexForRows(c.rows);
      QCOMPARE(text(row), QString(c.text));
      QVERIFY(!row.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    QVERIFY(window.treeView().isExpanded(model.indexForRows({0, 1})));

    // The second project's file: its object ID and place are known, and its mark says missing.
    const QModelIndex b = model.indexForRows({0, 1, 0, 0, 0});
    window.treeView().setCurrentIndex(b);
    QVERIFY(!window.detailsView().valueOf("Object ID").isEmpty());
    QVERIFY(!window.detailsView().valueOf("Object ID").startsWith("none"));
    QCOMPARE(window.detailsView().valueOf("Full path"), QString::fromStdString(root + "/B/B.c"));
    QCOMPARE(b.data(Qt::AccessibleTextRole).toString(), QString("B.c — File, missing"));
    QCOMPARE(model.indexForRows({0, 0, 0, 0, 0}).data(Qt::AccessibleTextRole).toString(), QString("A.c — File"));

    // The workspace row has no object behind it, and says what it is.
    window.treeView().setCurrentIndex(model.index(0, 0));
    QCOMPARE(window.detailsView().valueOf("Workspace package"), QString::fromStdString(root + "/W.xcworkspace"));
    QCOMPARE(window.detailsView().valueOf("Object ID"), QString());

    window.treeFindField().setText("B.c");
    QVERIFY(window.findInTree());
    QCOMPARE(window.treeView().currentIndex(), b);
  }

  // Each row: the object's name or path, then its kind, an icon, and the description as the
  // tooltip; after a run, a missing entry is marked in colour and for a screen reader.
  void rowsNameTheObjectThenItsKindAndMarkWhatWentWrong() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    QVERIFY(QFile::remove(root + "/Demo/Sources/AppDelegate.h"));
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    ProjectTreeModel& model = window.model();
    window.treeView().expandAll();

    struct Case {
      const char* description;  // the start of the row's description
      const char* text;
      const char* spoken;
    };
    const Case cases[] = {
        {"PBXArchive", "Demo.xcodeproj — Project file", "Demo.xcodeproj — Project file"},
        {"PBXProject", "Demo — Project", "Demo — Project"},
        {"PBXFileReference { path = AppDelegate.m", "AppDelegate.m — File", "AppDelegate.m — File"},
        {"PBXFileReference { path = AppDelegate.h", "AppDelegate.h — File", "AppDelegate.h — File, missing"},
        {"PBXNativeTarget", "Demo — Target", "Demo — Target"},
        {"PBXSourcesBuildPhase", "Sources phase", "Sources phase"},
        {"PBXBuildFile", "Info.plist — Build file", "Info.plist — Build file"},
    };
    for (const Case& c : cases) {
      const QModelIndex row = rowWithText(model, c.description);
      QVERIFY2(row.isValid(), c.description);
      QCOMPARE(text(row), QString(c.text));
      QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), QString(c.spoken));
      QVERIFY(!row.data(Qt::DecorationRole).value<QIcon>().isNull());
      QCOMPARE(row.data(Qt::ToolTipRole).toString(), description(row));
    }
    const QModelIndex missing = rowWithText(model, "PBXFileReference { path = AppDelegate.h");
    const QModelIndex copied = rowWithText(model, "PBXFileReference { path = AppDelegate.m");
    QVERIFY(missing.data(Qt::ForegroundRole).value<QColor>().isValid());
    QVERIFY(!copied.data(Qt::ForegroundRole).isValid());
    // The marked icon differs from the plain one of the same kind.
    QVERIFY(missing.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage() !=
            copied.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage());

    // The next run finds the file: the mark goes.
    testsupport::writeFile((root + "/Demo/Sources/AppDelegate.h").toStdString(), "@interface AppDelegate\n@end\n");
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    window.treeView().expandAll();
    const QModelIndex found = rowWithText(model, "PBXFileReference { path = AppDelegate.h");
    QCOMPARE(found.data(Qt::AccessibleTextRole).toString(), QString("AppDelegate.h — File"));
    QVERIFY(!found.data(Qt::ForegroundRole).isValid());
  }

  // Opening another project clears the find, the problems, the notes and the selection: during
  // the run nothing of the first project shows, after it only the second's state.
  void anotherProjectStartsFromAClearWindow() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    QVERIFY(QFile::remove(root + "/Demo/Sources/main.m"));
    testsupport::TempFolder other;
    const QString tiny = copyFixtures(other);
    BindleWindow window;
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    window.systemLogNote("*** File has multiple references to same object. ***");
    QTest::qWait(2 * RunController::kTickMilliseconds);
    window.treeFindField().setText("AppDelegate");
    QVERIFY(window.findInTree());
    QVERIFY(window.treeView().currentIndex().isValid());
    QVERIFY(window.problemsView().topLevelItemCount() > 0);
    QVERIFY(window.notesView().noteCount() > 0);

    struct Seen {
      int problems = -1;
      std::size_t notes = 0;
      QString find, findStatus, tab;
    };
    std::optional<Seen> during;
    auto* runs = window.findChild<RunController*>();
    QLabel* findStatus = window.treeFindBar().findChild<QLabel*>();
    connect(runs, &RunController::runStarted, this, [&] {
      during = Seen{window.problemsView().topLevelItemCount(), window.notesView().noteCount(),
                    window.treeFindField().text(), findStatus->text(), window.tabs().tabText(1)};
    });
    QVERIFY(runAll(window, {tiny + "/Tiny/Tiny.xcodeproj"}));
    QVERIFY(during);
    QCOMPARE(during->problems, 0);
    QCOMPARE(during->notes, std::size_t(0));
    QCOMPARE(during->find, QString());
    QCOMPARE(during->findStatus, QString());
    QCOMPARE(during->tab, QString("Missing and Left Behind"));
    QCOMPARE(window.problemsView().topLevelItemCount(), 0);
    QVERIFY(!window.treeView().currentIndex().isValid());
    QCOMPARE(window.detailsView().topLevelItemCount(), 0);
    QVERIFY(!window.backAction().isEnabled());

    // Gathering the same project again keeps what was typed in Find, but not its count.
    window.treeFindField().setText("main");
    QVERIFY(window.findInTree());
    QVERIFY(runAll(window, {tiny + "/Tiny/Tiny.xcodeproj"}));
    QCOMPARE(window.treeFindField().text(), QString("main"));
    QCOMPARE(findStatus->text(), QString());
  }

  // The problems: a double-click selects the entry's row in the tree; copying takes the
  // selected rows' full paths and reasons; the reason column stays in view.
  void problemsLeadToTheirRowsAndCopy() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    QVERIFY(QFile::remove(root + "/Demo/Sources/AppDelegate.h"));
    QVERIFY(QFile::remove(root + "/Demo/Resources/Info.plist"));
    BindleWindow window;
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    ProblemsView& problems = window.problemsView();
    window.tabs().setCurrentWidget(&problems);
    QTreeWidgetItem* group = problems.topLevelItem(0);
    QCOMPARE(group->text(0), QString("Missing"));
    QCOMPARE(group->childCount(), 2);
    QTreeWidgetItem* header = group->child(0);
    QCOMPARE(ProblemsView::pathOf(header), root + "/Demo/Sources/AppDelegate.h");
    QCOMPARE(ProblemsView::reasonOf(header), QString("missing"));
    const QRect reason = problems.visualItemRect(header).adjusted(problems.columnViewportPosition(1), 0, 0, 0);
    QVERIFY(problems.columnViewportPosition(1) + problems.columnWidth(1) <= problems.viewport()->width());
    QVERIFY(problems.columnWidth(1) >= problems.fontMetrics().horizontalAdvance("missing"));
    QVERIFY(!reason.isEmpty());

    const QRect rect = problems.visualItemRect(header);
    QTest::mouseClick(problems.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(problems.viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(description(window.treeView().currentIndex()).startsWith("PBXFileReference { path = AppDelegate.h,"));
    QCOMPARE(window.detailsView().valueOf("Gathered"), QString("no: it is missing"));

    // Ctrl+A then Ctrl+C in the problems copies them, not the log.
    problems.setFocus();
    QTest::keyClick(&problems, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&problems, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), root + "/Demo/Sources/AppDelegate.h\tmissing\n" + root +
                                                       "/Demo/Resources/Info.plist\tmissing\n" + root +
                                                       "/Demo/README.txt\t57 B");

    // Show in File Manager hands the path on.
    QStringList shown;
    window.showInFileManager = [&](const QString& path) { shown << path; };
    emit problems.showInFileManagerRequested(ProblemsView::pathOf(header));
    QCOMPARE(shown, QStringList{root + "/Demo/Sources/AppDelegate.h"});
  }

  // Back and Forward retrace the rows selected and the links followed; a new selection after
  // Back drops what lay ahead.
  void backAndForwardRetraceTheSelections() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    BindleWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
    QTreeView& tree = window.treeView();
    const QModelIndex project = window.model().indexForRows({0, 0});
    const QModelIndex mainGroup = window.model().indexForRows({0, 0, 0});
    QVERIFY(!window.backAction().isEnabled() && !window.forwardAction().isEnabled());
    tree.setCurrentIndex(project);
    // Following the project's mainGroup link.
    QTreeWidgetItem* link = window.detailsView().findItems("mainGroup", Qt::MatchExactly).value(0);
    QVERIFY(link);
    emit window.detailsView().itemClicked(link, 1);
    QCOMPARE(tree.currentIndex(), mainGroup);

    window.goBack();
    QCOMPARE(tree.currentIndex(), project);
    QVERIFY(window.forwardAction().isEnabled());
    window.goForward();
    QCOMPARE(tree.currentIndex(), mainGroup);
    QVERIFY(!window.forwardAction().isEnabled());

    // The keyboard and the mouse's side buttons.
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(tree.currentIndex(), project);
    QTest::keyClick(&tree, Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(tree.currentIndex(), mainGroup);
    QTest::mouseClick(tree.viewport(), Qt::BackButton);
    QCOMPARE(tree.currentIndex(), project);
    QTest::mouseClick(window.detailsView().viewport(), Qt::ForwardButton);
    QCOMPARE(tree.currentIndex(), mainGroup);

    window.goBack();
    tree.setCurrentIndex(window.model().indexForRows({0}));
    QVERIFY(!window.forwardAction().isEnabled());
    window.goBack();
    QCOMPARE(tree.currentIndex(), project);
  }

  // The system log's notes show in Notes, one line per kind with its count; the tab says how
  // many there are.
  void theNotesCountEachKind() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    BindleWindow window;
    platform::LogSink previous = platform::setLogSink([&window](std::string_view note) { window.systemLogNote(note); });
    const bool finished = runAll(window, {root + "/Demo/Demo.xcodeproj"});
    platform::setLogSink(std::move(previous));
    QVERIFY(finished);
    NotesView& notes = window.notesView();
    QCOMPARE(notes.countOf("Objects referred to more than once"), std::size_t(5));
    QCOMPARE(notes.topLevelItemCount(), 1);
    QCOMPARE(notes.topLevelItem(0)->text(1), QString("5"));
    QCOMPARE(window.tabs().tabText(2), QString("Notes (5)"));
  }

  // Find in Log says which match is selected and how many there are.
  void findInLogCountsTheMatches() {
    BindleWindow window;
    window.logView().appendText("\nCopied File: /p/a.c\nCopied File: /p/b.c\nCouldn't Copy: /p/c.c");
    window.logFindField().setText("/p/");
    QLabel* status = window.logFindBar().findChildren<QLabel*>().value(1);
    QVERIFY(status);
    emit window.logFindBar().findRequested(false);
    QCOMPARE(status->text(), QString("1 of 3"));
    emit window.logFindBar().findRequested(false);
    QCOMPARE(status->text(), QString("2 of 3"));
    emit window.logFindBar().findRequested(true);
    emit window.logFindBar().findRequested(true);
    QCOMPARE(status->text(), QString("3 of 3"));
    window.logFindField().setText("nothing like it");
    emit window.logFindBar().findRequested(false);
    QCOMPARE(status->text(), QString("Not found"));
  }

  // With "Gather when a project opens" off, opening previews: the log says what would be
  // copied and what is missing, and nothing is written. Preview does the same on demand.
  void previewWritesNothing() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir, "gui");
    QVERIFY(QFile::remove(root + "/Demo/Sources/main.m"));
    const auto tree = [&] {
      QStringList files;
      for (const auto& entry : fs::recursive_directory_iterator(root.toStdString())) {
        files << QString::fromStdString(entry.path().string());
      }
      files.sort();
      return files;
    };
    const QStringList before = tree();
    {
      BindleWindow window;
      window.gatherOnOpenAction().setChecked(false);
      QVERIFY(runAll(window, {root + "/Demo/Demo.xcodeproj"}));
      QCOMPARE(tree(), before);
      QVERIFY(window.logView().logText().contains("\nWould Copy: "));
      QVERIFY(window.logView().logText().contains("\nMissing: " + root + "/Demo/Sources/main.m"));
      QVERIFY2(window.summaryText().startsWith("Demo.xcodeproj, preview: 4 would be copied ("),
               qPrintable(window.summaryText()));
      QVERIFY(window.summaryText().contains(", 1 missing, 0 failed · nothing written"));
      QCOMPARE(window.problemsView().topLevelItem(0)->text(0), QString("Missing"));
      window.gatherOnOpenAction().setChecked(true);

      // Preview of the open project, gathering on open or not.
      QSignalSpy finished(&window, &BindleWindow::runsFinished);
      window.previewAction().trigger();
      QVERIFY(finished.wait(20000));
      QCOMPARE(tree(), before);
      QVERIFY(window.summaryText().contains(", preview: "));
    }
    // The setting is kept, on by default.
    {
      BindleWindow window;
      QVERIFY(window.gatherOnOpenAction().isChecked());
      window.gatherOnOpenAction().setChecked(false);
      window.saveSettings();
    }
    BindleWindow window;
    QVERIFY(!window.gatherOnOpenAction().isChecked());
    window.gatherOnOpenAction().setChecked(true);
    window.saveSettings();
  }

  // A restored window lies wholly on one of the screens that are there now.
  // A window saved larger than the screen it comes back on, and partly past its edge,
  // comes back wholly on it.
  void aWindowSavedOnALargerScreenComesBackOnThisOne() {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    {
      BindleWindow window;
      window.setGeometry(free.x() + free.width() / 2, free.y() + free.height() / 2, free.width() + 300,
                         free.height() + 200);
      window.saveSettings();
    }
    BindleWindow window;
    QVERIFY2(free.contains(window.frameGeometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                   .arg(window.frameGeometry().x())
                                                                   .arg(window.frameGeometry().y())
                                                                   .arg(window.frameGeometry().width())
                                                                   .arg(window.frameGeometry().height())));
    QFile::remove(settings::folder() + "/Bindle.conf");
  }

  void aRestoredWindowLiesOnAScreen_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("placed");
    const QRect small(0, 0, 1024, 600);
    QTest::newRow("fits") << QRect(10, 10, 800, 500) << QList<QRect>{small} << QRect(10, 10, 800, 500);
    QTest::newRow("off the bottom") << QRect(100, 300, 800, 500) << QList<QRect>{small} << QRect(100, 100, 800, 500);
    QTest::newRow("taller than the screen") << QRect(0, 0, 1100, 760) << QList<QRect>{small} << QRect(0, 0, 1024, 600);
    QTest::newRow("on a screen that is gone")
        << QRect(2000, 100, 800, 500) << QList<QRect>{small} << QRect(224, 100, 800, 500);
    QTest::newRow("mostly on the second screen")
        << QRect(1200, 50, 800, 500) << QList<QRect>{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 600)}
        << QRect(1280, 50, 800, 500);
    QTest::newRow("above a panel") << QRect(0, 0, 500, 400) << QList<QRect>{QRect(0, 30, 1024, 570)}
                                   << QRect(0, 30, 500, 400);
  }
  void aRestoredWindowLiesOnAScreen() {
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, placed);
    QCOMPARE(BindleWindow::placedOnScreen(frame, screens), placed);
  }

  void theFirstSizeFitsTheScreen() {
    QFile::remove(settings::folder() + "/Bindle.conf");
    BindleWindow window;
    const QRect free = window.screen()->availableGeometry();
    QVERIFY(window.width() <= free.width() && window.height() <= free.height());
    QVERIFY(window.width() >= std::min(600, free.width() / 2));
  }

  void theOpenDialogTakesAPackageOrAProjectFile() {
    testsupport::TempFolder dir;
    const QString root = copyFixtures(dir);
    struct Case {
      QString folder;
      QString selected;
      QString chosen;  // empty: the dialog stays open
    };
    const Case cases[] = {
        {root + "/Tiny", "Tiny.xcodeproj", root + "/Tiny/Tiny.xcodeproj"},
        {root, "NoProjectFile.xcode", root + "/NoProjectFile.xcode"},
        {root + "/Tiny/Tiny.xcodeproj", "project.pbxproj", root + "/Tiny/Tiny.xcodeproj/project.pbxproj"},
        // A folder that holds exactly one package is picked; any other folder is entered.
        {root, "Tiny", root + "/Tiny"},
        {root, "Plain", ""},
        {root + "/Tiny/Tiny.xcodeproj", "project.pbxproj", root + "/Tiny/Tiny.xcodeproj/project.pbxproj"},
    };
    for (const Case& c : cases) {
      ProjectFileDialog dialog;
      dialog.setDirectory(c.folder);
      dialog.selectFile(c.selected);
      dialog.accept();
      QCOMPARE(dialog.chosenPath(), c.chosen);
      QCOMPARE(dialog.result() == QDialog::Accepted, !c.chosen.isEmpty());
    }
    // The folder it was left in is where the next one opens, from the application's settings.
    ProjectFileDialog next;
    QCOMPARE(next.directory().absolutePath(), root + "/Tiny/Tiny.xcodeproj");
    QVERIFY(
        !QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/QtProject.conf"));
  }

  void packageNamesAreRecognisedCaseSensitively() {
    struct Case {
      QString path;
      bool package;
    };
    const Case cases[] = {
        {"/a/App.xcodeproj", true},
        {"/a/App.xcode/", true},
        {"/a/App.pbproj", true},
        {"/a/App.XCODEPROJ", false},
        {"/a/App.xcodeproj/project.pbxproj", false},
        {"/a/main.c", false},
    };
    for (const Case& c : cases) QVERIFY2(projectpackage::isPackageName(c.path) == c.package, qPrintable(c.path));
    QCOMPARE(projectpackage::displayName("/a/App.xcodeproj/project.pbxproj"), QString("App.xcodeproj"));
    QCOMPARE(projectpackage::displayName("/a/App.xcodeproj/"), QString("App.xcodeproj"));
  }
};

// The window under test gets a home and settings of its own.
int main(int argc, char** argv) { return testsupport::runInOwnHome<BindleWindowTest>(argc, argv); }

#include "BindleWindowTest.moc"
