/*
 * Turns values into text and splices argument texts into a format in one left-to-right pass.
 * Inserted text is not scanned again, so an argument holding "%@" comes out unchanged.
 */
#include "platform/Format.h"

namespace platform {

std::string describe(std::string_view s) { return std::string(s); }

std::string describe(const std::optional<std::string>& s) { return s ? *s : std::string(kNullText); }

std::string formatWithArguments(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos < format.size()) {
    std::size_t mark = format.find("%@", pos);
    // Arguments left over after the last mark are ignored.
    if (mark == std::string_view::npos || next == args.size()) break;
    out.append(format.substr(pos, mark - pos));
    out.append(args[next++]);
    pos = mark + 2;
  }
  out.append(format.substr(pos));  // the rest, with any "%@" that had no argument left
  return out;
}

}  // namespace platform
