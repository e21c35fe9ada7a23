#include "app/ZQBindleAppDelegate.h"

void ZQBindleAppDelegate::printFilePathsInProject(const std::string&) { neededFiles.emplace(); }

void ZQBindleAppDelegate::recursivelyPrintFilesInGroup(const PBXGroup&, const std::string&) {}
