// Property-list values and the reader of project files.
//
// A value read from a file is immutable and lives in an arena owned by the document it came
// from; a PlistRef is a shared_ptr that aliases that document, so holding any value keeps
// the whole document alive and copying a reference allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plist {

class PlistValue;
using PlistRef = std::shared_ptr<const PlistValue>;

class PlistValue {
 public:
  enum class Kind : std::uint8_t { String, Array, Dictionary, Data };

  Kind kind() const noexcept { return kind_; }
  bool isString() const noexcept { return kind_ == Kind::String; }
  bool isArray() const noexcept { return kind_ == Kind::Array; }
  bool isDictionary() const noexcept { return kind_ == Kind::Dictionary; }
  bool isData() const noexcept { return kind_ == Kind::Data; }

  // String: its bytes, UTF-8 where the file was (invalid bytes are kept). Empty otherwise.
  std::string_view string() const noexcept {
    return kind_ == Kind::String ? std::string_view(static_cast<const char*>(body_), size_) : std::string_view();
  }
  // Data: its bytes. Empty otherwise.
  std::span<const std::uint8_t> data() const noexcept;

  // Array or Dictionary: the number of elements or entries. 0 otherwise.
  std::size_t size() const noexcept { return (kind_ == Kind::Array || kind_ == Kind::Dictionary) ? size_ : 0; }
  // Array element i, 0 <= i < size().
  const PlistValue& at(std::size_t i) const noexcept;
  // Dictionary entry i in file order, 0 <= i < size(); each key appears once.
  std::string_view keyAt(std::size_t i) const noexcept;
  const PlistValue& valueAt(std::size_t i) const noexcept;
  // Dictionary lookup; nullptr when the key is missing or this is no dictionary.
  const PlistValue* find(std::string_view key) const noexcept;
  // Dictionary lookup of several distinct keys in one pass over the entries: found[i] is the
  // value under keys[i], or nullptr. `found` has at least as many places as `keys`.
  void find(std::span<const std::string_view> keys, std::span<const PlistValue*> found) const noexcept;
  // Dictionary: each key that the text gave more than once (the entry keeps its first place
  // and its last value), once each, in the order of their places. Empty otherwise.
  std::span<const PlistValue> repeatedKeys() const noexcept;

 private:
  friend class PlistArena;
  PlistValue() = default;
  // Whether this key (a string) is `key`.
  bool isKey(std::string_view key) const noexcept;

  Kind kind_ = Kind::String;
  std::uint8_t flags_ = 0;      // kRepeatedKeys for a dictionary that had repeated keys
  std::uint32_t size_ = 0;      // bytes of a string or data, elements of an array or dictionary
  const void* body_ = nullptr;  // see PropertyList.cpp for what it points at per kind
};

// A reference to `value`, which lives in `owner`'s document; nullptr when value is nullptr.
inline PlistRef share(const PlistRef& owner, const PlistValue* value) {
  return value ? PlistRef(owner, value) : nullptr;
}
// The value under `key` of the dictionary `dict`, shared with it; nullptr when absent.
inline PlistRef valueForKey(const PlistRef& dict, std::string_view key) {
  return dict ? share(dict, dict->find(key)) : nullptr;
}

// The bytes of a string value; nullopt when the value is absent or no string.
inline std::optional<std::string_view> stringValue(const PlistValue* value) {
  if (value && value->isString()) return value->string();
  return std::nullopt;
}
inline std::optional<std::string_view> stringValue(const PlistRef& value) { return stringValue(value.get()); }

// The top-level dictionary of a property-list file (OpenStep text, XML or binary).
// nullptr for a missing file, a folder, a top-level value that is no dictionary, or a syntax
// error; a syntax error also writes one system-log entry naming the file, line, column and
// what was expected.
PlistRef dictionaryWithContentsOfFile(const std::string& path);

// The same for any top-level value (what `bindle-cli --json` prints).
PlistRef propertyListWithContentsOfFile(const std::string& path);

// Why a file could not be read as a property list, in one line.
// The largest property list read (1 GB): a project file past it is refused before it is
// read, and a pipe is read no further.
inline constexpr std::uint64_t kMaxPropertyListBytes = 1'000'000'000;

struct ReadError {
  enum class Kind {
    None,              // no failure
    NotFound,          // nothing at the path, or a part of it is no folder
    PermissionDenied,  // the file (or a folder on the way) may not be read
    IsFolder,          // the path is a folder
    Empty,             // no value: nothing but white space and comments (dictionaryWithContentsOfFile only)
    Syntax,            // not a property list; line and column say where
    NotDictionary,     // the top-level value is no dictionary (dictionaryWithContentsOfFile only)
    Other,             // any other read failure, or not enough memory
  };
  Kind kind = Kind::None;
  std::string path;  // the file, as it was given
  // Why, in a few words: "not found", "permission denied", "is a folder", "is empty",
  // "expected ';' after dictionary entry", "not a dictionary: its top-level value is an
  // array", "cannot be read: ...".
  std::string reason;
  // Where a syntax error is, 1-based; 0 otherwise.
  int line = 0, column = 0;

  // The one line a front end prints: "PATH: REASON", or for a syntax error
  // "PATH: line 6, column 1: REASON"; "" when there is no failure.
  std::string message() const;
};

// The same two readings with the reason of a failure in `error` (when not null) and no
// system-log entry. A file with no value at all reads as an empty dictionary through
// propertyListWithContentsOfFile, and fails as Empty through dictionaryWithContentsOfFile,
// so that opening a project can say the file is empty. `error` is left alone on success.
PlistRef dictionaryWithContentsOfFile(const std::string& path, ReadError* error);
PlistRef propertyListWithContentsOfFile(const std::string& path, ReadError* error);

// The %@ text of a value in system-log entries (found by platform::stringWithFormat through
// argument-dependent lookup): strings as their bytes; arrays "(a, b)"; dictionaries
// "{a = b; c = (d); }"; data "<0fbd7765>"; an absent value as "(null)".
std::string describe(const PlistValue* v);
inline std::string describe(const PlistRef& v) { return describe(v.get()); }

// Parses text held in memory; `nameForLog` stands for the file name in a syntax-error entry.
PlistRef propertyListFromString(std::string_view text, std::string_view nameForLog = "<string>");

}  // namespace plist
