// XML and binary property lists: libplist parses them, and the result is converted into the
// same arena values the text reader makes. Values the text form has no kind for become
// strings in their usual text form: integers "42", reals in the shortest form that reads
// back the same ("3.5"), booleans "YES" / "NO", dates ISO 8601 in UTC
// ("2001-01-01T00:00:00Z"), and a UID the dictionary { "CF$UID" = "7"; } as XML shows it.
#include <plist/plist.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PlistDocument.h"

namespace platform {
namespace {

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
// Strings, keys and data buffers that libplist hands to the caller, and its dictionary iterators,
// come from malloc, so they go back through free and not delete.
struct MallocFree {
  void operator()(void* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocFree>;

// The civil date of a count of days since 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 0000-03-01, so that a leap day is the last day of its counted year. For z = 0
  // this gives 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, and so 1970-01-01.
  z += 719468;
  // Division truncates towards zero, so a negative count is shifted first to round down: z = -1
  // gives era -1 and doe 146096, which keeps doe within 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0, so 10 and 11 are January and February.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February end a year counted from March but belong to the next civil year: 1969
  // becomes 1970 in the example above.
  if (m <= 2) ++y;
}

// Seconds since 2001-01-01T00:00:00Z, the property-list epoch, as ISO 8601.
std::string isoDate(long long seconds) {
  seconds += 978307200;  // from 1970
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // The remainder of a negative count is negative too. One second before 1970 gives days 0 and
  // rest -1, which becomes day -1 and 86399, or 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, rest / 3600,
                rest / 60 % 60, rest % 60);
  return text;
}

// Copies a libplist tree into arena values by recursion. All levels share stack_: a container
// notes its size as base, gathers its children above that, builds itself from them and cuts the
// stack back to base. A failed conversion leaves its entries behind, so parseWithLibplist makes a
// new Converter for each document.
class Converter {
 public:
  Converter(PlistArena& arena, PlistSyntaxError& error) : arena_(arena), error_(error) {}

  bool convert(plist_t node, PlistValue& out, unsigned depth);

 private:
  bool fail(const char* message) {
    // The nodes are converted without any source position, so the offset is 0.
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
      // The root has depth 0, so kMaxNesting containers fit inside one another and the next one
      // fails. Strings, numbers and other leaves are not checked, since they don't recurse.
      if (depth >= kMaxNesting) return fail("expected at most 512 levels of nesting");
      const std::size_t base = stack_.size();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* rawKey = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &rawKey, &item);
        // Takes ownership before the end test, so the key is freed on every way out of this pass.
        MallocString key(rawKey);
        // A null item marks the end of the dictionary.
        if (!item) break;
        PlistValue value = PlistArena::empty();
        if (!convert(item, value, depth + 1)) {
          // No owner object holds the iterator, so this early return has to free it as the normal
          // end does.
          std::free(it);
          return false;
        }
        // The nested call has already cut stack_ back to its own base, so each key lies directly
        // before its value.
        stack_.push_back(arena_.copyString(key ? key.get() : ""));
        stack_.push_back(value);
      }
      std::free(it);
      // The count is in pairs: four entries above base make two.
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
    case PLIST_STRING:
    case PLIST_KEY: {
      char* raw = nullptr;
      if (plist_get_node_type(node) == PLIST_KEY) {
        plist_get_key_val(node, &raw);
      } else {
        plist_get_string_val(node, &raw);
      }
      MallocString s(raw);
      out = arena_.copyString(s ? s.get() : "");
      return true;
    }
    case PLIST_DATA: {
      char* raw = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &raw, &length);
      MallocString bytes(raw);
      // bytes already owns the buffer, so failing here still frees it. The test comes before the
      // arena is asked for any room.
      if (length > 0xFFFFFFFFu) return fail("expected data smaller than 4 GB");
      if (length == 0 || !raw) {
        out = PlistArena::makeData(nullptr, 0);
      } else {
        void* p = arena_.allocate(length, 1);
        std::memcpy(p, raw, length);
        out = PlistArena::makeData(static_cast<const std::uint8_t*>(p), length);
      }
      return true;
    }
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      // The literals have static storage and need no copy in the arena.
      out = PlistArena::makeString(b ? "YES" : "NO", b ? 3 : 2);
      return true;
    }
    case PLIST_UINT: {
      // libplist keeps negative integers as their 64-bit two's complement.
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      char text[32];
      // Values above the signed maximum are read as negative: 0xFFFFFFFFFFFFFFFF prints as "-1",
      // while 9223372036854775807 prints unchanged.
      const auto r = v > 0x7FFFFFFFFFFFFFFFull
                         ? std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(v))
                         : std::to_chars(text, text + sizeof text, v);
      // to_chars writes no terminating null, so the length comes from r.ptr.
      out = arena_.copyString(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
      return true;
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      char text[64];
      // A whole number gets no decimal point: 2.0 becomes "2".
      const auto r = std::to_chars(text, text + sizeof text, v);
      out = arena_.copyString(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
      return true;
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      long long seconds = sec;
      // The fraction is dropped, so a negative one needs a step down: sec -1 with usec -500000 is
      // -1.5 s and becomes -2, or 2000-12-31T23:59:58Z.
      if (usec < 0) --seconds;  // round towards the earlier second
      out = arena_.copyString(isoDate(seconds));
      return true;
    }
    case PLIST_UID: {
      std::uint64_t v = 0;
      plist_get_uid_val(node, &v);
      char text[32];
      const auto r = std::to_chars(text, text + sizeof text, v);
      PlistValue pair[2] = {
          arena_.copyString("CF$UID"),
          arena_.copyString(std::string_view(text, static_cast<std::size_t>(r.ptr - text)))};
      out = arena_.makeDictionary(pair, 1);
      return true;
    }
    default:
      // A node of any other type becomes an empty string and does not fail the document.
      out = PlistArena::makeString(nullptr, 0);
      return true;
  }
}

}  // namespace

bool parseWithLibplist(const char* begin, std::size_t size, PlistArena& arena, PlistValue& out,
                       PlistSyntaxError& error) {
  // Chooses only the wording of the error below. The size test keeps memcmp inside the input.
  const bool binary = size >= 8 && std::memcmp(begin, "bplist00", 8) == 0;
  plist_t raw = nullptr;
  plist_from_memory(begin, static_cast<std::uint32_t>(size), &raw);
  // The tree is freed on return, which is why convert copies its text and data into the arena.
  std::unique_ptr<void, PlistFree> root(raw);
  // A parse failure is recognised by the root still being null; the call's own result is not used.
  if (!root) {
    error.offset = 0;
    error.message = binary ? "expected a well-formed binary property list"
                           : "expected a well-formed XML property list";
    return false;
  }
  Converter converter(arena, error);
  return converter.convert(root.get(), out, 0);
}

}  // namespace platform
