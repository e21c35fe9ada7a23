// What the window keeps for each project: its exclude patterns and where its last gather
// went, keyed by the package the path opens; the folder Gather Into chose last; the dialog
// that edits the patterns.
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <string>

#include "OwnHome.h"
#include "gui/ProjectPackage.h"
#include "gui/ProjectSettings.h"
#include "gui/ProjectSettingsDialog.h"
#include "gui/Settings.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

class ProjectSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(settings::folder().startsWith(QDir::homePath() + "/"));
    settings::place();
  }
  void init() { QFile::remove(settings::folder() + "/Bindle.conf"); }

  // Each project keeps its own patterns, in order, each once, empty ones dropped, whatever
  // characters its path holds; clearing them keeps where the project was last gathered into.
  void patternsAndThePlaceOfTheLastGatherAreKeptPerProject() {
    const QString a = "/w/A b=c/App.xcodeproj";
    const QString b = "/w/Ünï;[x]/App.xcodeproj";
    projectsettings::setExcludePatterns(a, {"*.mov", "", "Tests/Fixtures", "*.mov", "Vendor/", " spaced "});
    projectsettings::setExcludePatterns(b, {"../Shared/Big*"});
    projectsettings::setGatheredInto(a, "/mnt/shared");
    QCOMPARE(projectsettings::excludePatterns(a), QStringList({"*.mov", "Tests/Fixtures", "Vendor/", " spaced "}));
    QCOMPARE(projectsettings::excludePatterns(b), QStringList({"../Shared/Big*"}));
    QCOMPARE(projectsettings::excludePatterns("/w/Other.xcodeproj"), QStringList());
    QCOMPARE(projectsettings::excludePatterns(QString()), QStringList());
    QCOMPARE(projectsettings::gatheredInto(a), QString("/mnt/shared"));
    QCOMPARE(projectsettings::gatheredInto(b), QString());

    // Another reader of the file finds the same.
    QSettings file(settings::folder() + "/Bindle.conf", QSettings::IniFormat);
    QCOMPARE(file.beginReadArray("projects"), 2);

    projectsettings::setExcludePatterns(a, {});
    QCOMPARE(projectsettings::excludePatterns(a), QStringList());
    QCOMPARE(projectsettings::gatheredInto(a), QString("/mnt/shared"));
    // A project with nothing left to keep drops out of the file.
    projectsettings::setExcludePatterns(b, {});
    projectsettings::setGatheredInto(a, {});
    QCOMPARE(settings::open()->beginReadArray("projects"), 0);
  }

  // Gather Into's dialog starts where it chose last, or, when that folder has gone (or none
  // was chosen, or it is now a file), at the folder given.
  void gatherIntoStartsAtTheLastChoiceWhileItIsAFolder() {
    testsupport::TempFolder dir;
    const QString chosen = QString::fromStdString(dir.path() + "/Out");
    QCOMPARE(projectsettings::gatherIntoStart("/w/Project"), QString("/w/Project"));
    fs::create_directory(chosen.toStdString());
    projectsettings::setLastGatherInto(chosen);
    QCOMPARE(projectsettings::gatherIntoStart("/w/Project"), chosen);
    fs::remove(chosen.toStdString());
    QCOMPARE(projectsettings::gatherIntoStart("/w/Project"), QString("/w/Project"));
    testsupport::writeFile(chosen.toStdString(), "not a folder");
    QCOMPARE(projectsettings::gatherIntoStart("/w/Project"), QString("/w/Project"));
  }

  // A project is known by its package however it was opened: the package, its project file,
  // a folder whose only package it is, through ".." and links; a path that names no package
  // has no settings.
  void aProjectIsKnownByItsPackage() {
    testsupport::TempFolder dir;
    const QString root = QString::fromStdString(dir.path());
    testsupport::writeFile(dir.path("One/App.xcodeproj/project.pbxproj"), "{}");
    testsupport::writeFile(dir.path("Two/A.xcodeproj/project.pbxproj"), "{}");
    testsupport::writeFile(dir.path("Two/B.xcodeproj/project.pbxproj"), "{}");
    testsupport::writeFile(dir.path("Space/W.xcworkspace/contents.xcworkspacedata"), "<Workspace/>");
    testsupport::writeFile(dir.path("Plain/notes.txt"), "");
    fs::create_directory_symlink(dir.path("One"), dir.path("Link"));
    const QString app = root + "/One/App.xcodeproj";
    struct Case {
      QString path;
      QString package;
    };
    const Case cases[] = {
        {app, app},
        {app + "/", app},
        {app + "/project.pbxproj", app},
        {root + "/Two/../One/App.xcodeproj", app},
        {root + "/Link/App.xcodeproj", app},
        {root + "/One", app},
        {root + "/Space/W.xcworkspace/contents.xcworkspacedata", root + "/Space/W.xcworkspace"},
        {root + "/Two", QString()},
        {root + "/Plain", QString()},
        {root + "/Plain/notes.txt", QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
      QCOMPARE(projectpackage::packageOf(c.path), c.package);
    }
    QCOMPARE(projectpackage::projectFolderOf(app + "/project.pbxproj"), root + "/One");
  }

  // The dialog: the patterns given, a row added and typed in, a row removed, empty rows left
  // out.
  void theDialogAddsAndRemovesPatterns() {
    ProjectSettingsDialog dialog("App.xcodeproj", {"*.mov", "Vendor/"});
    QCOMPARE(dialog.windowTitle(), QString("Settings for App.xcodeproj"));
    QCOMPARE(dialog.patterns(), QStringList({"*.mov", "Vendor/"}));
    dialog.addPattern();
    QCOMPARE(dialog.list().count(), 3);
    QCOMPARE(dialog.patterns(), QStringList({"*.mov", "Vendor/"}));
    dialog.list().item(2)->setText("Tests/Fixtures");
    dialog.addPattern();  // left empty
    dialog.list().clearSelection();
    dialog.list().item(0)->setSelected(true);
    dialog.removeSelected();
    QCOMPARE(dialog.patterns(), QStringList({"Vendor/", "Tests/Fixtures"}));
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    const auto removeButton =
        std::find_if(buttons.begin(), buttons.end(), [](const QPushButton* b) { return b->text() == "&Remove"; });
    QVERIFY(removeButton != buttons.end());
    QVERIFY(!(*removeButton)->isEnabled());  // nothing selected
  }
};

int main(int argc, char** argv) { return testsupport::runInOwnHome<ProjectSettingsTest>(argc, argv); }

#include "ProjectSettingsTest.moc"
