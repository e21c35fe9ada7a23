// What the window remembers for each project, in the application's settings, keyed by the
// absolute path of the project's package (projectpackage::packageOf): the patterns left out
// of its every gather, and the folder its last gather went into when that was not the project
// folder. Also, for every project, the folder that Gather Into chose last.
#pragma once

#include <QString>
#include <QStringList>

namespace projectsettings {

// Shell patterns matched against names and paths relative to the project folder, in the
// order given; empty for a project with none.
QStringList excludePatterns(const QString& package);
// Keeps the patterns, empty ones dropped and each once; an empty list forgets them.
void setExcludePatterns(const QString& package, const QStringList& patterns);

// The folder the project's last gather made its gathered folder in, when it was another than
// the project folder; empty for the project folder.
QString gatheredInto(const QString& package);
void setGatheredInto(const QString& package, const QString& folder);

// Where Gather Into's folder dialog starts: the folder chosen last, when it is still a
// folder; `fallback` (the project's folder) otherwise.
QString gatherIntoStart(const QString& fallback);
void setLastGatherInto(const QString& folder);

}  // namespace projectsettings
