#include "app/SystemLogNotes.h"

#include <array>

namespace systemlognotes {

bool isOddity(std::string_view note) {
  while (!note.empty() && note.front() == '\n') note.remove_prefix(1);
  // The model's notes on what it read begin so; every other note (a copy's failure, a wait for
  // a lock, a reader's error) begins otherwise.
  constexpr std::array<std::string_view, 5> kPrefixes{"Ooops.", "PBXArchive: ", "***", "Duplicate object",
                                                      "duplicate object"};
  for (std::string_view prefix : kPrefixes) {
    if (note.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace systemlognotes
