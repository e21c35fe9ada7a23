// Where the window gathers a project and how it brings a gathered copy up to date: Gather
// Into's folder, Update Gathered Copy's preview and its question before anything is removed,
// and the project's exclude patterns on every run. Real runs on the worker, under the
// offscreen platform.
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OwnHome.h"
#include "app/ZQBindleAppDelegate.h"
#include "gui/BindleWindow.h"
#include "gui/GatheredCopyUpdate.h"
#include "gui/ProjectSettings.h"
#include "gui/RunController.h"
#include "gui/Settings.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

QStringList toList(const std::vector<std::string>& values) {
  QStringList out;
  for (const std::string& value : values) out << QString::fromStdString(value);
  return out;
}

}  // namespace

class GatheredCopyTest : public QObject {
  Q_OBJECT

 private:
  std::optional<testsupport::QuietLog> quiet_;

  // A fresh copy of the Demo project: Demo/Demo.xcodeproj with its sources and resources.
  static QString copyDemo(const testsupport::TempFolder& dir) {
    dir.copyFrom(BINDLE_FIXTURES "/gui");
    return QString::fromStdString(dir.path());
  }

  // Runs `start` and waits until the window has worked off its queue; returns the options of
  // each run that started, none when the queue did not end in time.
  static std::vector<RunOptions> runAll(BindleWindow& window, const std::function<void()>& start) {
    auto* runs = window.findChild<RunController*>();
    std::vector<RunOptions> started;
    const QMetaObject::Connection seen =
        QObject::connect(runs, &RunController::runStarted, &window, [&] { started.push_back(runs->currentOptions()); });
    QSignalSpy finished(&window, &BindleWindow::runsFinished);
    start();
    if (!finished.wait(20000)) started.clear();
    QObject::disconnect(seen);
    return started;
  }

  // The tree below `folder`, as relative paths, sorted.
  static QStringList tree(const QString& folder) {
    QStringList paths;
    if (!QFileInfo(folder).isDir()) return paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder.toStdString())) {
      paths << QString::fromStdString(fs::relative(entry.path(), folder.toStdString()).string());
    }
    paths.sort();
    return paths;
  }

 private slots:
  void initTestCase() {
    QVERIFY(settings::folder().startsWith(QDir::homePath() + "/"));
    settings::place();
    quiet_.emplace();
  }
  void init() { QFile::remove(settings::folder() + "/Bindle.conf"); }
  void cleanupTestCase() { quiet_.reset(); }

  // What follows the preview: nothing when it never reached the gathered folder, Gather when
  // there is none, a question only when something would be removed.
  void thePreviewDecidesTheNextStep() {
    testsupport::TempFolder dir;
    const std::string folder = dir.path();
    const auto preview = [&](std::string gathered, std::vector<copier::RemovedItem> removed, bool cancelled = false,
                             std::string notWritten = {}) {
      RunResult result;
      result.gather.emplace();
      result.gather->gatheredFolder = std::move(gathered);
      result.gather->removed = std::move(removed);
      result.gather->summary.cancelled = cancelled;
      result.gather->notWritten = std::move(notWritten);
      return result;
    };
    RunResult notOpened;
    notOpened.openFailure = OpenFailure{OpenFailure::Kind::NotFound, "/p/App.xcodeproj: not found"};
    using gatheredcopy::Next;
    struct Case {
      const char* what;
      RunResult preview;
      Next next;
    };
    const Case cases[] = {
        {"not opened", notOpened, Next::Stop},
        {"listed, not gathered", RunResult{}, Next::Stop},
        {"cancelled", preview(folder, {{folder + "/x", copier::EntryKind::File}}, true), Next::Stop},
        {"refused", preview(folder, {}, false, "nothing would be gathered into " + folder + ": not a gathered folder"),
         Next::Stop},
        {"no gathered folder yet", preview(folder + "/Gone", {}), Next::OfferGather},
        {"nothing to remove", preview(folder, {}), Next::Update},
        {"something to remove", preview(folder, {{folder + "/x", copier::EntryKind::File}}), Next::Ask},
    };
    for (const Case& c : cases) QVERIFY2(gatheredcopy::afterPreview(c.preview) == c.next, c.what);

    const std::vector<copier::RemovedItem> three{{"/p/App/Old.h", copier::EntryKind::File},
                                                 {"/p/App/Assets", copier::EntryKind::Folder},
                                                 {"/p/App/Line\nFeed", copier::EntryKind::Link}};
    QCOMPARE(gatheredcopy::removalQuestion(three),
             QString("Remove 3 files and folders from the gathered copy that the project no longer names?"));
    QCOMPARE(gatheredcopy::removalQuestion({three[1]}),
             QString("Remove 1 folder from the gathered copy that the project no longer names?"));
    QCOMPARE(gatheredcopy::removalList(three),
             QString("/p/App/Old.h\n/p/App/Assets  (folder)\n/p/App/Line\\nFeed  (link)"));
  }

  // Gather Into starts at the project's folder, then at the folder chosen last; the gathered
  // folder is made there, the message bar and Show Gathered Folder point at it, and the
  // update goes there from then on, which the menu says.
  void gatherIntoMakesTheGatheredFolderWhereChosen() {
    testsupport::TempFolder dir;
    const QString root = copyDemo(dir);
    const QString out = root + "/Out";
    QVERIFY(QDir().mkdir(out));
    BindleWindow window;
    QString shown;
    window.showInFileManager = [&](const QString& path) { shown = path; };
    QStringList starts;
    QString answer;
    window.chooseGatherFolder = [&](const QString& start) {
      starts << start;
      return answer;
    };
    window.gatherOnOpenAction().setChecked(false);
    QCOMPARE(runAll(window, [&] { window.openPath(root + "/Demo/Demo.xcodeproj"); }).size(), 1u);
    QCOMPARE(window.updateAction().text(), QString("&Update Gathered Copy"));

    window.gatherIntoAction().trigger();  // the dialog cancelled: no run
    QCOMPARE(starts, QStringList({root + "/Demo"}));
    QVERIFY(!window.isBusy());

    // The folder above the project's: the gathered folder would be the project folder itself,
    // and the gather refuses it, which the message bar says; the place of the update stays.
    answer = root;
    QCOMPARE(runAll(window, [&] { window.gatherIntoAction().trigger(); }).size(), 1u);
    QVERIFY(window.messageBar().isError());
    QVERIFY2(window.messageBar().text().startsWith("Nothing was gathered into " + root + "/Demo: "),
             qPrintable(window.messageBar().text()));
    QCOMPARE(window.updateFolder(), QString());

    answer = out;
    const std::vector<RunOptions> runs = runAll(window, [&] { window.gatherIntoAction().trigger(); });
    QCOMPARE(runs.size(), 1u);
    QCOMPARE(runs[0].gather.outputFolder, std::optional<std::string>(out.toStdString()));
    QVERIFY(!runs[0].gather.update && !runs[0].gather.dryRun);
    QVERIFY(QFileInfo(out + "/Demo/Demo.xcodeproj/project.pbxproj").isFile());
    QVERIFY(!QFileInfo::exists(root + "/Demo/Demo"));
    QCOMPARE(window.gatheredFolder(), out + "/Demo");
    QCOMPARE(window.messageBar().text(), "Gathered into " + out + "/Demo");
    window.showGatheredAction().trigger();
    QCOMPARE(shown, out + "/Demo");
    QCOMPARE(window.updateFolder(), out);
    QCOMPARE(window.updateAction().text(), QString("&Update Gathered Copy in “Out”"));

    // The next window starts where this one chose, and knows where the project went: the
    // gather as the project opens goes into the project folder, and is no choice of place.
    {
      BindleWindow next;
      next.chooseGatherFolder = [&](const QString& start) {
        starts << start;
        return QString();
      };
      QCOMPARE(runAll(next, [&] { next.openPath(root + "/Demo/Demo.xcodeproj/project.pbxproj"); }).size(), 1u);
      QVERIFY(QFileInfo(root + "/Demo/Demo/Demo.xcodeproj").isDir());
      next.gatherIntoAction().trigger();
      QCOMPARE(starts.back(), out);
      QCOMPARE(next.updateFolder(), out);
    }
    // Gathering into the project folder itself is a plain gather, and the update follows it,
    // as it follows Gather.
    answer = root + "/Demo";
    const std::vector<RunOptions> plain = runAll(window, [&] { window.gatherIntoAction().trigger(); });
    QCOMPARE(plain.size(), 1u);
    QVERIFY(!plain[0].gather.outputFolder);
    QCOMPARE(window.updateFolder(), QString());
    QCOMPARE(window.updateAction().text(), QString("&Update Gathered Copy"));
    answer = out;
    QCOMPARE(runAll(window, [&] { window.gatherIntoAction().trigger(); }).size(), 1u);
    QCOMPARE(window.updateFolder(), out);
    QCOMPARE(runAll(window, [&] { window.gatherAction().trigger(); }).size(), 1u);
    QCOMPARE(window.updateFolder(), QString());
  }

  // The update's preview comes first; it asks only when something would be removed, and a
  // Cancel runs nothing more and leaves the gathered copy as it was.
  void theUpdateAsksOnlyBeforeRemoving() {
    testsupport::TempFolder dir;
    const QString root = copyDemo(dir);
    const QString gathered = root + "/Demo/Demo";
    BindleWindow window;
    int asked = 0;
    bool remove = false;
    std::vector<copier::RemovedItem> listed;
    window.confirmRemoval = [&](const QString& folder, const std::vector<copier::RemovedItem>& removed) {
      ++asked;
      [&] { QCOMPARE(folder, gathered); }();
      listed = removed;
      return remove;
    };
    int offered = 0;
    window.offerGather = [&](const QString&) {
      ++offered;
      return false;
    };
    QCOMPARE(runAll(window, [&] { window.openPath(root + "/Demo/Demo.xcodeproj"); }).size(), 1u);
    const QStringList fresh = tree(gathered);
    QVERIFY(fresh.contains("Sources/main.m"));

    // Nothing to remove: the preview, then the update, without a question.
    std::vector<RunOptions> runs = runAll(window, [&] { window.updateAction().trigger(); });
    QCOMPARE(runs.size(), 2u);
    QVERIFY(runs[0].gather.update && runs[0].gather.dryRun);
    QVERIFY(runs[1].gather.update && !runs[1].gather.dryRun);
    QCOMPARE(asked, 0);
    QCOMPARE(tree(gathered), fresh);

    // A file put there by hand: the preview lists it, the question names it, Cancel keeps it.
    testsupport::writeFile((gathered + "/Sources/Stray.m").toStdString(), "// by hand\n");
    runs = runAll(window, [&] { window.updateAction().trigger(); });
    QCOMPARE(runs.size(), 1u);
    QCOMPARE(asked, 1);
    QCOMPARE(listed.size(), 1u);
    QCOMPARE(QString::fromStdString(listed[0].path), gathered + "/Sources/Stray.m");
    QVERIFY(window.logView().logText().contains("\nWould Remove: " + gathered + "/Sources/Stray.m"));
    QVERIFY(QFileInfo::exists(gathered + "/Sources/Stray.m"));
    QVERIFY(window.messageBar().text().startsWith("The update was cancelled"));
    QVERIFY2(window.summaryText().contains(", 0 failed, 1 would be removed · nothing written"),
             qPrintable(window.summaryText()));
    const QList<QTreeWidgetItem*> headings =
        window.problemsView().findItems("Would be removed from the gathered copy", Qt::MatchExactly);
    QCOMPARE(headings.size(), 1);
    QCOMPARE(ProblemsView::pathOf(headings[0]->child(0)), gathered + "/Sources/Stray.m");
    QCOMPARE(headings[0]->child(0)->text(1), QString("file"));

    // Yes: the update removes it, and the copy is what a fresh gather makes.
    remove = true;
    runs = runAll(window, [&] { window.updateAction().trigger(); });
    QCOMPARE(runs.size(), 2u);
    QCOMPARE(asked, 2);
    QVERIFY(window.logView().logText().contains("\nRemoved: " + gathered + "/Sources/Stray.m"));
    QVERIFY2(window.summaryText().contains(", 0 failed, 1 removed · "), qPrintable(window.summaryText()));
    QCOMPARE(window.messageBar().text(), "Updated " + gathered);
    QCOMPARE(window.problemsView().findItems("Removed from the gathered copy", Qt::MatchExactly).size(), 1);
    QCOMPARE(tree(gathered), fresh);
    QCOMPARE(offered, 0);

    // No gathered copy: Gather is offered, and declining it writes nothing.
    fs::remove_all(gathered.toStdString());
    runs = runAll(window, [&] { window.updateAction().trigger(); });
    QCOMPARE(runs.size(), 1u);
    QCOMPARE(offered, 1);
    QVERIFY(!QFileInfo::exists(gathered));
    window.offerGather = [&](const QString& folder) {
      [&] { QCOMPARE(folder, gathered); }();
      return true;
    };
    runs = runAll(window, [&] { window.updateAction().trigger(); });
    QCOMPARE(runs.size(), 2u);
    QVERIFY(!runs[1].gather.update && !runs[1].gather.dryRun);
    QCOMPARE(tree(gathered), fresh);
  }

  // The project's patterns go with each of its runs, whatever starts it, and with no other
  // project's; what they match is left out of the gather.
  void theProjectsPatternsGoWithEveryRun() {
    testsupport::TempFolder dir;
    const QString root = copyDemo(dir);
    fs::copy(BINDLE_FIXTURES "/app/Tiny", dir.path("Tiny"), fs::copy_options::recursive);
    const QStringList patterns{"*.plist", "Sources/AppDelegate.h"};
    projectsettings::setExcludePatterns(root + "/Demo/Demo.xcodeproj", patterns);
    BindleWindow window;
    window.confirmRemoval = [](const QString&, const std::vector<copier::RemovedItem>&) { return true; };
    const auto patternsOf = [&](const std::function<void()>& start) {
      QStringList seen;
      for (const RunOptions& run : runAll(window, start)) seen << toList(run.gather.excludePatterns).join('|');
      return seen;
    };
    const QString each = patterns.join('|');
    QCOMPARE(patternsOf([&] { window.openPath(root + "/Demo"); }), QStringList({each}));
    QVERIFY(!QFileInfo::exists(root + "/Demo/Demo/Resources/Info.plist"));
    QVERIFY(!QFileInfo::exists(root + "/Demo/Demo/Sources/AppDelegate.h"));
    QVERIFY(QFileInfo::exists(root + "/Demo/Demo/Sources/AppDelegate.m"));
    QCOMPARE(patternsOf([&] { window.previewAction().trigger(); }), QStringList({each}));
    QCOMPARE(patternsOf([&] { window.updateAction().trigger(); }), QStringList({each, each}));
    QCOMPARE(patternsOf([&] { window.gatherIntoArchive(root + "/Demo.tar.xz"); }), QStringList({each}));
    QCOMPARE(patternsOf([&] { window.openPath(root + "/Tiny/Tiny.xcodeproj"); }), QStringList({""}));
  }
};

int main(int argc, char** argv) { return testsupport::runInOwnHome<GatheredCopyTest>(argc, argv); }

#include "GatheredCopyTest.moc"
