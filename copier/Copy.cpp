// The copy of the needed files and the project package into the gathered folder: the
// named single operations over explicit inputs. The whole copy forwards to the engine
// (gather()); copyPath is the engine's copy of one entry (copyEntry) into a folder given by
// path.
//
// The gathered folder is P/(last component of P) for the project folder P. The copy never
// writes outside it, never copies it into itself, never overwrites anything and never
// follows a symbolic link back into a folder that it is still copying.
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "copier/Copier.h"
#include "copier/Engine.h"
#include "copier/FolderDestination.h"
#include "copier/Gather.h"
#include "copier/LexicalPath.h"
#include "paths/ZQPartialPaths.h"
#include "platform/FileManager.h"
#include "platform/PathUtilities.h"

namespace copier {
namespace {

// True when something other than a folder stands at `folder`, or when the folder holds the
// project's own files: a needed entry or the package lies in it or is it.
bool holdsProjectFiles(const std::string& folder, const std::string& projectFolder,
                       const std::vector<std::string>& needed, const std::string& package) {
  bool isDirectory = false;
  if (!platform::fileExistsAtPath(folder, isDirectory)) return false;
  if (!isDirectory) return true;
  const LexicalFolder inside(folder);
  if (inside.contains(package)) return true;
  return std::any_of(needed.begin(), needed.end(), [&](const std::string& partial) {
    return inside.contains(ZQPartialPaths::stringByCombiningWithPartialPath(projectFolder, partial));
  });
}

}  // namespace

// Current projects often keep their sources in a folder named like the project folder beside
// the package; the copy then goes to "<name> (gathered)" instead, so that nothing is ever
// written among the project's own files.
std::string gatheredFolderOf(const std::string& projectFolder, const std::vector<std::string>& needed,
                             const std::string& package) {
  const std::string name = platform::lastPathComponent(projectFolder);
  std::string folder = platform::stringByAppendingPathComponent(projectFolder, name);
  for (int n = 1; holdsProjectFiles(folder, projectFolder, needed, package); ++n) {
    const std::string suffix = n == 1 ? " (gathered)" : " (gathered " + std::to_string(n) + ")";
    folder = platform::stringByAppendingPathComponent(projectFolder, name + suffix);
  }
  return folder;
}

void copyFilesInProject(const CopyInputs& inputs, OutputLog& log) {
  const ListingResult listing = ListingResult::ofNeededFiles(inputs.neededFiles, inputs.projectFolder);
  GatherOptions options;
  options.findLeftBehind = false;
  gather(GatherInputs{inputs.projectFolder, inputs.projectPackage, listing}, log, options);
}

std::optional<std::string> copyPath(const std::string& source, const std::string& toPath, const CopyInputs* inputs) {
  const std::string name = platform::lastPathComponent(toPath);
  if (name.empty() || name == "." || name == ".." || toPath.back() == '/') return toPath;
  std::string error;
  std::unique_ptr<FolderDestination> folder =
      FolderDestination::open(platform::stringByDeletingLastPathComponent(toPath), ".", false, error);
  if (!folder) return toPath;
  CopyContext context;
  context.destination = folder.get();
  if (inputs) {
    const std::string gathered = gatheredFolderOf(inputs->projectFolder, inputs->neededFiles, inputs->projectPackage);
    struct stat st;
    if (::stat(gathered.c_str(), &st) == 0) context.gatheredFolder = std::make_pair(st.st_dev, st.st_ino);
    context.projectFolder = platform::realPath(inputs->projectFolder).value_or(lexicallyNormal(inputs->projectFolder));
  } else {
    const std::string above = platform::stringByDeletingLastPathComponent(source);
    context.projectFolder = platform::realPath(above).value_or(lexicallyNormal(above));
  }
  const EntryCopy copy = copyEntry(context, source, name, toPath);
  if (copy.outcome == Outcome::Failed || copy.outcome == Outcome::Missing || copy.outcome == Outcome::Cancelled) {
    return copy.failedPath.empty() ? toPath : copy.failedPath;
  }
  return std::nullopt;
}

// Every missing folder of path, from the top down.
void ensureFolderExists(const std::string& path) {
  if (platform::fileExistsAtPath(path)) return;
  std::string accumulated;
  for (const std::string& component : platform::pathComponents(path)) {
    if (component == "/") {
      accumulated.assign(1, '/');
    } else {
      if (!accumulated.empty() && accumulated.back() != '/') accumulated.push_back('/');
      accumulated.append(component);
    }
    if (!platform::fileExistsAtPath(accumulated)) platform::createDirectoryAtPath(accumulated);
  }
}

}  // namespace copier
