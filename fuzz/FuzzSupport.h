// What the fuzz targets share: a silent system log, and the project text of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Log.h"
#include "plist/PropertyList.h"

namespace fuzzsupport {

// Turns the system log off once: a target logs many entries for every malformed project.
inline void silenceLog() {
  static const bool quiet = [] {
    platform::setLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
}

// The input read as the project dictionary the application would load; nullptr when it
// holds no dictionary.
inline plist::PlistRef projectDictionary(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  plist::PlistRef value = plist::propertyListFromString(text, "fuzz");
  return value && value->isDictionary() ? value : nullptr;
}

}  // namespace fuzzsupport
