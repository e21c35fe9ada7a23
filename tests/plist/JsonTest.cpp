// JSON of property-list values: layout, order, data, and the escaping of strings.
#include "plist/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string json(std::string_view plist) {
  plist::PlistRef v = plist::propertyListFromString(plist);
  EXPECT_NE(v, nullptr) << plist;
  return v ? plist::toJson(*v) : std::string();
}

TEST(Json, IndentsByTwoSpacesAndKeepsKeyOrder) {
  EXPECT_EQ(json("{ zeta = 1; alpha = ( a, { b = c; }, (), {} ); empty = {}; d = <0fbd 7765>; e = <>; }"),
            "{\n"
            "  \"zeta\": \"1\",\n"
            "  \"alpha\": [\n"
            "    \"a\",\n"
            "    {\n"
            "      \"b\": \"c\"\n"
            "    },\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"d\": \"<0fbd7765>\",\n"
            "  \"e\": \"<>\"\n"
            "}\n");
  EXPECT_EQ(json(""), "{}\n");
  EXPECT_EQ(json("top"), "\"top\"\n");
  EXPECT_EQ(json("<00ff>"), "\"<00ff>\"\n");
}

struct StringCase {
  const char* name;
  std::string bytes;     // the string's bytes, raw between the quotes of the plist text
  std::string expected;  // its JSON text
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class JsonString : public testing::TestWithParam<StringCase> {};

// Builds the string from a file that holds its bytes raw, so no reader escape is involved.
TEST_P(JsonString, IsEscapedAsJsonRequires) {
  plist::PlistRef v = plist::propertyListFromString("\"" + GetParam().bytes + "\"");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->string(), GetParam().bytes);
  EXPECT_EQ(plist::toJson(*v), GetParam().expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonString,
    testing::Values(
        StringCase{"plain", "a b/c", "\"a b/c\""},
        // Long runs are scanned eight bytes at a time: bytes needing care at several offsets.
        StringCase{"long_runs",
                   "0123456789\x01"
                   "012345678\xC3\xA9"
                   "0123\x80"
                   "01234567",
                   "\"0123456789\\u0001012345678\xC3\xA9"
                   "0123\xEF\xBF\xBD"
                   "01234567\""},
        StringCase{"empty", "", "\"\""},
        StringCase{"control_characters", std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
                   "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
        StringCase{"nul", std::string("a\0b", 3), "\"a\\u0000b\""},
        StringCase{"valid_utf8_kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                   "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        StringCase{"lone_continuation", "a\x80z", "\"a\xEF\xBF\xBDz\""},
        StringCase{"invalid_lead_bytes", "\xC0\xC1\xF5\xFF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        StringCase{"truncated_sequence_is_one_replacement", "\xE2\x82z", "\"\xEF\xBF\xBDz\""},
        StringCase{"truncated_at_end", "z\xF0\x9F\x98", "\"z\xEF\xBF\xBD\""},
        StringCase{"overlong", "\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        StringCase{"encoded_surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        StringCase{"above_unicode", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

TEST(Json, EscapesQuotesAndBackslashesInKeysAndValues) {
  EXPECT_EQ(json(R"({ "k\"\\" = "v\"\\\n"; })"), "{\n  \"k\\\"\\\\\": \"v\\\"\\\\\\n\"\n}\n");
  // The same past a run of eight plain bytes.
  EXPECT_EQ(json(R"("0123456789\"01234567\\0")"), "\"0123456789\\\"01234567\\\\0\"\n");
}

}  // namespace
