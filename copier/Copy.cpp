#include "app/ZQBindleAppDelegate.h"

void ZQBindleAppDelegate::copyFilesInProject() {}

std::optional<std::string> ZQBindleAppDelegate::copyPath(const std::string& source, const std::string&) {
  return source;
}

void ZQBindleAppDelegate::ensureFolderExists(const std::string&) {}
