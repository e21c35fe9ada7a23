// Lays out a project on disk as Xcode leaves one: the package with its project file, and the
// files and folders that the project's references name, around it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/TempFolder.h"

namespace testsupport {

// The text of a project file as Xcode writes one: its header, "archiveVersion", the
// "objects" table (`objects`, the entries between its braces) and "rootObject".
inline std::string projectFileText(std::string_view objects, std::string_view rootObject,
                                   std::string_view objectVersion = "77") {
  std::string text = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = ";
  text += objectVersion;
  text += ";\n\tobjects = {\n";
  text += objects;
  text += "\n\t};\n\trootObject = ";
  text += rootObject;
  text += ";\n}\n";
  return text;
}

struct ProjectTree {
  // The package, relative to the folder it is laid out in: "Tools/App/App.xcodeproj".
  std::string package;
  // The whole text of its project.pbxproj.
  std::string projectFile;
  // Files around it, relative to the same folder, each written with its own path as contents
  // so that a copy of it can be told apart from another file's.
  std::vector<std::string> files = {};
  // Empty folders, likewise.
  std::vector<std::string> folders = {};
};

// Writes `tree` into `folder`; returns the package's full path.
inline std::string layOut(const TempFolder& folder, const ProjectTree& tree) {
  folder.write(tree.package + "/project.pbxproj", tree.projectFile);
  for (const std::string& file : tree.files) folder.write(file, file);
  for (const std::string& empty : tree.folders) folder.makeFolder(empty);
  return folder.path(tree.package);
}

}  // namespace testsupport
