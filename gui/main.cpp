// bindle: the window. Each path on the command line is opened in turn, as the desktop shell
// does when it opens files with the application.
//
// BINDLE_QUIT_AFTER_RUNS=1 makes the program quit once the runs queued at start are done,
// so that a benchmark can time a whole run in the window. BINDLE_HEARTBEAT_LOG=FILE writes,
// at exit, the time in milliseconds of every tick of a 10 ms timer on the GUI thread, one a
// line, so that a benchmark can find the longest time the window did not answer, with a line
// "# start <ms>" when each run starts and "# run <ms> <resident KB>" when it has ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gui/BindleWindow.h"
#include "gui/Settings.h"
#include "platform/Log.h"
#include "platform/ProcessExit.h"
#include "platform/SystemCall.h"

namespace {

// Ticks of the GUI thread's event loop, written out at exit.
class Heartbeat {
 public:
  explicit Heartbeat(QString path) : path_(std::move(path)) {
    clock_.start();
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { lines_.push_back(stamp()); });
    timer_.start();
  }
  void runStarted() { lines_.push_back("# start " + stamp()); }
  void runEnded() {
    QFile statm("/proc/self/statm");
    QByteArray resident = "?";
    if (statm.open(QIODevice::ReadOnly)) {
      const QList<QByteArray> fields = statm.readAll().split(' ');
      if (fields.size() > 1) resident = QByteArray::number(fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024));
    }
    lines_.push_back("# run " + stamp() + " " + resident);
  }
  ~Heartbeat() {
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (const QByteArray& line : lines_) file.write(line + '\n');
  }

 private:
  QString path_;
  QElapsedTimer clock_;
  QTimer timer_;
  std::vector<QByteArray> lines_;

  QByteArray stamp() const { return QByteArray::number(double(clock_.nsecsElapsed()) / 1e6, 'f', 3); }
};

// The system log on standard error, written in pieces of up to 64 KB rather than a call a
// line: a large old project logs tens of thousands of lines while it is read, and one write
// each cost the run a fifth of its time. What is held is written at the end of every run,
// and when the program ends.
class SystemLogOutput {
 public:
  void entry(std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.append(text);
    held_.push_back('\n');
    if (held_.size() >= kPiece) flushLocked();
  }
  void flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    flushLocked();
  }
  ~SystemLogOutput() { flush(); }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  void flushLocked() {
    // Nowhere to write: the lines are dropped, as a closed stderr drops them.
    platform::writeAll(STDERR_FILENO, held_);
    held_.clear();
  }
  std::mutex mutex_;
  std::string held_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Bindle");
  QApplication::setOrganizationName("Bindle");
  QApplication::setApplicationVersion(BINDLE_VERSION);
  QApplication::setDesktopFileName("bindle");
  QApplication::setWindowIcon(QIcon::fromTheme("bindle", QIcon(":/icons/bindle.svg")));
  settings::place();

  SystemLogOutput systemLog;
  platform::setLogSink([&systemLog](std::string_view entry) { systemLog.entry(entry); });

  std::unique_ptr<Heartbeat> heartbeat;
  if (const char* path = std::getenv("BINDLE_HEARTBEAT_LOG"); path && *path) {
    heartbeat = std::make_unique<Heartbeat>(QFile::decodeName(path));
  }

  BindleWindow window;
  if (heartbeat) {
    QObject::connect(window.findChild<RunController*>(), &RunController::runStarted,
                     [&heartbeat] { heartbeat->runStarted(); });
    QObject::connect(&window, &BindleWindow::runFinished, [&heartbeat] { heartbeat->runEnded(); });
  }
  QObject::connect(&window, &BindleWindow::runFinished, [&systemLog] { systemLog.flush(); });
  FileOpenEventFilter fileOpen(window);
  app.installEventFilter(&fileOpen);

  // QApplication has taken its own options out of argv; the rest are paths, taken byte for byte.
  for (int i = 1; i < argc; ++i) window.openPath(std::string(argv[i]));

  const char* quitAfterRuns = std::getenv("BINDLE_QUIT_AFTER_RUNS");
  if (quitAfterRuns && std::string_view(quitAfterRuns) == "1") {
    QObject::connect(&window, &BindleWindow::runsFinished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.isBusy()) QTimer::singleShot(0, &app, &QCoreApplication::quit);
  }

  window.show();
  const int status = app.exec();
  window.saveSettings();
  platform::setLogSink({});
  if (!window.isBusy()) {
    // Everything is written: the settings, the gathered files, the log. What is left is
    // memory, which the system takes back at once.
    systemLog.flush();
    heartbeat.reset();
    platform::exitWithoutTeardown(status);
  }
  return status;
}
