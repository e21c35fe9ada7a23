// Feeds arbitrary bytes to the property-list reader and writes every value it returns as JSON;
// the reading that copies every string (as a file's document does) must read the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "plist/Json.h"
#include "plist/PlistDocument.h"
#include "plist/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    platform::setLogSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const plist::PlistRef copied = plist::propertyListFromString(text, "fuzz", true);
  if (plist::PlistRef value = plist::propertyListFromString(text, "fuzz")) {
    const std::string json = plist::toJson(*value);
    if (!copied || plist::toJson(*copied) != json) __builtin_trap();
    // Keys of every dictionary are found again through the lookup.
    if (value->isDictionary()) {
      for (std::size_t i = 0; i < value->size(); ++i) {
        if (value->find(value->keyAt(i)) != &value->valueAt(i)) __builtin_trap();
      }
    }
    if (json.empty() || json.back() != '\n') __builtin_trap();
  } else if (copied) {
    __builtin_trap();
  }
  return 0;
}
