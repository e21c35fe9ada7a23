// The text of a document the readers are given, and a bounded read of it from the disk.
// Readers that follow one document to others (the .xcconfig chain) take a FileReader, so
// tests hand them texts from memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace formats {

struct FileText {
  std::optional<std::string> text;  // absent when the file could not be read
  std::string reason;               // why not, when text is absent: "No such file or directory"
  bool tooLarge = false;            // absent because the file holds more than the bound
};

// Reads the file at path, at most maxBytes of it: a longer file gives no text and tooLarge.
using FileReader = std::function<FileText(const std::string& path, std::size_t maxBytes)>;

// The bytes of the regular file at path (links followed), read without ever holding more than
// maxBytes + 1 of them. Anything else (a folder, a device, a pipe) gives no text and a reason.
FileText readFileText(const std::string& path, std::size_t maxBytes);

}  // namespace formats
