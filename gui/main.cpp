// bindle: the window. Each path on the command line is opened in turn, as the desktop shell
// does when it opens files with the application. The command line is read before Qt starts, so
// --help, --version and a usage error need no display (gui/CommandLine.h).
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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/SystemLogNotes.h"
#include "gui/BindleWindow.h"
#include "gui/CommandLine.h"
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

// Prints text to standard output; 0, or 1 when it could not be written.
int printed(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

// The window holds a large project, its last run's result and its log for as long as it is
// open, while a run's workers come and go. With glibc's defaults each of those threads gets
// an arena of its own and keeps the memory it freed there, and a freed block of a few hundred
// kilobytes raises the size from which blocks are mapped on their own, so that later ones
// stay in the arenas too: together about 12 MB of the window's resident memory during a
// run of a hundred thousand files. Two arenas keep the workers as fast (one slows the copy by
// a fifth), and a fixed threshold hands large blocks back when they are freed.
void limitAllocatorArenas() {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  limitAllocatorArenas();
  const commandline::Parsed command = commandline::parse(argc, argv);
  switch (command.action) {
    case commandline::Parsed::Action::Help:
      return printed(commandline::helpText());
    case commandline::Parsed::Action::Version:
      return printed(commandline::versionText());
    case commandline::Parsed::Action::UsageError:
      std::fprintf(stderr, "bindle: %s (try --help)\n", command.error.c_str());
      return 2;
    case commandline::Parsed::Action::Run:
      break;
  }
  // Qt gets only the options it was meant to have; it keeps argv for the application's life.
  std::vector<std::string> qtArguments = command.qtArguments;
  std::vector<char*> qtArgv;
  for (std::string& argument : qtArguments) qtArgv.push_back(argument.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());
  QApplication app(qtArgc, qtArgv.data());
  QApplication::setApplicationName("Bindle");
  QApplication::setOrganizationName("Bindle");
  QApplication::setApplicationVersion(BINDLE_VERSION);
  QApplication::setDesktopFileName("bindle");
  // Up to 24 pixels the simpler drawing, which stays readable there; the full one above.
  QIcon icon;
  for (const int size : {16, 22, 24}) icon.addFile(":/icons/bindle-small.svg", QSize(size, size));
  for (const int size : {32, 48, 64, 128, 256}) icon.addFile(":/icons/bindle.svg", QSize(size, size));
  QApplication::setWindowIcon(QIcon::fromTheme("bindle", icon));
  settings::place();

  std::unique_ptr<Heartbeat> heartbeat;
  if (const char* path = std::getenv("BINDLE_HEARTBEAT_LOG"); path && *path) {
    heartbeat = std::make_unique<Heartbeat>(QFile::decodeName(path));
  }

  BindleWindow window;
  // Every note reaches the window's Notes; on standard error the project's oddities only with
  // --verbose, as bindle-cli writes them.
  SystemLogOutput systemLog;
  platform::setLogSink([&systemLog, &window, verbose = command.verbose](std::string_view entry) {
    if (verbose || !systemlognotes::isOddity(entry)) systemLog.entry(entry);
    window.systemLogNote(entry);
  });
  if (heartbeat) {
    QObject::connect(window.findChild<RunController*>(), &RunController::runStarted,
                     [&heartbeat] { heartbeat->runStarted(); });
    QObject::connect(&window, &BindleWindow::runFinished, [&heartbeat] { heartbeat->runEnded(); });
  }
  QObject::connect(&window, &BindleWindow::runFinished, [&systemLog] { systemLog.flush(); });
  FileOpenEventFilter fileOpen(window);
  app.installEventFilter(&fileOpen);

  for (const std::string& path : command.paths) window.openPath(path);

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
