// The names archives are known by, and the levels each format's compression takes.
#include <cctype>

#include "copier/Destination.h"

namespace copier {

// Maps a path's ending to an archive format and a format to its compression levels. One table
// serves both the lookup and the readable list of names. The lookup works in any table order, but
// archiveNamesText() compares neighbours, so a format's names must stay together with the usual
// one first.
const std::vector<ArchiveName>& archiveNames() {
  static const std::vector<ArchiveName> names = {
      {".zip", ArchiveFormat::Zip},        {".tar", ArchiveFormat::Tar},        {".tar.gz", ArchiveFormat::TarGz},
      {".tgz", ArchiveFormat::TarGz},      {".tar.bz2", ArchiveFormat::TarBz2}, {".tbz2", ArchiveFormat::TarBz2},
      {".tbz", ArchiveFormat::TarBz2},     {".tar.xz", ArchiveFormat::TarXz},   {".txz", ArchiveFormat::TarXz},
      {".tar.zst", ArchiveFormat::TarZst}, {".tzst", ArchiveFormat::TarZst},
  };
  return names;
}

std::optional<ArchiveFormat> archiveFormatOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Only the last path component counts: "old.zip/notes" has no archive format.
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The longest end that matches: "App.tar.gz" is a .tar.gz, not a name ending in ".gz".
  std::optional<ArchiveFormat> found;
  std::size_t longest = 0;
  for (const ArchiveName& n : archiveNames()) {
    // The name must be longer than the extension, so a file called just ".zip" is no match.
    if (name.size() > n.extension.size() && name.ends_with(n.extension) && n.extension.size() > longest) {
      found = n.format;
      longest = n.extension.size();
    }
  }
  return found;
}

std::string archiveNamesText() {
  // Each format's usual name, its short forms after it in brackets: ".tar.gz (.tgz)".
  std::string text;
  const std::vector<ArchiveName>& names = archiveNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool first = i == 0 || names[i - 1].format != names[i].format;
    const bool last = i + 1 == names.size() || names[i + 1].format != names[i].format;
    if (first) {
      text += (i == 0 ? "" : ", ") + std::string(names[i].extension);
    } else {
      // The second name of a format opens the bracket, later ones follow a comma: ".tbz2" then
      // ".tbz" give ".tar.bz2 (.tbz2, .tbz)".
      text +=
          (names[i - 1].format == names[i].format && i >= 2 && names[i - 2].format == names[i].format ? ", " : " (") +
          std::string(names[i].extension);
      if (last) text += ")";
    }
  }
  return text;
}

std::optional<CompressionLevels> compressionLevelsOf(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Zip:
      return CompressionLevels{0, 9, 6};
    case ArchiveFormat::Tar:
      // A plain tar is not compressed, so it has no levels.
      return std::nullopt;
    case ArchiveFormat::TarGz:
      return CompressionLevels{1, 9, 6};
    case ArchiveFormat::TarBz2:
      // Level 0 must stay out: Bzip2Stream's block size, level * 100000 - 1000, would wrap around.
      return CompressionLevels{1, 9, 9};
    case ArchiveFormat::TarXz:
      return CompressionLevels{0, 9, 6};
    case ArchiveFormat::TarZst:
      return CompressionLevels{1, 19, 3};
  }
  return std::nullopt;
}

}  // namespace copier
