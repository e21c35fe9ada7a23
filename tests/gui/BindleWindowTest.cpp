// The window's browser and log view after real runs, under the offscreen platform.
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileOpenEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <string>

#include "gui/BindleWindow.h"
#include "gui/ProjectFileDialog.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

class BindleWindowTest : public QObject {
  Q_OBJECT

 private:
  // A fresh copy of the app fixtures: a readable project is gathered beside itself.
  QString copyFixtures(QTemporaryDir& dir) {
    const std::string root = fs::canonical(dir.path().toStdString()).string();
    fs::copy(BINDLE_FIXTURES "/app", root, fs::copy_options::recursive);
    return QString::fromStdString(root);
  }

  static QString text(const QModelIndex& index) { return index.data(Qt::DisplayRole).toString(); }

  // Walks the model and the delegate side by side and compares every row, its children and
  // its parent; returns the number of rows seen.
  int compareWithDelegate(const BindleWindow& window, ProjectTreeModel& model, const QModelIndex& parent,
                          const BrowserItem* item, int depth) {
    const ZQBindleAppDelegate& d = window.delegate();
    const int n = d.outlineViewNumberOfChildrenOfItem(item);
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
        QCOMPARE(text(child), QString::fromStdString(d.outlineViewObjectValueForItem(childItem.get())));
        QCOMPARE(model.parent(child), parent);
      }();
      if (QTest::currentTestFailed()) return rows;
      rows += 1 + compareWithDelegate(window, model, child, childItem.get(), depth + 1);
    }
    return rows;
  }

 private slots:
  void initTestCase() {
    // System-log entries of the placeholder runs stay out of the test's output.
    platform::setLogSink([](std::string_view) {});
  }
  void cleanupTestCase() { platform::setLogSink({}); }

  void beforeTheFirstRunTheBrowserIsEmpty() {
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(window.model().rowCount(), 0);
    QVERIFY(!window.model().hasChildren());
    QCOMPARE(window.logView().toPlainText(), QString());
    QCOMPARE(window.windowTitle(), QString("Bindle"));
  }

  void anUnreadableProjectShowsTheArchiveAndThePlaceholder() {
    QTemporaryDir dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.openPath(root + "/NotPlist.xcodeproj");
    window.runQueued();

    ProjectTreeModel& model = window.model();
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex archive = model.index(0, 0);
    QCOMPARE(text(archive), QString("PBXArchive { archiveVersion = (null) }"));
    QCOMPARE(model.rowCount(archive), 1);
    const QModelIndex placeholder = model.index(0, 0, archive);
    QCOMPARE(text(placeholder), QString("PBXDummyObject { objectID = (null), isa = (null) }"));
    QVERIFY(!model.hasChildren(placeholder));
    QCOMPARE(model.rowCount(placeholder), 0);
    QCOMPARE(model.parent(placeholder), archive);
    QCOMPARE(window.logView().toPlainText(),
             "\nCouldn't Open Project: " + root + "/NotPlist.xcodeproj/project.pbxproj");
  }

  void aRealProjectsRowsMatchTheDelegate() {
    QTemporaryDir dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both groups hold the same file reference: one node in two places of the tree.
    window.openPath(root + "/Shared/Shared.xcodeproj");
    window.runQueued();

    // The archive, the project, the main group, two groups and the shared file under each.
    QCOMPARE(compareWithDelegate(window, window.model(), {}, nullptr, 0), 7);
    const QModelIndex mainGroup = window.model().index(0, 0, window.model().index(0, 0, window.model().index(0, 0)));
    const QModelIndex first = window.model().index(0, 0, window.model().index(0, 0, mainGroup));
    const QModelIndex second = window.model().index(0, 0, window.model().index(1, 0, mainGroup));
    QCOMPARE(window.model().itemForIndex(first), window.model().itemForIndex(second));
    QVERIFY(first != second);
    QCOMPARE(window.model().parent(second), window.model().index(1, 0, mainGroup));
    QVERIFY(!window.logView().toPlainText().contains("Couldn't Open Project"));
  }

  void eachRunReplacesTheRowsAndAppendsToTheLog() {
    QTemporaryDir dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    QAbstractItemModelTester tester(&window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.openPath(root + "/Tiny/Tiny.xcodeproj");
    window.runQueued();
    window.treeView().expandAll();
    const QString firstLog = window.logView().toPlainText();
    QVERIFY(!firstLog.isEmpty());

    // Queued together, run in order: the last one is what the browser shows.
    window.openPath(root + "/Missing.xcodeproj");
    window.openPath(root + "/Plain");
    QVERIFY(window.hasQueuedRuns());
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    QVERIFY(finished.wait(5000));
    QVERIFY(!window.hasQueuedRuns());

    QCOMPARE(window.model().rowCount(), 1);
    QCOMPARE(window.model().itemForIndex(window.model().index(0, 0)), window.delegate().pbxArchive.get());
    QCOMPARE(compareWithDelegate(window, window.model(), {}, nullptr, 0), 2);
    QCOMPARE(window.logView().toPlainText(), firstLog + "\nCouldn't Open Project: " + root +
                                                 "/Missing.xcodeproj/project.pbxproj" +
                                                 "\nCouldn't Open Project: " + root + "/Plain");
  }

  void dropsAndFileOpenEventsAreRuns() {
    QTemporaryDir dir;
    const QString root = copyFixtures(dir);
    BindleWindow window;
    FileOpenEventFilter filter(window);
    qApp->installEventFilter(&filter);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(root + "/Missing.xcodeproj/"), QUrl("https://example.invalid/x.xcodeproj")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    QVERIFY(window.hasQueuedRuns());
    QVERIFY(drop.isAccepted());

    QFileOpenEvent open(root + "/Gone.pbproj");
    QCoreApplication::sendEvent(qApp, &open);
    qApp->removeEventFilter(&filter);

    window.runQueued();
    QCOMPARE(window.logView().toPlainText(), "\nCouldn't Open Project: " + root + "/Missing.xcodeproj/project.pbxproj" +
                                                 "\nCouldn't Open Project: " + root + "/Gone.pbproj/project.pbxproj");
  }

  void theOpenDialogTakesAPackageOrAProjectFile() {
    QTemporaryDir dir;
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
        // Any other folder is entered, not picked.
        {root, "Plain", ""},
    };
    for (const Case& c : cases) {
      ProjectFileDialog dialog;
      dialog.setDirectory(c.folder);
      dialog.selectFile(c.selected);
      dialog.accept();
      QCOMPARE(dialog.chosenPath(), c.chosen);
      QCOMPARE(dialog.result() == QDialog::Accepted, !c.chosen.isEmpty());
    }
  }

  void packageNamesAreRecognisedCaseSensitively() {
    QVERIFY(BindleWindow::isProjectPackageName("/a/App.xcodeproj"));
    QVERIFY(BindleWindow::isProjectPackageName("/a/App.xcode/"));
    QVERIFY(BindleWindow::isProjectPackageName("/a/App.pbproj"));
    QVERIFY(!BindleWindow::isProjectPackageName("/a/App.XCODEPROJ"));
    QVERIFY(!BindleWindow::isProjectPackageName("/a/App.xcodeproj/project.pbxproj"));
  }
};

QTEST_MAIN(BindleWindowTest)
#include "BindleWindowTest.moc"
