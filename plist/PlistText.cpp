// The OpenStep text reader: one pass over a buffer the document owns, driven by a
// character-class table. Strings without escapes point into the buffer; everything else
// is built in the document's arena. Containers collect their children on one scratch
// stack and are copied into the arena, contiguous, when they close.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "plist/PlistDocument.h"

namespace plist {
namespace {

enum : std::uint8_t { kSpace = 1, kUnquoted = 2, kHex = 4 };

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> c{};
  for (unsigned char ch : {' ', '\t', '\n', '\r', '\v', '\f'}) c[ch] |= kSpace;
  for (int ch = 'a'; ch <= 'z'; ++ch) c[ch] |= kUnquoted;
  for (int ch = 'A'; ch <= 'Z'; ++ch) c[ch] |= kUnquoted;
  for (int ch = '0'; ch <= '9'; ++ch) c[ch] |= kUnquoted | kHex;
  for (int ch = 'a'; ch <= 'f'; ++ch) c[ch] |= kHex;
  for (int ch = 'A'; ch <= 'F'; ++ch) c[ch] |= kHex;
  // "+" is not in Foundation's set, but other writers put it in unquoted strings.
  for (unsigned char ch : {'_', '$', '/', ':', '.', '-', '+'}) c[ch] |= kUnquoted;
  return c;
}
constexpr std::array<std::uint8_t, 256> kClass = makeClasses();

inline std::uint8_t classOf(char ch) { return kClass[static_cast<unsigned char>(ch)]; }

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Unicode for the NeXTSTEP character set's bytes 0x80-0xFF (0xFE and 0xFF are unassigned).
constexpr std::uint16_t kNextStep[128] = {
    0x00A0, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7,  // 0x80
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // 0x88
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9,  // 0x90
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00B5, 0x00D7, 0x00F7,  // 0x98
    0x00A9, 0x00A1, 0x00A2, 0x00A3, 0x2044, 0x00A5, 0x0192, 0x00A7,  // 0xA0
    0x00A4, 0x2019, 0x201C, 0x00AB, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xA8
    0x00AE, 0x2013, 0x2020, 0x2021, 0x00B7, 0x00A6, 0x00B6, 0x2022,  // 0xB0
    0x201A, 0x201E, 0x201D, 0x00BB, 0x2026, 0x2030, 0x00AC, 0x00BF,  // 0xB8
    0x00B9, 0x02CB, 0x00B4, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9,  // 0xC0
    0x00A8, 0x00B2, 0x02DA, 0x00B8, 0x00B3, 0x02DD, 0x02DB, 0x02C7,  // 0xC8
    0x2014, 0x00B1, 0x00BC, 0x00BD, 0x00BE, 0x00E0, 0x00E1, 0x00E2,  // 0xD0
    0x00E3, 0x00E4, 0x00E5, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,  // 0xD8
    0x00EC, 0x00C6, 0x00ED, 0x00AA, 0x00EE, 0x00EF, 0x00F0, 0x00F1,  // 0xE0
    0x0141, 0x00D8, 0x0152, 0x00BA, 0x00F2, 0x00F3, 0x00F4, 0x00F5,  // 0xE8
    0x00F6, 0x00E6, 0x00F9, 0x00FA, 0x00FB, 0x0131, 0x00FC, 0x00FD,  // 0xF0
    0x0142, 0x00F8, 0x0153, 0x00DF, 0x00FE, 0x00FF, 0xFFFD, 0xFFFD,  // 0xF8
};

// Copies of short strings already made in the arena, by a hash of their bytes: the keys and
// the common values of a project file ("isa", "PBXFileReference", "<group>") are then held
// once, and stay in cache while the objects are read.
class StringCache {
 public:
  // A string value for [s, s + n) in the arena: an earlier copy with the same bytes, or a new
  // one. `s` may be read up to 8 bytes past the string's end (the text's padding).
  PlistValue keep(PlistArena& arena, const char* s, std::size_t n) {
    if (n == 0) return PlistArena::makeString("", 0);
    // Object IDs (24 characters) are nearly all different: copied, never cached.
    if (n > kLongest) return arena.copyString(std::string_view(s, n));
    // The string's bytes as three words (the last overlapping the second for more than 16
    // bytes): compared instead of the bytes, and hashed.
    const std::uint64_t w0 = load(s, n < 8 ? n : 8);
    const std::uint64_t w1 = n > 8 ? load(s + 8, n < 16 ? n - 8 : 8) : 0;
    const std::uint64_t w2 = n > 16 ? load(s + n - 8, 8) : 0;
    std::uint64_t h = (w0 ^ n) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ w1) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 32) ^ w2) * 0x94D049BB133111EBull;
    Entry& e = entries_[static_cast<std::size_t>(h >> 52) & (kSlots - 1)];
    if (e.size == n && e.w0 == w0 && e.w1 == w1 && e.w2 == w2) return PlistArena::makeString(e.bytes, n);
    const PlistValue copy = arena.copyString(std::string_view(s, n));
    e = {w0, w1, w2, copy.string().data(), static_cast<std::uint32_t>(n)};
    return copy;
  }

 private:
  static constexpr std::size_t kLongest = 23;
  static constexpr std::size_t kSlots = 1024;
  struct Entry {
    std::uint64_t w0 = 0, w1 = 0, w2 = 0;
    const char* bytes = nullptr;
    std::uint32_t size = 0;
  };

  // The first n (1-8) bytes at p as a word, the rest zero; reads 8 bytes.
  static std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return n == 8 ? w : w & ((std::uint64_t(1) << (8 * n)) - 1);
  }

  Entry entries_[kSlots];
};

// Where lines begin, counted as the parse goes: CR LF, LF and a lone CR each end a line, and a
// column counts characters (UTF-8 lead bytes), not bytes.
struct LinePosition {
  const char* lineBegin;  // the first byte of the line
  std::size_t line;       // 1-based
};

// Moves `at` (a line's beginning) to the line that holds `to`; `end` is the end of the text.
void advanceLines(LinePosition& at, const char* to, const char* end) {
  const char* p = at.lineBegin;
  for (;;) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(to - p));
    const char* stop = lf ? static_cast<const char*>(lf) : to;
    // Lone CRs before the next LF, rare outside old files.
    for (const char* q = p; q < stop;) {
      const void* cr = std::memchr(q, '\r', static_cast<std::size_t>(stop - q));
      if (!cr) break;
      q = static_cast<const char*>(cr) + 1;
      if (q >= end || *q != '\n') {
        ++at.line;
        at.lineBegin = q;
      }
    }
    if (!lf) return;
    ++at.line;
    p = at.lineBegin = stop + 1;
  }
}

std::size_t columnOf(const char* lineBegin, const char* at) {
  std::size_t column = 1;
  for (const char* q = lineBegin; q < at; ++q) {
    if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) ++column;
  }
  return column;
}

struct Piece;

class TextParser {
 public:
  TextParser(const char* begin, const char* end, PlistArena& arena, PlistSyntaxError& error, const TextOptions& options)
      : p_(begin), begin_(begin), end_(end), arena_(arena), error_(error), released_(begin), counted_{begin, 1} {
    if (options.copyStrings) cache_ = std::make_unique<StringCache>();
    releasing_ = options.copyStrings && options.releaseText;
    parallel_ = options.parallel && !options.copyStrings;
    nextRelease_ = begin + kReleaseStep;
  }

  bool parseDocument(PlistValue& out, bool* noValue);
  // Reads the entries of a piece of a large table (see Pieces), on a thread of its own.
  void readPiece(Piece& piece);

 private:
  bool fail(const char* at, const char* message) {
    error_.offset = static_cast<std::size_t>(at - begin_);
    error_.message = message;
    // Once text before `at` may have gone, its line and column are worked out here: from the
    // counted line onwards, or from what was noted for a container opened before it.
    if (releasing_) {
      if (at >= counted_.lineBegin) {
        LinePosition where = counted_;
        advanceLines(where, at, end_);
        error_.line = where.line;
        error_.column = columnOf(where.lineBegin, at);
      } else {
        for (const Open& o : opens_) {
          if (o.at == at) {
            error_.line = o.line;
            error_.column = o.column;
          }
        }
      }
    }
    return false;
  }
  bool atEnd() const { return p_ >= end_; }

  // White space and comments. The buffer ends in NUL bytes, which are no white space, so the
  // loops stop at the end without a bounds check. Inline: it runs between every two tokens,
  // and nearly always meets white space alone.
  bool skip() {
    while (classOf(*p_) & kSpace) ++p_;
    if (*p_ != '/') return true;
    return skipComments();
  }
  bool skipComments();
  bool parseValue(PlistValue& out);
  bool parseEntries(bool braced, PlistValue& out);
  // One entry, "key = value;" or "key;", onto the stack; p_ at its key.
  bool parseEntry(bool braced);
  struct Pieces;
  std::unique_ptr<Pieces> startPieces();
  void takePieces(Pieces& pieces);
  bool parseArray(PlistValue& out);
  bool parseData(PlistValue& out);
  bool parseQuoted(PlistValue& out);
  bool parseKey(PlistValue& out, bool braced);
  void parseUnquoted(PlistValue& out) {
    const char* start = p_;
    while (classOf(*p_) & kUnquoted) ++p_;
    out = string(start, static_cast<std::size_t>(p_ - start));
  }
  // A string of the text's bytes: pointing into the text, or a copy in the arena when the
  // document lets go of its text.
  PlistValue string(const char* s, std::size_t n) {
    return cache_ ? cache_->keep(arena_, s, n) : PlistArena::makeString(s, n);
  }
  bool enter(const char* open) {
    opens_.push_back({open, 0, 0});
    if (++depth_ > kMaxNesting) return fail(open, "expected at most 512 levels of nesting");
    return true;
  }
  void leave() {
    opens_.pop_back();
    --depth_;
  }
  // Called between the entries of a container: once enough text lies behind, the text up to
  // the current line goes back to the system, after noting where the open containers begin.
  void maybeRelease() {
    if (releasing_ && p_ >= nextRelease_) release();
  }
  void release();

  const char* p_;
  const char* const begin_;
  const char* const end_;
  PlistArena& arena_;
  PlistSyntaxError& error_;
  std::vector<PlistValue> stack_;
  unsigned depth_ = 0;
  std::unique_ptr<StringCache> cache_;  // set when strings are copied
  bool parallel_ = false;               // a large table may be read in pieces

  // Giving the text back as the parse goes.
  static constexpr std::size_t kReleaseStep = std::size_t(4) << 20;
  bool releasing_ = false;
  const char* released_;               // the text before it is gone (page-aligned, or begin_)
  const char* nextRelease_ = nullptr;  // where the parse next tries to give text back
  LinePosition counted_;               // a line beginning at or after released_, and its number
  struct Open {
    const char* at;            // a container's opening character
    std::size_t line, column;  // 0 until the text before it goes
  };
  std::vector<Open> opens_;  // the containers open, outermost first
};

// A piece of a large table of objects: the entries from the first one at or after `from` up
// to the first one at or after `to` (or to the table's end), read by a parser of its own into
// an arena of its own.
struct Piece {
  const char* from = nullptr;
  const char* to = nullptr;
  const char* first = nullptr;  // its first entry's key
  const char* last = nullptr;   // where it stopped: the next entry's key, or the table's '}'
  bool ok = false;
  PlistArena arena;
  std::vector<PlistValue> pairs;
  std::thread thread;
};

struct TextParser::Pieces {
  std::vector<std::unique_ptr<Piece>> list;
  std::size_t next = 0;
  ~Pieces() {
    for (const std::unique_ptr<Piece>& piece : list) {
      if (piece->thread.joinable()) piece->thread.join();
    }
  }
};

void TextParser::readPiece(Piece& piece) {
  p_ = piece.from;
  depth_ = 2;  // inside the table, inside the top-level dictionary
  if (!skip()) return;
  piece.first = p_;
  for (;;) {
    if (*p_ == '}' || p_ >= piece.to) {
      piece.last = p_;
      piece.ok = true;
      break;
    }
    if (atEnd() || !parseEntry(true) || !skip()) break;
  }
  piece.pairs = std::move(stack_);
}

// Where the table below p_ can be cut: at lines that begin an object as the usual writer
// lays them out ("\t\t" and a key), about evenly, one piece a thread. The first piece is the
// caller's own. A cut that is no entry's beginning is found out when the pieces are joined.
std::unique_ptr<TextParser::Pieces> TextParser::startPieces() {
  constexpr std::size_t kPieceBytes = std::size_t(2) << 20;
  const std::size_t size = static_cast<std::size_t>(end_ - p_);
  const std::size_t count =
      std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 16, size / kPieceBytes});
  if (count < 2) return nullptr;
  std::vector<const char*> cuts;
  for (std::size_t k = 1; k < count; ++k) {
    const char* q = std::max(p_ + k * (size / count), cuts.empty() ? p_ : cuts.back() + 1);
    while (q < end_) {
      const void* lf = std::memchr(q, '\n', static_cast<std::size_t>(end_ - q));
      if (!lf) {
        q = end_;
        break;
      }
      q = static_cast<const char*>(lf) + 1;
      if (q[0] == '\t' && q[1] == '\t' && q[2] != '\t' && q[2] != '}' && q[2] != '\n' && q[2] != '\0') break;
    }
    if (q >= end_) break;
    cuts.push_back(q);
  }
  if (cuts.empty()) return nullptr;
  auto pieces = std::make_unique<Pieces>();
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    auto piece = std::make_unique<Piece>();
    piece->from = cuts[k];
    piece->to = k + 1 < cuts.size() ? cuts[k + 1] : end_;
    Piece* raw = piece.get();
    try {
      raw->thread = std::thread([raw, begin = begin_, end = end_] {
        // A piece that fails is read again in order, and fails (or runs out of memory) there.
        try {
          PlistSyntaxError ignored;
          TextParser parser(begin, end, raw->arena, ignored, TextOptions{});
          parser.readPiece(*raw);
        } catch (...) {
          raw->ok = false;
        }
      });
    } catch (const std::system_error&) {
      break;  // the rest is read in order
    }
    pieces->list.push_back(std::move(piece));
  }
  return pieces;
}

// At p_ (an entry's key, or the table's end): takes the pieces that begin exactly here, one
// after the other, and passes over those that cannot be used.
void TextParser::takePieces(Pieces& pieces) {
  while (pieces.next < pieces.list.size()) {
    Piece& piece = *pieces.list[pieces.next];
    if (p_ < piece.from) return;  // not there yet
    piece.thread.join();
    ++pieces.next;
    if (!piece.ok || piece.first != p_) continue;
    stack_.insert(stack_.end(), piece.pairs.begin(), piece.pairs.end());
    arena_.adopt(piece.arena);
    p_ = piece.last;
  }
}

void TextParser::release() {
  // Tried again only after as much text again, so that a line of any length is scanned once.
  nextRelease_ = p_ + kReleaseStep;
  const char* lineBegin = p_;
  while (lineBegin > counted_.lineBegin && lineBegin[-1] != '\n') --lineBegin;
  if (lineBegin == counted_.lineBegin) return;
  LinePosition at = counted_;
  for (Open& o : opens_) {
    if (o.line != 0 || o.at < at.lineBegin || o.at >= lineBegin) continue;
    advanceLines(at, o.at, end_);
    o.line = at.line;
    o.column = columnOf(at.lineBegin, o.at);
  }
  advanceLines(at, lineBegin, end_);
  counted_ = at;
  // Whole huge pages, which the text's mapping is made of where the system has them.
  constexpr std::uintptr_t page = std::uintptr_t(2) << 20;
  const auto* upTo = reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(lineBegin) / page * page);
  const auto* from =
      reinterpret_cast<const char*>((reinterpret_cast<std::uintptr_t>(released_) + page - 1) / page * page);
  if (upTo > from) {
    // The text is a private anonymous mapping of the document's own; the pages read as
    // zeroes if touched again, which nothing does.
    ::madvise(const_cast<char*>(from), static_cast<std::size_t>(upTo - from), MADV_DONTNEED);
    released_ = upTo;
  }
}

// Comments, and the white space after them.
bool TextParser::skipComments() {
  for (;;) {
    while (classOf(*p_) & kSpace) ++p_;
    if (*p_ != '/') return true;
    if (p_[1] == '/') {
      const void* lf = std::memchr(p_ + 2, '\n', static_cast<std::size_t>(end_ - (p_ + 2)));
      p_ = lf ? static_cast<const char*>(lf) + 1 : end_;
    } else if (p_[1] == '*') {
      const char* start = p_;
      const char* q = p_ + 2;
      for (;;) {
        const void* star = std::memchr(q, '*', static_cast<std::size_t>(end_ - q));
        if (!star) return fail(start, "expected '*/' to end the comment");
        q = static_cast<const char*>(star) + 1;
        if (q < end_ && *q == '/') break;
      }
      p_ = q + 1;
    } else {
      return true;
    }
  }
}

bool TextParser::parseDocument(PlistValue& out, bool* noValue) {
  if (!skip()) return false;
  if (atEnd()) {
    out = arena_.makeDictionary(nullptr, 0);
    if (noValue) *noValue = true;
    return true;
  }
  const char* start = p_;
  if (!parseValue(out)) return false;
  if (!skip()) return false;
  if (atEnd()) return true;
  // A string followed by "=" or ";" begins a strings file: entries without braces.
  if (out.isString() && (*p_ == '=' || *p_ == ';')) {
    p_ = start;
    stack_.clear();
    opens_.clear();
    depth_ = 0;
    return parseEntries(false, out);
  }
  return fail(p_, "expected the end of the file after the top-level value");
}

bool TextParser::parseValue(PlistValue& out) {
  switch (*p_) {
    case '{':
      ++p_;
      return parseEntries(true, out);
    case '(':
      ++p_;
      return parseArray(out);
    case '<':
      ++p_;
      return parseData(out);
    case '"':
    case '\'':
      return parseQuoted(out);
    default:
      if (classOf(*p_) & kUnquoted) {
        parseUnquoted(out);
        return true;
      }
      if (atEnd()) return fail(p_, "expected a value before the end of the file");
      return fail(p_, "expected a value");
  }
}

bool TextParser::parseKey(PlistValue& out, bool braced) {
  if (*p_ == '"' || *p_ == '\'') return parseQuoted(out);
  if (classOf(*p_) & kUnquoted) {
    parseUnquoted(out);
    return true;
  }
  if (atEnd()) return fail(p_, "expected '}' before the end of the file");
  return fail(p_, braced ? "expected a key or '}' in dictionary" : "expected a key");
}

// Dictionary entries up to "}" (braced) or to the end of the file (a strings file).
bool TextParser::parseEntries(bool braced, PlistValue& out) {
  const char* open = braced ? p_ - 1 : p_;
  if (!enter(open)) return false;
  const std::size_t base = stack_.size();
  // A large table one level down (a project file's objects) is read in pieces beside this.
  std::unique_ptr<Pieces> pieces;
  if (parallel_ && braced && depth_ == 2) pieces = startPieces();
  for (;;) {
    if (!skip()) return false;
    if (pieces) takePieces(*pieces);
    if (braced && *p_ == '}') {
      ++p_;
      break;
    }
    if (!braced && atEnd()) break;
    if (braced && atEnd()) return fail(open, "expected '}' to close the dictionary");
    if (!parseEntry(braced)) return false;
    maybeRelease();
  }
  out = arena_.makeDictionary(stack_.data() + base, (stack_.size() - base) / 2);
  stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
  leave();
  return true;
}

bool TextParser::parseEntry(bool braced) {
  PlistValue key = PlistArena::empty();
  if (!parseKey(key, braced)) return false;
  if (!skip()) return false;
  if (*p_ == ';') {
    ++p_;
    stack_.push_back(key);
    stack_.push_back(key);
    return true;
  }
  if (*p_ != '=') return fail(p_, "expected '=' or ';' after dictionary key");
  ++p_;
  if (!skip()) return false;
  PlistValue value = PlistArena::empty();
  if (!parseValue(value)) return false;
  if (!skip()) return false;
  if (*p_ != ';') return fail(p_, "expected ';' after dictionary entry");
  ++p_;
  stack_.push_back(key);
  stack_.push_back(value);
  return true;
}

bool TextParser::parseArray(PlistValue& out) {
  const char* open = p_ - 1;
  if (!enter(open)) return false;
  const std::size_t base = stack_.size();
  for (;;) {
    if (!skip()) return false;
    if (*p_ == ')') {
      ++p_;
      break;
    }
    if (atEnd()) return fail(open, "expected ')' to close the array");
    PlistValue value = PlistArena::empty();
    if (!parseValue(value)) return false;
    stack_.push_back(value);
    maybeRelease();
    if (!skip()) return false;
    if (*p_ == ',') {
      ++p_;
      continue;
    }
    if (*p_ == ')') {
      ++p_;
      break;
    }
    if (atEnd()) return fail(open, "expected ')' to close the array");
    return fail(p_, "expected ',' or ')' after array element");
  }
  out = arena_.makeArray(stack_.data() + base, stack_.size() - base);
  stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
  leave();
  return true;
}

// "<0fbd 7765>": pairs of hex digits, white space between pairs, no comments.
bool TextParser::parseData(PlistValue& out) {
  const char* open = p_ - 1;
  const void* close = std::memchr(p_, '>', static_cast<std::size_t>(end_ - p_));
  if (!close) return fail(open, "expected '>' to close the data");
  const char* last = static_cast<const char*>(close);
  auto* bytes = static_cast<std::uint8_t*>(arena_.allocate(static_cast<std::size_t>(last - p_) / 2 + 1, 1));
  std::size_t n = 0;
  while (p_ < last) {
    const char ch = *p_;
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      ++p_;
      continue;
    }
    if (!(classOf(ch) & kHex) || !(classOf(p_[1]) & kHex) || p_ + 1 >= last) {
      return fail(p_, "expected a pair of hex digits or '>' in data");
    }
    bytes[n++] = static_cast<std::uint8_t>(hexValue(ch) << 4 | hexValue(p_[1]));
    p_ += 2;
  }
  ++p_;
  out = PlistArena::makeData(n ? bytes : nullptr, n);
  return true;
}

// Reads up to four hex digits after "\U"; returns the UTF-16 unit and moves `p` past them.
std::uint32_t readHexUnit(const char*& p, const char* end) {
  std::uint32_t unit = 0;
  for (int i = 0; i < 4 && p < end; ++i, ++p) {
    const int v = hexValue(*p);
    if (v < 0) break;
    unit = unit * 16 + static_cast<std::uint32_t>(v);
  }
  return unit;
}

bool TextParser::parseQuoted(PlistValue& out) {
  const char quote = *p_;
  const char* open = p_;
  const char* s = p_ + 1;
  const void* q = std::memchr(s, quote, static_cast<std::size_t>(end_ - s));
  const char* close = q ? static_cast<const char*>(q) : end_;
  if (!std::memchr(s, '\\', static_cast<std::size_t>(close - s))) {
    if (!q) return fail(open, "expected a closing quote to end the string");
    out = string(s, static_cast<std::size_t>(close - s));
    p_ = close + 1;
    return true;
  }

  // Escapes: find the real closing quote, then decode into the arena. No escape decodes to
  // more bytes than it takes in the file, so the raw length is enough room.
  const char* e = s;
  while (e < end_ && *e != quote) e += (*e == '\\') ? 2 : 1;
  if (e >= end_) return fail(open, "expected a closing quote to end the string");
  char* const buffer = static_cast<char*>(arena_.allocate(static_cast<std::size_t>(e - s), 1));
  char* o = buffer;
  const char* r = s;
  while (r < e) {
    const char* run = r;
    while (r < e && *r != '\\') ++r;
    std::memcpy(o, run, static_cast<std::size_t>(r - run));
    o += r - run;
    if (r >= e) break;
    ++r;  // the backslash; an escaped character always precedes e
    const char ch = *r++;
    switch (ch) {
      case 'a':
        *o++ = '\a';
        break;
      case 'b':
        *o++ = '\b';
        break;
      case 'f':
        *o++ = '\f';
        break;
      case 'n':
        *o++ = '\n';
        break;
      case 'r':
        *o++ = '\r';
        break;
      case 't':
        *o++ = '\t';
        break;
      case 'v':
        *o++ = '\v';
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        unsigned byte = static_cast<unsigned>(ch - '0');
        for (int i = 0; i < 2 && r < e && *r >= '0' && *r <= '7'; ++i, ++r) {
          byte = byte * 8 + static_cast<unsigned>(*r - '0');
        }
        byte &= 0xFF;  // "\777" and the like keep their low eight bits
        o = appendUtf8(o, byte < 0x80 ? byte : kNextStep[byte - 0x80]);
        break;
      }
      case 'U': {
        std::uint32_t unit = readHexUnit(r, e);
        if (unit >= 0xD800 && unit <= 0xDBFF && e - r >= 6 && r[0] == '\\' && r[1] == 'U') {
          const char* t = r + 2;
          const char* digits = t;
          const std::uint32_t low = readHexUnit(t, e);
          if (t - digits == 4 && low >= 0xDC00 && low <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            r = t;
          }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        o = appendUtf8(o, unit);
        break;
      }
      default:
        *o++ = ch;  // \\ \" \' a line feed, and any other character stand for themselves
        break;
    }
  }
  out = PlistArena::makeString(buffer, static_cast<std::size_t>(o - buffer));
  p_ = e + 1;
  return true;
}

}  // namespace

bool parseOpenStepText(const char* begin, const char* end, PlistArena& arena, PlistValue& out, PlistSyntaxError& error,
                       bool* noValue, const TextOptions& options) {
  TextParser parser(begin, end, arena, error, options);
  return parser.parseDocument(out, noValue);
}

}  // namespace plist
