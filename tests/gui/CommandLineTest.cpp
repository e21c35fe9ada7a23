// The window's command line: what is read as an option, a Qt option or a path, and what the
// program does with --help, --version and a bad option, with and without a display.
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <string>
#include <vector>

#include "gui/CommandLine.h"
#include "support/TempFolder.h"

// Checks the command line at two levels: one test calls commandline::parse directly on a table of
// argument lists, and the other two start the built program as a child process and judge its exit
// code, output and files. Qt Test pairs a slot with the slot of the same name ending in _data,
// runs it once per row, and hands over the row through QFETCH. The rows share no state, since both
// process tests make a new temporary home and a new environment for each run.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void argumentsAreOptionsQtOptionsOrPaths() {
    using Action = commandline::Parsed::Action;
    struct Case {
      std::vector<const char*> argv;
      Action action;
      std::vector<std::string> paths;
      std::vector<std::string> qt;  // after the program's name
      std::string error;
      // Rows that leave this out expect false, so only the row mixing -v and --verbose has to name
      // it.
      bool verbose = false;
    };
    // Order decides between competing options: "--version --bogus" is Version, because the first
    // one settles the action, while "--bogus --version" is a usage error. After "--" everything is
    // a path, even a second "--".
    const Case cases[] = {
        {{}, Action::Run, {}, {}, ""},
        {{"/p/App.xcodeproj", "-platform", "offscreen", "B"},
         Action::Run,
         {"/p/App.xcodeproj", "B"},
         {"-platform", "offscreen"},
         ""},
        // Two dashes or one, the value after "=" or next; Qt gets them its own way.
        {{"--style=fusion", "--reverse", "-display", ":1"},
         Action::Run,
         {},
         {"-style", "fusion", "-reverse", "-display", ":1"},
         ""},
        // A Qt option's value is taken as it stands, even when it looks like an option.
        {{"-session", "--version"}, Action::Run, {}, {"-session", "--version"}, ""},
        {{"--", "-x", "--version", "--"}, Action::Run, {"-x", "--version", "--"}, {}, ""},
        {{"-h"}, Action::Help, {}, {}, ""},
        {{"A", "--help", "--bogus"}, Action::Help, {"A"}, {}, ""},
        {{"--version", "--bogus"}, Action::Version, {}, {}, ""},
        {{"--bogus", "--version"}, Action::UsageError, {}, {}, "unknown option \"--bogus\""},
        {{"-"}, Action::UsageError, {}, {}, "unknown option \"-\""},
        {{"-v", "A", "--verbose"}, Action::Run, {"A"}, {}, "", true},
        {{"--", "-v"}, Action::Run, {"-v"}, {}, ""},
        {{"-vv"}, Action::UsageError, {}, {}, "unknown option \"-vv\""},
        {{"-qmljsdebugger=port:1234"}, Action::UsageError, {}, {}, "unknown option \"-qmljsdebugger=port:1234\""},
        {{"A", "-platform"}, Action::UsageError, {}, {}, "the option \"-platform\" needs a value"},
        {{"-reverse=1"}, Action::UsageError, {}, {}, "the option \"-reverse\" takes no value"},
    };
    for (const Case& c : cases) {
      // parse takes a whole argv, so the program's name goes first; the empty row therefore passes
      // a count of 1, not 0.
      std::vector<const char*> argv{"bindle"};
      argv.insert(argv.end(), c.argv.begin(), c.argv.end());
      const commandline::Parsed parsed = commandline::parse(static_cast<int>(argv.size()), argv.data());
      // The label holds just the first argument, so rows that start alike, such as the two
      // beginning with "--", fail under the same name.
      const QByteArray what = QByteArray("case ") + (c.argv.empty() ? "(none)" : c.argv.front());
      QVERIFY2(parsed.action == c.action, what);
      QVERIFY2(parsed.error == c.error, what + ": " + parsed.error.c_str());
      // Paths, Qt arguments and verbosity are compared only when the program would go on to run;
      // for the other actions the action and error text decide.
      if (c.action != Action::Run) continue;
      // The parsed Qt arguments are expected to keep the program's name in front, the shape in
      // which Qt takes an argv.
      std::vector<std::string> qt{"bindle"};
      qt.insert(qt.end(), c.qt.begin(), c.qt.end());
      QVERIFY2(parsed.paths == c.paths, what);
      QVERIFY2(parsed.qtArguments == qt, what);
      QVERIFY2(parsed.verbose == c.verbose, what);
    }
  }

  // The program itself: it answers and exits without opening a window, whatever the display,
  // and writes nothing to its home.
  void helpVersionAndUsageErrorsNeedNoDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");  // empty: no display at all
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // The text stops after "(commit " because the rest depends on the build; the output is matched
    // as a prefix. BINDLE_VERSION must be a string literal for the pieces to join.
    const QString version = QStringLiteral("bindle " BINDLE_VERSION " (commit ");
    // Values are streamed in the order of the columns above and must match their types; a plain
    // literal is stored as a QString.
    QTest::newRow("version, no display") << QStringList{"--version"} << "" << 0 << version << "";
    QTest::newRow("version, offscreen") << QStringList{"--version"} << "offscreen" << 0 << version << "";
    QTest::newRow("help, no display") << QStringList{"--help"} << "" << 0 << "Usage: bindle [OPTION]..."
                                      << "";
    QTest::newRow("help after a path") << QStringList{"/p/App.xcodeproj", "-h"} << "offscreen" << 0
                                       << "Usage: bindle [OPTION]..."
                                       << "";
    QTest::newRow("unknown option") << QStringList{"-x"} << "" << 2 << ""
                                    << "bindle: unknown option \"-x\" (try --help)\n";
    QTest::newRow("unknown option, offscreen") << QStringList{"--versoin"} << "offscreen" << 2 << ""
                                               << "bindle: unknown option \"--versoin\" (try --help)\n";
  }
  void helpVersionAndUsageErrorsNeedNoDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    testsupport::TempFolder home;
    const QString root = QString::fromStdString(home.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display of whoever runs the tests, and the rows
    // without a platform would prove nothing.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    if (!platform.isEmpty()) environment.insert("QT_QPA_PLATFORM", platform);
    environment.insert("HOME", root);
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_RUNTIME_DIR", root);
    QProcess bindle;
    bindle.setProcessEnvironment(environment);
    bindle.start(BINDLE_WINDOW, arguments);
    QVERIFY(bindle.waitForStarted());
    // Ten seconds bound a program that opens a window and waits. It is killed and waited for
    // before QFAIL, which returns from the test and destroys the QProcess.
    if (!bindle.waitForFinished(10000)) {
      bindle.kill();
      bindle.waitForFinished();
      QFAIL("bindle did not exit");
    }
    // Comes before the exit code, which means something only if the process did not crash.
    QCOMPARE(bindle.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bindle.exitCode(), status);
    const QString stdoutText = QString::fromUtf8(bindle.readAllStandardOutput());
    // An empty expectation needs its own branch: every string starts with "", so startsWith alone
    // would accept stray output.
    QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
    QVERIFY(stdoutText.isEmpty() || stdoutText.endsWith('\n'));
    // Compared in full, so an additional warning from Qt on standard error fails the row as well.
    QCOMPARE(QString::fromUtf8(bindle.readAllStandardError()), err);
    // Hidden entries count too, and since the configuration and runtime folders also point below
    // this root, files written there would show up here.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  }

  // The model's notes on the project's oddities reach standard error only with --verbose, as
  // bindle-cli writes them; the window gathers them either way.
  void oddityNotesGoToStandardErrorOnlyWhenVerbose_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("notes");
    QTest::newRow("quiet") << QStringList{} << 0;
    // Five is the number of these notes the Demo project in the fixtures gives rise to; changing
    // that project can change it.
    QTest::newRow("--verbose") << QStringList{"--verbose"} << 5;
    QTest::newRow("-v") << QStringList{"-v"} << 5;
  }
  void oddityNotesGoToStandardErrorOnlyWhenVerbose() {
    QFETCH(QStringList, options);
    QFETCH(int, notes);
    testsupport::TempFolder home;
    const QString root = QString::fromStdString(home.path());
    // The program works on a copy, so whatever it writes stays out of the fixtures. The contents
    // land directly in the root, where the project path below expects Demo.
    home.copyFrom(BINDLE_FIXTURES "/gui");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", root);
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_RUNTIME_DIR", root);
    environment.insert("BINDLE_QUIT_AFTER_RUNS", "1");
    QProcess bindle;
    bindle.setProcessEnvironment(environment);
    bindle.start(BINDLE_WINDOW, options + QStringList{root + "/Demo/Demo.xcodeproj"});
    QVERIFY(bindle.waitForStarted());
    if (!bindle.waitForFinished(20000)) {
      bindle.kill();
      bindle.waitForFinished();
      QFAIL("bindle did not exit");
    }
    QCOMPARE(bindle.exitCode(), 0);
    const QString err = QString::fromUtf8(bindle.readAllStandardError());
    // Counts one particular note rather than comparing the whole text, so other output on standard
    // error does not matter here.
    QCOMPARE(err.count("*** File has multiple references to same object. ***"), notes);
    QVERIFY2(QFileInfo::exists(root + "/Demo/Demo/Sources/main.m"), qPrintable(err));
  }
};

// Starts the tests with a QCoreApplication, so the test program itself needs no display; only its
// children choose a platform.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
