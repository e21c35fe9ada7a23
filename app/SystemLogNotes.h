// Which system-log notes speak of the project file's own oddities (objects referred to more
// than once, unknown classes read as their base, references to objects that do not exist,
// placeholders): a large old project writes tens of thousands of them, so the front ends show
// them only when asked (--verbose), and the window gathers them in a view of their own.
#pragma once

#include <string_view>

namespace systemlognotes {

// "*** File has multiple references to same object. ***" -> true,
// "Couldn't Copy /p/a.c: permission denied" -> false. Leading line feeds are skipped.
bool isOddity(std::string_view note);

}  // namespace systemlognotes
