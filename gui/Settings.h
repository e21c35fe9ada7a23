// Where the window keeps what it remembers: one settings file of the application's own, in
// the user's configuration folder. Qt's file dialog keeps its history through QSettings in the
// user scope, so that scope is pointed at the same folder.
#pragma once

#include <QSettings>

#include <memory>

namespace settings {

// Points the user-scope settings at the application's folder; call once, after the
// application object exists. The folder follows XDG_CONFIG_HOME (HOME/.config without it),
// which is how tests give the window settings of its own.
void place();

// The application's settings file.
std::unique_ptr<QSettings> open();

// The folder that holds the settings.
QString folder();

}  // namespace settings
