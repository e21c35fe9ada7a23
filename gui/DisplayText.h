// How the window writes the core's bytes, sizes, counts and times: UTF-8 text as a QString,
// and sizes and counts exactly as the CLI prints them (platform/Units.h).
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

#include "platform/Units.h"

namespace displaytext {

inline QString fromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// 12421 -> "12.4 kB"
inline QString bytes(std::uint64_t count) { return fromStd(platform::formattedByteCount(count)); }

// 25035 -> "25,035"
inline QString count(std::uint64_t n) { return fromStd(platform::formattedCount(n)); }

// 2.26 -> "2.3", whatever the locale, as the counts beside it are.
inline QString seconds(double value) { return QString::number(value, 'f', 1); }

}  // namespace displaytext
