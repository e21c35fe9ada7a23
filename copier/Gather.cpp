/*
 * Turns a listing into the plain list of needed partial paths and back, escapes paths for log
 * lines, and checks an open source against the status recorded for it.
 */
#include "copier/Gather.h"

#include <algorithm>

#include <sys/stat.h>

#include "copier/Destination.h"
#include "platform/ConfinedFolder.h"

namespace copier {

std::vector<std::string> ListingResult::neededFiles() const {
  std::vector<std::string> needed;
  for (const NeededEntry& entry : entries) {
    if (entry.collect) needed.push_back(entry.partialPath);
  }
  return needed;
}

ListingResult ListingResult::ofNeededFiles(const std::vector<std::string>& neededFiles,
                                           const std::string& projectFolder) {
  ListingResult listing;
  listing.entries.reserve(neededFiles.size());
  // Only the partial path is filled in: collect keeps its default of true, and source stays empty,
  // which makes findLeftBehind build it from the project folder.
  for (const std::string& partial : neededFiles) {
    NeededEntry entry;
    entry.partialPath = partial;
    listing.entries.push_back(std::move(entry));
  }
  listing.projectFolders.push_back(projectFolder);
  return listing;
}

std::string escapedForLog(std::string_view path) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Nearly every path has no control character: one copy.
  if (std::none_of(path.begin(), path.end(), [](char ch) {
        // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would pass for a control
        // character without this cast.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f;
      })) {
    return std::string(path);
  }
  std::string out;
  out.reserve(path.size());
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      // The high four bits come first: 0x1b gives 1 and 11, written as \x1b.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

bool sourceChanged(const SourceFile& source) { return platform::fileChangedSince(source.fd, source.st); }

}  // namespace copier
