// XML and binary property lists: libplist parses them, and the result is converted into the
// same arena values the text reader makes. Values the text form has no kind for become
// strings in their usual text form: integers "42", reals in the shortest form that reads
// back the same ("3.5"), booleans "YES" / "NO", dates ISO 8601 in UTC
// ("2001-01-01T00:00:00Z"), and a UID the dictionary { "CF$UID" = "7"; } as XML shows it.
#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "plist/PlistDocument.h"

namespace plist {
namespace {

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocFree>;

// The civil date of a count of days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// Seconds since 2001-01-01T00:00:00Z, the property-list epoch, as ISO 8601.
std::string isoDate(long long seconds) {
  seconds += 978307200;  // from 1970
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rest / 3600, rest / 60 % 60,
                rest % 60);
  return text;
}

class Converter {
 public:
  Converter(PlistArena& arena, PlistSyntaxError& error) : arena_(arena), error_(error) {}

  bool convert(plist_t node, PlistValue& out, unsigned depth);

 private:
  bool fail(const char* message) {
    error_.offset = 0;
    error_.message = message;
    return false;
  }

  PlistArena& arena_;
  PlistSyntaxError& error_;
  std::vector<PlistValue> stack_;
};

bool Converter::convert(plist_t node, PlistValue& out, unsigned depth) {
  switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
      if (depth >= kMaxNesting) return fail("expected at most 512 levels of nesting");
      const std::size_t base = stack_.size();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &rawKey, &item);
        MallocString key(rawKey);
        if (!item) break;
        PlistValue value = PlistArena::empty();
        if (!convert(item, value, depth + 1)) {
          std::free(it);
          return false;
        }
        stack_.push_back(arena_.copyString(key ? key.get() : ""));
        stack_.push_back(value);
      }
      std::free(it);
      out = arena_.makeDictionary(stack_.data() + base, (stack_.size() - base) / 2);
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
      return true;
    }
    case PLIST_ARRAY: {
      if (depth >= kMaxNesting) return fail("expected at most 512 levels of nesting");
      const std::size_t base = stack_.size();
      const std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < n; ++i) {
        PlistValue value = PlistArena::empty();
        if (!convert(plist_array_get_item(node, i), value, depth + 1)) return false;
        stack_.push_back(value);
      }
      out = arena_.makeArray(stack_.data() + base, stack_.size() - base);
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
      return true;
    }
    case PLIST_STRING: {
      // The pointer accessors, unlike the copying ones, take strings with NUL bytes in them.
      std::uint64_t length = 0;
      const char* bytes = plist_get_string_ptr(node, &length);
      if (length > 0xFFFFFFFFu) return fail("expected a string smaller than 4 GB");
      out = arena_.copyString(bytes ? std::string_view(bytes, length) : std::string_view());
      return true;
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      if (length > 0xFFFFFFFFu) return fail("expected data smaller than 4 GB");
      if (length == 0 || !bytes) {
        out = PlistArena::makeData(nullptr, 0);
      } else {
        void* p = arena_.allocate(length, 1);
        std::memcpy(p, bytes, length);
        out = PlistArena::makeData(static_cast<const std::uint8_t*>(p), length);
      }
      return true;
    }
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out = PlistArena::makeString(b ? "YES" : "NO", b ? 3 : 2);
      return true;
    }
    case PLIST_UINT: {
      // libplist keeps negative integers as their 64-bit two's complement.
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      char text[32];
      const auto r = v > 0x7FFFFFFFFFFFFFFFull ? std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(v))
                                               : std::to_chars(text, text + sizeof text, v);
      out = arena_.copyString(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
      return true;
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      char text[64];
      const auto r = std::to_chars(text, text + sizeof text, v);
      out = arena_.copyString(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
      return true;
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      long long seconds = sec;
      if (usec < 0) --seconds;  // round towards the earlier second
      out = arena_.copyString(isoDate(seconds));
      return true;
    }
    case PLIST_UID: {
      std::uint64_t v = 0;
      plist_get_uid_val(node, &v);
      char text[32];
      const auto r = std::to_chars(text, text + sizeof text, v);
      PlistValue pair[2] = {arena_.copyString("CF$UID"),
                            arena_.copyString(std::string_view(text, static_cast<std::size_t>(r.ptr - text)))};
      out = arena_.makeDictionary(pair, 1);
      return true;
    }
    default:
      out = PlistArena::makeString(nullptr, 0);
      return true;
  }
}

// libplist's readers recurse once per level of nesting and have no limit, so a deep enough
// file would exhaust the stack: measure the depth first, without recursion.

// The deepest nesting of elements in XML text; comments, CDATA and declarations are skipped
// the way an XML reader skips them, and quoted attribute values too when `quotes` is set.
std::size_t xmlDepth(const char* p, const char* end, bool quotes) {
  auto skipPast = [&](const char* from, std::string_view terminator) {
    const auto* hit = std::search(from, end, terminator.begin(), terminator.end());
    return hit == end ? end : hit + terminator.size();
  };
  std::size_t depth = 0, deepest = 0;
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!p) break;
    if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
      p = skipPast(p + 4, "-->");
    } else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
      p = skipPast(p + 9, "]]>");
    } else if (p + 1 < end && (p[1] == '?' || p[1] == '!')) {
      p = skipPast(p + 2, ">");
    } else if (p + 1 < end && p[1] == '/') {
      if (depth > 0) --depth;
      p = skipPast(p + 2, ">");
    } else {
      const char* q = p + 1;
      char quote = 0;
      for (; q < end; ++q) {
        if (quote) {
          if (*q == quote) quote = 0;
        } else if (quotes && (*q == '"' || *q == '\'')) {
          quote = *q;
        } else if (*q == '>') {
          break;
        }
      }
      if (q >= end || q[-1] != '/') deepest = std::max(deepest, ++depth);
      p = q < end ? q + 1 : end;
    }
  }
  return deepest;
}

// XML allows no NUL character, raw or as a character reference; libplist takes one and then
// aborts on an assertion when it reads the key that holds it.
bool xmlHasNul(const char* p, const char* end) {
  if (std::memchr(p, '\0', static_cast<std::size_t>(end - p))) return true;
  constexpr std::string_view ref = "&#";
  for (const char* q = p; (q = std::search(q, end, ref.begin(), ref.end())) != end;) {
    q += 2;
    const bool hex = q < end && (*q == 'x' || *q == 'X');
    if (hex) ++q;
    const char* digits = q;
    while (q < end && *q == '0') ++q;
    if (q > digits && q < end && *q == ';') return true;
  }
  return false;
}

std::uint64_t readBigEndian(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// The deepest nesting of containers in a binary property list, or nullopt when its tables
// are malformed, its references form a cycle, or a dictionary key holds a NUL character.
std::optional<std::size_t> binaryDepth(const char* text, std::size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  if (size < 8 + 32) return std::nullopt;
  const unsigned char* trailer = b + size - 32;
  const std::size_t offsetSize = trailer[6], refSize = trailer[7];
  const std::uint64_t count = readBigEndian(trailer + 8, 8);
  const std::uint64_t top = readBigEndian(trailer + 16, 8);
  const std::uint64_t table = readBigEndian(trailer + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count || table >= size ||
      count > (size - table) / offsetSize) {
    return std::nullopt;
  }
  auto offsetOf = [&](std::uint64_t object) { return readBigEndian(b + table + object * offsetSize, offsetSize); };
  // The references of a container object, as [first, first + n * refSize); n = 0 for others.
  auto refsOf = [&](std::uint64_t object, const unsigned char*& first, std::uint64_t& n) {
    n = 0;
    const std::uint64_t at = offsetOf(object);
    if (at >= size) return false;
    const unsigned type = b[at] >> 4;
    if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return true;
    std::uint64_t pos = at + 1;
    n = b[at] & 0x0F;
    if (n == 0x0F) {
      if (pos >= size || (b[pos] >> 4) != 0x1) return false;
      const std::size_t bytes = std::size_t(1) << (b[pos] & 0x0F);
      if (bytes > 8 || pos + 1 + bytes > size) return false;
      n = readBigEndian(b + pos + 1, bytes);
      pos += 1 + bytes;
    }
    if (type == 0xD) {
      if (n > size) return false;
      n *= 2;
    }
    if (n > (size - pos) / refSize) return false;
    first = b + pos;
    return true;
  };

  // A key string with a NUL character in it: libplist aborts on an assertion reading one.
  auto keyHasNul = [&](std::uint64_t object) {
    if (object >= count) return true;
    const std::uint64_t at = offsetOf(object);
    if (at >= size) return true;
    const unsigned type = b[at] >> 4;
    if (type != 0x5 && type != 0x6 && type != 0x7) return false;
    std::uint64_t pos = at + 1, n = b[at] & 0x0F;
    if (n == 0x0F) {
      if (pos >= size || (b[pos] >> 4) != 0x1) return true;
      const std::size_t bytes = std::size_t(1) << (b[pos] & 0x0F);
      if (bytes > 8 || pos + 1 + bytes > size) return true;
      n = readBigEndian(b + pos + 1, bytes);
      pos += 1 + bytes;
    }
    const std::uint64_t unit = type == 0x6 ? 2 : 1;
    if (n > (size - pos) / unit) return true;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (unit == 1 ? b[pos + i] == 0 : (b[pos + 2 * i] == 0 && b[pos + 2 * i + 1] == 0)) return true;
    }
    return false;
  };

  // Iterative depth-first walk: 0 unvisited, 1 on the path, 2 done; depth[] for done ones.
  std::vector<std::uint8_t> state(count, 0);
  std::vector<std::uint32_t> depth(count, 0);
  struct Frame {
    std::uint64_t object;
    const unsigned char* refs;
    std::uint64_t left;
    std::uint32_t deepest;
  };
  std::vector<Frame> path;
  auto push = [&](std::uint64_t object) {
    const unsigned char* refs = nullptr;
    std::uint64_t n = 0;
    if (!refsOf(object, refs, n)) return false;
    if ((b[offsetOf(object)] >> 4) == 0xD) {
      for (std::uint64_t i = 0; i < n / 2; ++i) {
        if (keyHasNul(readBigEndian(refs + i * refSize, refSize))) return false;
      }
    }
    state[object] = 1;
    path.push_back({object, refs, n, 0});
    return true;
  };
  if (!push(top)) return std::nullopt;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.left == 0) {
      const unsigned char* refs = nullptr;
      std::uint64_t n = 0;
      refsOf(f.object, refs, n);
      depth[f.object] = f.deepest + (n > 0 || refs ? 1 : 0);
      state[f.object] = 2;
      const std::uint32_t d = depth[f.object];
      path.pop_back();
      if (!path.empty()) path.back().deepest = std::max(path.back().deepest, d);
      continue;
    }
    const std::uint64_t child = readBigEndian(f.refs, refSize);
    f.refs += refSize;
    --f.left;
    if (child >= count || state[child] == 1) return std::nullopt;
    if (state[child] == 2) {
      f.deepest = std::max(f.deepest, depth[child]);
    } else if (!push(child)) {
      return std::nullopt;
    }
    if (path.size() > kMaxNesting + 1) return path.size();
  }
  return depth[top];
}

}  // namespace

bool parseWithLibplist(const char* begin, std::size_t size, PlistArena& arena, PlistValue& out,
                       PlistSyntaxError& error) {
  const bool binary = size >= 8 && std::memcmp(begin, "bplist00", 8) == 0;
  const char* malformed =
      binary ? "expected a well-formed binary property list" : "expected a well-formed XML property list";
  std::size_t depth;
  if (binary) {
    const auto d = binaryDepth(begin, size);
    if (!d) {
      error.offset = 0;
      error.message = malformed;
      return false;
    }
    depth = *d;
  } else {
    if (xmlHasNul(begin, begin + size)) {
      error.offset = 0;
      error.message = malformed;
      return false;
    }
    // The plist element itself is one level more than its value's containers.
    // Whether libplist honours quotes inside a tag or not, its depth is at most the larger.
    depth = std::max(xmlDepth(begin, begin + size, true), xmlDepth(begin, begin + size, false));
    depth = depth > 0 ? depth - 1 : 0;
  }
  if (depth > kMaxNesting) {
    error.offset = 0;
    error.message = "expected at most 512 levels of nesting";
    return false;
  }
  plist_t raw = nullptr;
  plist_from_memory(begin, static_cast<std::uint32_t>(size), &raw);
  std::unique_ptr<void, PlistFree> root(raw);
  if (!root) {
    error.offset = 0;
    error.message = malformed;
    return false;
  }
  Converter converter(arena, error);
  return converter.convert(root.get(), out, 0);
}

}  // namespace plist
