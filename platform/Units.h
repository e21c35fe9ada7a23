// Sizes and counts as every front end prints them: decimal units (powers of 1000) spelled
// "B", "kB", "MB", "GB", "TB", "PB", and thousands separated by commas whatever the locale,
// so that the window, the CLI's summary and progress line, the report's text and the log's
// cancel line all show the same bytes the same way.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// 999 -> "999 B", 1000 -> "1.0 kB", 12421 -> "12.4 kB", 279'700'000 -> "279.7 MB".
// The value is rounded to one decimal; a value that would round to 1000.0 moves up a unit.
std::string formattedByteCount(std::uint64_t bytes);

// 25035 -> "25,035", 999 -> "999", 1234567 -> "1,234,567".
std::string formattedCount(std::uint64_t n);

}  // namespace platform
