// bindle: the window. Each path on the command line is opened in turn, as the desktop shell
// does when it opens files with the application.
//
// BINDLE_QUIT_AFTER_RUNS=1 makes the program quit once the runs queued at start are done,
// so that a benchmark can time a whole run in the window.
#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <string_view>

#include "gui/BindleWindow.h"
#include "platform/Log.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Bindle");
  QApplication::setApplicationVersion(BINDLE_VERSION);

  platform::setLogSink([](std::string_view entry) {
    qInfo().noquote() << QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
  });

  BindleWindow window;
  FileOpenEventFilter fileOpen(window);
  app.installEventFilter(&fileOpen);

  // QApplication has taken its own options out of argv; the rest are paths, taken byte for byte.
  for (int i = 1; i < argc; ++i) window.openPath(std::string(argv[i]));

  const char* quitAfterRuns = std::getenv("BINDLE_QUIT_AFTER_RUNS");
  if (quitAfterRuns && std::string_view(quitAfterRuns) == "1") {
    QObject::connect(&window, &BindleWindow::runsFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.hasQueuedRuns()) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  }

  window.show();
  const int status = app.exec();
  platform::setLogSink({});
  return status;
}
