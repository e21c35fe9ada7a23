/*
 * Serialises a property-list tree by recursive descent: appendValue picks the form by kind and
 * calls itself for the children of arrays and dictionaries. Every step appends to the one string
 * that toJson owns, while the depth is passed down by value and affects only indentation. String
 * values and dictionary keys go through the same escaping and UTF-8 repair, so the result is valid
 * UTF-8 whatever bytes they hold.
 */
#include "platform/Json.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

// 1 for the ASCII bytes a JSON string takes as they are.
constexpr std::array<std::uint8_t, 256> makePlain() {
  std::array<std::uint8_t, 256> t{};
  // Control bytes and those from 0x80 up stay 0, which makes appendString stop at them; 0x7F needs
  // no escape in JSON.
  for (int c = 0x20; c < 0x80; ++c) t[c] = 1;
  t['"'] = 0;
  t['\\'] = 0;
  return t;
}
constexpr std::array<std::uint8_t, 256> kPlain = makePlain();

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when it is ill-formed;
// `consumed` is then the length of its maximal ill-formed prefix (at least 1), which is
// replaced by one U+FFFD.
std::size_t utf8Sequence(const unsigned char* p, const unsigned char* end, std::size_t& consumed) {
  const unsigned char lead = *p;
  std::size_t need;
  // Bounds for the next continuation byte. Some leads narrow them for the second byte only, which
  // shuts out overlong forms (E0 80), surrogates (ED A0) and values above U+10FFFF (F4 90).
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    consumed = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) break;
    const unsigned char c = p[i];
    if (c < lo || c > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  if (i == need + 1) return need + 1;
  // i counts the lead and the continuation bytes accepted: E2 82 41 gives 2, so one replacement
  // stands for E2 82 and 41 is read afresh.
  consumed = i;
  return 0;
}

void appendString(std::string& out, std::string_view s) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const auto* run = p;
    while (p < end && kPlain[*p]) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p >= end) break;
    const unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t consumed = 0;
      if (const std::size_t n = utf8Sequence(p, end, consumed)) {
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
      } else {
        out += kReplacement;
        p += consumed;
      }
      continue;
    }
    ++p;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
        out.append(escape, sizeof escape);
        break;
      }
    }
  }
  out += '"';
}

void newline(std::string& out, unsigned depth) {
  out += '\n';
  out.append(2 * std::size_t(depth), ' ');
}

void appendValue(std::string& out, const PlistValue& v, unsigned depth) {
  switch (v.kind()) {
    case PlistValue::Kind::String:
      appendString(out, v.string());
      break;
    case PlistValue::Kind::Data: {
      // Hex digits and angle brackets need no escaping, so this bypasses appendString; empty data
      // gives "<>".
      out += "\"<";
      for (const std::uint8_t b : v.data()) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 15];
      }
      out += ">\"";
      break;
    }
    case PlistValue::Kind::Array: {
      if (v.size() == 0) {
        out += "[]";
        break;
      }
      out += '[';
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Written before every element but the first, so no comma trails.
        if (i) out += ',';
        newline(out, depth + 1);
        appendValue(out, v.at(i), depth + 1);
      }
      newline(out, depth);
      out += ']';
      break;
    }
    case PlistValue::Kind::Dictionary: {
      if (v.size() == 0) {
        out += "{}";
        break;
      }
      out += '{';
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += ',';
        newline(out, depth + 1);
        appendString(out, v.keyAt(i));
        out += ": ";
        appendValue(out, v.valueAt(i), depth + 1);
      }
      newline(out, depth);
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string toJson(const PlistValue& value) {
  std::string out;
  appendValue(out, value, 0);
  out += '\n';
  return out;
}

}  // namespace platform
