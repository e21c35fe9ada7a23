// Runs a window test with a home, configuration, data, cache and runtime folder of its own,
// set before Qt reads where they are, so that it never touches the user's settings.
#pragma once

#include <QApplication>
#include <QtTest>

#include <filesystem>
#include <string>
#include <utility>

#include <stdlib.h>

#include "support/TempFolder.h"

namespace testsupport {

template <typename Test>
int runInOwnHome(int argc, char** argv) {
  namespace fs = std::filesystem;
  TempFolder home;
  const std::string root = home.path();
  const std::pair<const char*, const char*> places[] = {{"HOME", ""},
                                                        {"XDG_CONFIG_HOME", "/config"},
                                                        {"XDG_DATA_HOME", "/data"},
                                                        {"XDG_CACHE_HOME", "/cache"},
                                                        {"XDG_RUNTIME_DIR", "/runtime"}};
  for (const auto& [name, below] : places) {
    const std::string path = root + below;
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv(name, path.c_str(), 1);
  }
  int status = 0;
  {
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    Test test;
    status = QTest::qExec(&test, argc, argv);
  }
  return status;
}

}  // namespace testsupport
