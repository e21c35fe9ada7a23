// Internal to the property-list reader: the arena that holds a document's values, the
// document itself, and the parsers that fill it. Nothing outside platform/Plist*.cpp,
// platform/PropertyList.cpp and platform/Json.cpp includes this.
//
// What PlistValue::body_ points at, per kind:
//   String      its bytes: into the document's text when the string had no escapes,
//               into the arena otherwise (not NUL-terminated)
//   Data        its bytes, in the arena
//   Array       size_ contiguous PlistValues, in the arena
//   Dictionary  size_ key/value pairs as 2 * size_ contiguous PlistValues (key, value, key,
//               value, ...), in the arena; when size_ > kLinearLimit a hash index of
//               indexCapacity(size_) IndexSlots follows the pairs directly (open
//               addressing, linear probing); when the text repeated keys, their count
//               (8 bytes) and the repeated keys follow that
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plist/PropertyList.h"

namespace plist {

// Memory for the text and the arena. Blocks of 2 MB or more are mapped on their own,
// aligned to 2 MB and asked for transparent huge pages (a big document's first touch of its
// memory is then several times cheaper), and go back to the system when freed.
inline constexpr std::size_t kHugeBlockBytes = std::size_t(2) << 20;
struct BlockFree {
  std::size_t mapped = 0;  // bytes mapped, or 0 for a malloc block
  void operator()(void* p) const noexcept;
};
template <class T>
using Block = std::unique_ptr<T[], BlockFree>;
std::pair<void*, BlockFree> allocateRaw(std::size_t bytes);
template <class T>
Block<T> allocateBlock(std::size_t bytes) {
  auto [p, free] = allocateRaw(bytes);
  return Block<T>(static_cast<T*>(p), free);
}

// Makes the pages of a mapped block of allocateRaw present on threads of its own, 2 MB at a
// time from the front, while the block's owner goes on writing to it: the first write to a
// fresh page costs many times the write itself (the system zeroes the page, and under a
// virtual machine's host the host backs it first), and the fill takes that cost off the
// owner's thread. A page it brings in reads as zero, as the owner's first write would have
// found it, and a page already present is left as it is. It keeps at most `window` bytes
// ahead of the place the owner says it has reached, so that memory the owner never uses is
// not made resident. Where the system cannot fill pages without writing to them, it does
// nothing.
class PageFill {
 public:
  PageFill(char* start, std::size_t bytes, unsigned threads, std::size_t window);
  // Stops the fill and waits for its threads.
  ~PageFill();
  PageFill(const PageFill&) = delete;
  PageFill& operator=(const PageFill&) = delete;

  // The owner's writes have reached `offset` bytes into the block.
  void reached(std::size_t offset) noexcept;
  // Stops the fill and waits for its threads; the pages it brought in past `offset` (rounded
  // up to a whole 2 MB) are given back.
  void stop(std::size_t offset) noexcept;
  // Waits until every page of the block is in (or the system refused), then stops.
  void finish() noexcept;

  // Whether the system fills pages without writing to them.
  static bool available() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Dictionaries up to this many entries are searched linearly; larger ones get a hash index.
inline constexpr std::size_t kLinearLimit = 8;
// PlistValue::flags_: the dictionary's body ends with its repeated keys.
inline constexpr std::uint8_t kRepeatedKeys = 1;
// Containers nested deeper than this are a syntax error, so no input can exhaust the stack.
inline constexpr unsigned kMaxNesting = 512;

// One slot of a big dictionary's index: the 1-based number of an entry (0: the slot is empty)
// and the high half of its key's hash. A probe compares key bytes only when the tags agree,
// so a lookup touches one entry and one key in nearly every case.
struct IndexSlot {
  std::uint32_t entry;
  std::uint32_t tag;
};
inline std::uint32_t hashTag(std::uint64_t hash) noexcept { return static_cast<std::uint32_t>(hash >> 32); }

// A power of two with the index at most three quarters full: tags keep long probe runs cheap
// (neighbouring slots share a cache line), and a smaller index stays in cache better.
inline std::size_t indexCapacity(std::size_t entries) noexcept {
  const std::size_t wanted = entries + entries / 3 + 1;
  return std::bit_ceil(wanted < 16 ? std::size_t(16) : wanted);
}

// A fast 64-bit hash of a key; project keys are mostly 24 hex digits, so it eats 8 bytes a step.
inline std::uint64_t hashKey(std::string_view key) noexcept {
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xFF51AFD7ED558CCDull);
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94D049BB133111EBull;
  }
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

// Bump allocator for a document's values; frees everything at once when the document dies.
class PlistArena {
 public:
  PlistArena() = default;
  PlistArena(const PlistArena&) = delete;
  PlistArena& operator=(const PlistArena&) = delete;

  void* allocate(std::size_t bytes, std::size_t align = alignof(PlistValue)) {
    const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    if (next_ && pad + bytes <= left_) {
      std::byte* p = next_ + pad;
      next_ = p + bytes;
      left_ -= pad + bytes;
      return p;
    }
    return allocateSlow(bytes, align);
  }

  static PlistValue makeString(const char* bytes, std::size_t size) noexcept {
    return make(PlistValue::Kind::String, size, bytes);
  }
  static PlistValue makeData(const std::uint8_t* bytes, std::size_t size) noexcept {
    return make(PlistValue::Kind::Data, size, bytes);
  }
  // The empty string; also stands in for an out-of-range element.
  static const PlistValue& empty() noexcept;

  // Takes over every block of `other` (another parse's values), which then holds nothing.
  void adopt(PlistArena& other) {
    for (Block<std::byte>& block : other.blocks_) blocks_.push_back(std::move(block));
    other.blocks_.clear();
    other.next_ = nullptr;
    other.left_ = 0;
  }

  // Copies `size` values into the arena as an array.
  PlistValue makeArray(const PlistValue* items, std::size_t size);
  // Copies `size` key/value pairs (2 * size values, keys are strings) into the arena as a
  // dictionary. A key given twice keeps its first position and its last value. `pairs` is
  // used as scratch space.
  PlistValue makeDictionary(PlistValue* pairs, std::size_t size);
  // Writes the keys of `entries` (ascending entry numbers) after dict's pairs and index, in
  // room its allocation left for them, and marks dict as having repeated keys.
  static void appendRepeatedKeys(PlistValue& dict, const std::vector<std::uint32_t>& entries) noexcept;
  // A copy of `bytes` in the arena, as a string value.
  PlistValue copyString(std::string_view bytes) {
    if (bytes.empty()) return makeString(nullptr, 0);
    void* p = allocate(bytes.size(), 1);
    std::memcpy(p, bytes.data(), bytes.size());
    return makeString(static_cast<const char*>(p), bytes.size());
  }

  // What a value's body points at (see the top of this file).
  static const void* body(const PlistValue& v) noexcept { return v.body_; }

 private:
  static PlistValue make(PlistValue::Kind kind, std::size_t size, const void* body) noexcept {
    PlistValue v;
    v.kind_ = kind;
    v.size_ = static_cast<std::uint32_t>(size);
    v.body_ = body;
    return v;
  }

  void* allocateSlow(std::size_t bytes, std::size_t align);

  std::vector<Block<std::byte>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t chunk_ = 16 * 1024;
};

// One document read from a file or a string: its text, its values and its top value.
struct PlistDocument {
  // The text the strings point into, followed by kTextPadding NUL bytes so the scanner
  // can look one character past the end without a bounds check.
  Block<char> text;
  std::size_t textSize = 0;
  PlistArena arena;
  PlistValue root = PlistArena::empty();
};

inline constexpr std::size_t kTextPadding = 8;

// A syntax error: where (an offset into the text that was parsed) and what was expected.
struct PlistSyntaxError {
  std::size_t offset = 0;
  std::string message;
  // Where the offset lies, when the parser worked it out itself (it gave back the text before
  // it); 0 when it is to be counted in the text.
  std::size_t line = 0, column = 0;
};

// How the OpenStep reader treats the text.
struct TextOptions {
  // Every string is made in the arena, none points into the text.
  bool copyStrings = false;
  // With copyStrings: the text is a private anonymous mapping (see allocateRaw) whose pages
  // the parser may give back once it has read past them.
  bool releaseText = false;
  // Without copyStrings: a large table of objects (a dictionary one level down, as a project
  // file's "objects") is read in pieces on several threads, each piece checked to begin
  // exactly where the one before it ended, else read again in order. The values are the same.
  bool parallel = false;
};

// Parses OpenStep text [begin, end) (end must be followed by at least one NUL byte) into
// `out`. False on a syntax error, described in `error`. `noValue`, when given, is set when the
// text holds nothing but white space and comments (which reads as an empty dictionary).
bool parseOpenStepText(const char* begin, const char* end, PlistArena& arena, PlistValue& out, PlistSyntaxError& error,
                       bool* noValue = nullptr, const TextOptions& options = {});

// Parses an XML or binary property list with libplist and converts it into `out`.
bool parseWithLibplist(const char* begin, std::size_t size, PlistArena& arena, PlistValue& out,
                       PlistSyntaxError& error);

// propertyListWithContentsOfFile for a value that is used and dropped at once (the JSON of a
// file): a big file is mapped, not copied, and its strings point into the mapping. Documents
// that stay open are read into memory of their own instead, so that a file rewritten in
// place while it is open changes none of their values and cannot fault their pages away.
// Failures are described in `error` when it is given, logged otherwise.
PlistRef propertyListMappingFile(const std::string& path, ReadError* error = nullptr);

// propertyListFromString, with every string copied into the arena as the documents of files
// that stay open have them (the text given back as the parse goes when it is big).
PlistRef propertyListFromString(std::string_view text, std::string_view nameForLog, bool copyStrings);

// The UTF-8 bytes of a code point, appended at `out`; returns the byte after them.
inline char* appendUtf8(char* out, std::uint32_t cp) noexcept {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace plist
