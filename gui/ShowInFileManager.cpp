/*
 * Shows a folder, or a file within its folder, in the desktop's file manager. The build picks the
 * route: the open command on macOS, a D-Bus call where that support is compiled in, otherwise the
 * desktop's handler for the folder's URL. That handler is also the fallback when the D-Bus call
 * fails.
 */
#include "gui/ShowInFileManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#ifdef BINDLE_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#endif

namespace filemanager {

namespace {

void openWithDesktop(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

#ifdef BINDLE_HAVE_DBUS
// Asks the file manager's D-Bus interface; where none answers, `otherwise` runs.
template <typename Otherwise>
void callFileManager(const QString& method, const QString& path, Otherwise otherwise) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    otherwise();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                                     QStringLiteral("org.freedesktop.FileManager1"), method);
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // Asynchronous, so a slow or absent file manager never holds the window up; the bus answers
  // at once when no file manager has the name.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
  // The answer comes after this function has returned, so the fallback is captured by value, as
  // are the folder strings inside it. The watcher has no parent and must delete itself once
  // answered.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [otherwise](QDBusPendingCallWatcher* done) {
    if (done->isError()) otherwise();
    done->deleteLater();
  });
}
#endif

}  // namespace

void showFolder(const QString& folder) {
#if defined(Q_OS_MACOS)
  QProcess::startDetached(QStringLiteral("/usr/bin/open"), {folder});
#elif defined(BINDLE_HAVE_DBUS)
  callFileManager(QStringLiteral("ShowFolders"), folder, [folder] { openWithDesktop(folder); });
#else
  openWithDesktop(folder);
#endif
}

void showPath(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) {
    showFolder(path);
    return;
  }
  if (!info.exists()) {
    // Climbs to the nearest folder that still exists: for /a/b/c/x.txt with b gone, it tries
    // /a/b/c and /a/b, then shows /a. The root check ends the loop.
    QString up = info.absolutePath();
    while (!QFileInfo(up).isDir() && up != QDir::rootPath()) up = QFileInfo(up).absolutePath();
    showFolder(up);
    return;
  }
  // The fallback opens the containing folder, as opening the path's own URL would launch the file
  // instead.
  const QString folder = info.absolutePath();
#if defined(Q_OS_MACOS)
  QProcess::startDetached(QStringLiteral("/usr/bin/open"), {QStringLiteral("-R"), path});
#elif defined(BINDLE_HAVE_DBUS)
  callFileManager(QStringLiteral("ShowItems"), path, [folder] { openWithDesktop(folder); });
#else
  openWithDesktop(folder);
#endif
}

}  // namespace filemanager
