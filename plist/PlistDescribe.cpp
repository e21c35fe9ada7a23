/*
 * Turns a property-list value into one line of readable text. describe handles a null pointer and
 * a top-level string itself, returning the string with no quotes or escapes. Other kinds go to
 * appendValue, which recurses through arrays and dictionaries and appends to a single string. Keys
 * and nested strings pass through appendQuotedIfNeeded, where printsBare decides whether they need
 * quotes.
 */
#include "platform/Format.h"
#include "plist/PropertyList.h"

namespace plist {
namespace {

// Letters, digits and these few marks print bare; anything else (or nothing) is quoted.
bool printsBare(std::string_view s) {
  // An empty string printed bare would leave no trace inside a container.
  if (s.empty()) return false;
  for (unsigned char c : s) {
    bool bare = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
                c == '/' || c == ':' || c == '.' || c == '-';
    if (!bare) return false;
  }
  return true;
}

void appendQuotedIfNeeded(std::string& out, std::string_view s) {
  if (printsBare(s)) {
    out.append(s);
    return;
  }
  out.push_back('"');
  // Read as unsigned, bytes from 0x80 up stay above 0x20; as negative chars they would be taken
  // for control characters below.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\a':
        out.append("\\a");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\v':
        out.append("\\v");
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Always three octal digits, so a digit that follows can't be read as part of the
          // escape: 0x1b gives \033 and 0x7f gives \177.
          const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                static_cast<char>('0' + (c & 7))};
          out.append(octal, sizeof octal);
        } else {
          out.push_back(static_cast<char>(c));  // UTF-8 and other bytes stay as they are
        }
    }
  }
  out.push_back('"');
}

// The one-line text of a value; strings inside arrays and dictionaries are quoted when they
// need it.
void appendValue(std::string& out, const PlistValue& v) {
  switch (v.kind()) {
    case PlistValue::Kind::String:
      appendQuotedIfNeeded(out, v.string());
      break;
    case PlistValue::Kind::Array:
      out.push_back('(');
      for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out.append(", ");
        appendValue(out, v.at(i));
      }
      out.push_back(')');
      break;
    case PlistValue::Kind::Dictionary:
      out.push_back('{');
      for (std::size_t i = 0; i < v.size(); ++i) {
        appendQuotedIfNeeded(out, v.keyAt(i));
        out.append(" = ");
        appendValue(out, v.valueAt(i));
        // Unlike the commas of an array, this follows the last entry too: {a = 1; b = 2; }.
        out.append("; ");
      }
      out.push_back('}');
      break;
    case PlistValue::Kind::Data: {
      static constexpr char kHex[] = "0123456789abcdef";
      out.push_back('<');
      for (std::uint8_t b : v.data()) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
      }
      out.push_back('>');
      break;
    }
  }
}

}  // namespace

std::string describe(const PlistValue* v) {
  if (!v) return std::string(platform::kNullText);
  if (v->isString()) return std::string(v->string());
  std::string out;
  appendValue(out, *v);
  return out;
}

}  // namespace plist
