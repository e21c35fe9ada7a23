// What the window opens: a project package (a folder named *.xcodeproj, *.xcode or *.pbproj),
// the project.pbxproj file inside one, or a folder that holds exactly one package, which the
// run opens in its place. The dialog, drops and the desktop's open events all ask these, so the
// window accepts exactly one set of names.
#pragma once

#include <QString>

namespace projectpackage {

// Whether the name ends in a package extension, compared case-sensitively as the run does;
// a trailing "/" is ignored.
bool isPackageName(const QString& path);

// Whether the path is an existing package folder, an existing file named project.pbxproj, or
// a folder that holds exactly one package.
bool isOpenable(const QString& path);

// The one package folder directly inside folder; empty when it holds none or several.
QString onlyPackageIn(const QString& folder);

// The path without trailing "/" (a dropped folder's URL may carry one); "/" stays "/".
QString withoutTrailingSlash(QString path);

// The name the window shows for the project at path: the package's file name.
QString displayName(const QString& path);

// The package that path opens, absolute and normal as the run makes it, which is how the
// window keeps a project's own settings: "/p/App.xcodeproj/project.pbxproj" and "/p/" (a
// folder whose only package is App.xcodeproj) -> "/p/App.xcodeproj"; empty when the path
// names no package.
QString packageOf(const QString& path);

// The folder that holds the package that path opens: "/p/App.xcodeproj/project.pbxproj" ->
// "/p"; empty when the path names no package.
QString projectFolderOf(const QString& path);

}  // namespace projectpackage
