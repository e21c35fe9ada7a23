// JSON of a property-list value, for `bindle-cli --json`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "plist/PropertyList.h"

namespace plist {

// Dictionaries become objects with their keys in file order, arrays arrays, strings strings,
// and data a string of lowercase hex digits between angle brackets ("<0fbd7765>"). Bytes
// that are not valid UTF-8 are written as U+FFFD. Indented by two spaces per level, empty
// containers as "{}" and "[]", ending with a line feed.
std::string toJson(const PlistValue& value);

// The same text, written in pieces through a fixed buffer: a big document's JSON is never
// held whole. `flush` gets each full buffer and the rest at the end, always on the calling
// thread and in order; once it returns false nothing more is handed to it and write()
// returns false. With `threads` above 1, a large array or dictionary has its elements
// written in parts on up to that many threads, each part into buffers of its own that are
// handed to `flush` in order; only a few parts are held ahead of the one being flushed.
class JsonWriter {
 public:
  using Flush = std::function<bool(std::string_view)>;

  explicit JsonWriter(Flush flush, std::size_t bufferSize = std::size_t(1) << 16, unsigned threads = 1);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  bool write(const PlistValue& value);

 private:
  struct Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// Writes the JSON of `value` to `out`; false when writing failed.
bool writeJson(const PlistValue& value, std::FILE* out);

// What writeJsonOfFile did.
enum class JsonFileResult { Written, Unreadable, WriteFailed };

// Reads `path` as propertyListWithContentsOfFile does (an unreadable file or a syntax error
// is logged the same way) and writes its JSON to `out`. The file is mapped rather than
// copied, since its values are dropped as soon as they are written.
JsonFileResult writeJsonOfFile(const std::string& path, std::FILE* out);
// The same with the reason of an Unreadable result in `error` (when not null) instead of a
// system-log entry; a file with no value is written as an empty dictionary, "{}".
JsonFileResult writeJsonOfFile(const std::string& path, std::FILE* out, ReadError* error);

}  // namespace plist
