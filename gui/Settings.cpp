/*
 * Derives the settings file and Qt's user-scope paths from one folder, so they stay together.
 */
#include "gui/Settings.h"

#include <QDir>
#include <QStandardPaths>

namespace settings {

QString folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Bindle");
}

void place() {
  QDir().mkpath(folder());
  // QSettings objects that already exist keep their old path, so this must precede them.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder());
}

std::unique_ptr<QSettings> open() {
  return std::make_unique<QSettings>(folder() + QStringLiteral("/Bindle.conf"), QSettings::IniFormat);
}

}  // namespace settings
