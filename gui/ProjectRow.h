// How the window's tree shows an item: its name or path first, then what kind of object it
// is, with an icon for the kind (a file's by its type) and, after a run, a mark on the entries
// that were missing, failed or left out. bindle-cli --tree keeps the delegate's descriptions;
// these rows are the window's own, and the description is their tooltip.
#pragma once

#include <QIcon>
#include <QString>

#include "model/ProjectNode.h"

namespace projectrow {

enum class Icon {
  Workspace,
  Project,
  Group,
  Folder,
  File,
  Target,
  BuildPhase,
  Package,
  Configuration,
  Link,
  Missing,
  Other
};

// What a file is, for its icon: by the extension of its name (or of its stored file type).
enum class FileType { Source, Header, Interface, Image, Text, Library, Product, Project, Other };

// What the last run made of an entry the row stands for.
enum class Mark { None, Missing, Failed, LeftOut };

struct Label {
  QString name;  // empty: the kind alone names the row
  QString kind;
  Icon icon = Icon::Other;
  FileType fileType = FileType::Other;
};

// "main.c", "File" for a file reference with path = main.c; "Debug", "Build configuration";
// for the archive, its package's name and "Project file"; for a workspace, its package's name
// and "Workspace".
Label labelOf(const BrowserItem& item);

// "main.c — File", or the kind alone when there is no name.
QString text(const Label& label);
// "missing", "failed", "left out"; empty for no mark.
QString markText(Mark mark);

FileType fileTypeOf(const QString& name);
// The kind's icon, a file's coloured by its type, with the mark drawn over its corner.
QIcon icon(const Label& label, Mark mark);

}  // namespace projectrow
