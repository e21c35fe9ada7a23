// The property-list reader: OpenStep text syntax, escapes, encodings, errors and their log
// entries, XML and binary through libplist, files, and the shared ownership of values.
#include "plist/PropertyList.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/Corpus.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using plist::PlistRef;
using plist::PlistValue;
using plist::propertyListFromString;

// A canonical one-line form: strings and keys between double quotes with their bytes as they
// are, arrays "(a,b)", dictionaries "{k=v;}" in stored order, data "<hex>".
std::string dump(const PlistValue& v) {
  // Each kind returns from its own case, and arrays and dictionaries call dump again for what they
  // hold, so one string shows a whole tree. Quotes inside strings are not escaped: the text it's
  // "x" comes out as "it's "x"". The form is for comparing, and cannot be parsed back.
  switch (v.kind()) {
    case PlistValue::Kind::String:
      return "\"" + std::string(v.string()) + "\"";
    case PlistValue::Kind::Data: {
      std::string s = "<";
      // Each byte becomes two digits, the high half first: 0xBD gives hex[11] and hex[13], "bd". A
      // byte below 16 keeps its leading zero, so 0x0F is "0f".
      static const char* hex = "0123456789abcdef";
      for (auto b : v.data()) {
        s += hex[b >> 4];
        s += hex[b & 15];
      }
      return s + ">";
    }
    case PlistValue::Kind::Array: {
      std::string s = "(";
      // The comma goes before each element but the first, so a trailing comma in the source leaves
      // no trace: "( a, b, )" and "(a,b)" both dump as ("a","b").
      for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + dump(v.at(i));
      return s + ")";
    }
    case PlistValue::Kind::Dictionary: {
      std::string s = "{";
      for (std::size_t i = 0; i < v.size(); ++i) {
        // The entries come by index, not by lookup, so the dump also checks the stored order and
        // shows a repeated key that was wrongly kept twice.
        s += "\"" + std::string(v.keyAt(i)) + "\"=" + dump(v.valueAt(i)) + ";";
      }
      return s + "}";
    }
  }
  // Reached just when kind() gives something outside the four cases above; the "?" would then
  // differ from the expected text of the tests here.
  return "?";
}

// One reading that must succeed. The name becomes the end of the test's name, where GoogleTest
// takes just letters, digits and underscores. The text is a std::string, which can carry a NUL
// byte that a bare literal would end at. The expected value is in the form that dump writes.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

// GoogleTest finds this through the type's own namespace and prints the short name for a failing
// parameter; without it, it would fall back to the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadsText : public testing::TestWithParam<Case> {};

// The capture must exist before the reading starts, or an entry written during it would be missed.
// When reading fails, the first log entry is shown as the reason, and the check for an empty list
// keeps entries()[0] from reaching past its end. A successful reading must also leave the log
// empty.
TEST_P(ReadsText, AsExpected) {
  testsupport::LogCapture log;
  PlistRef v = propertyListFromString(GetParam().text);
  ASSERT_NE(v, nullptr) << (log.entries().empty() ? "" : log.entries()[0]);
  EXPECT_EQ(dump(*v), GetParam().expected);
  EXPECT_TRUE(log.entries().empty());
}

// These pin down how tokens are told apart. A slash right after unquoted characters belongs to
// them, so b/c is one string, while "e //x" starts a comment after the space. Entries without
// outer braces make a dictionary, as does a text with no value at all. In { a = 1; b = 2; a = 3;
// c; a = 4; } the key a keeps place 0 and ends as 4, and the lone c has its own name as its value.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReadsText,
    testing::Values(Case{"empty", "", "{}"}, Case{"only_space_and_comments", " \n\t// c\n /* x */ \r\n", "{}"},
                    Case{"header_comment", "// !$*UTF8*$!\n{\n\ta = b;\n}\n", "{\"a\"=\"b\";}"},
                    Case{"comments_between_all_tokens",
                         "/*0*/{/*1*/a /*2*/=/*3*/\"b\"/*4*/;/*5*/c //6\n=//7\n(//8\nd\t/*9*/,/*10*/)/*11*/;}/*12*/",
                         "{\"a\"=\"b\";\"c\"=(\"d\");}"},
                    Case{"quotes_in_comments", "{ a = /* \"x */ b; /* 'y */ }", "{\"a\"=\"b\";}"},
                    Case{"slash_belongs_to_unquoted", "{ a = b/c; d = e //x\n; }", "{\"a\"=\"b/c\";\"d\"=\"e\";}"},
                    Case{"comment_star_not_closing", "{ a = /* ** * / */ b; }", "{\"a\"=\"b\";}"},
                    Case{"shorthand_entry", "{ a; b = c; }", "{\"a\"=\"a\";\"b\"=\"c\";}"},
                    Case{"unquoted_characters", "{ k = a_$/:.-+9Z; }", "{\"k\"=\"a_$/:.-+9Z\";}"},
                    Case{"quoted_keys", "{ \"a b\" = 1; 'c' = 2; }", "{\"a b\"=\"1\";\"c\"=\"2\";}"},
                    Case{"empty_containers", "{ a = {}; b = (); c = ( ); d = \"\"; e = ''; }",
                         "{\"a\"={};\"b\"=();\"c\"=();\"d\"=\"\";\"e\"=\"\";}"},
                    Case{"array_trailing_comma", "( a, b, )", "(\"a\",\"b\")"},
                    Case{"array_no_trailing_comma", "(a,b)", "(\"a\",\"b\")"},
                    Case{"nested", "{ a = ( { b = (c, <00>); } ); }", "{\"a\"=({\"b\"=(\"c\",<00>);});}"},
                    Case{"data", "<0fbd 7765>", "<0fbd7765>"},
                    Case{"data_space_between_pairs", "< 0F\n\tBD\r\n77 >", "<0fbd77>"}, Case{"data_empty", "<>", "<>"},
                    Case{"top_level_string", "  abc  ", "\"abc\""}, Case{"top_level_array", "(a)\n// end", "(\"a\")"},
                    Case{"strings_file", "a = b;\n\"c d\" = 'e';\nf;\n", "{\"a\"=\"b\";\"c d\"=\"e\";\"f\"=\"f\";}"},
                    Case{"strings_file_after_comment", "/* x */ a = (b);", "{\"a\"=(\"b\");}"},
                    Case{"duplicate_key_keeps_first_place_last_value", "{ a = 1; b = 2; a = 3; c; a = 4; }",
                         "{\"a\"=\"4\";\"b\"=\"2\";\"c\"=\"c\";}"},
                    Case{"crlf_lines", "{\r\n\ta = b;\r\n}\r\n", "{\"a\"=\"b\";}"},
                    Case{"utf8_bom", "\xEF\xBB\xBF{ a = b; }", "{\"a\"=\"b\";}"},
                    Case{"invalid_utf8_kept", "{ a = \"\xFF\xC3(\"; }", "{\"a\"=\"\xFF\xC3(\";}"},
                    Case{"quoted_spans_lines", "\"a\nb\tc\"", "\"a\nb\tc\""},
                    Case{"quote_of_other_kind_inside", "( \"a'b\", 'c\"d' )", "(\"a'b\",\"c\"d\")"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Octal takes at most three digits: \1011 is A followed by 1, and \501 is 321, whose low byte 65
// is A again. Octal bytes from \200 up are NeXTSTEP characters, so \373 becomes U+00DF. \U takes
// at most four hex digits: \U12345 is U+1234 and then 5. The pair D83D DE00 joins to 0x10000 +
// (0x3D << 10) + 0x200 = U+1F600, and an unpaired half becomes U+FFFD. Some expected literals are
// split because a C++ \x escape would swallow a following hex digit.
INSTANTIATE_TEST_SUITE_P(
    Escapes, ReadsText,
    testing::Values(Case{"c_escapes", R"("\a\b\f\n\r\t\v\\\"\'")", "\"\a\b\f\n\r\t\v\\\"'\""},
                    Case{"single_quoted_escapes", R"('it\'s \"x\"')", "\"it's \"x\"\""},
                    Case{"backslash_line_feed", "\"a\\\nb\"", "\"a\nb\""},
                    Case{"other_character_stands_for_itself", R"("\q\/\ \%")", "\"q/ %\""},
                    Case{"backslash_before_multibyte", "\"\\\xC3\xA9\"", "\"\xC3\xA9\""},
                    Case{"lowercase_u_is_no_escape", R"("\u0041")", "\"u0041\""},
                    Case{"octal_one_to_three_digits", R"("\101\1011\60\0x")", std::string("\"AA10") + '\0' + "x\""},
                    Case{"octal_nextstep_bytes", R"("\200\351\373\244\376")",
                         "\"\xC2\xA0\xC3\x98\xC3\x9F\xE2\x81\x84\xEF\xBF\xBD\""},
                    Case{"octal_above_0377_keeps_low_byte", R"("\501")", "\"A\""},
                    Case{"U_up_to_four_hex_digits", R"("\U0041\U00e9\U20AC\U1-\U12345")",
                         "\"A\xC3\xA9\xE2\x82\xAC\x01-\xE1\x88\xB4"
                         "5\""},
                    Case{"U_prebind", R"("\U0001-prebind")", "\"\x01-prebind\""},
                    Case{"U_without_digits", R"("\Ux")", std::string("\"") + '\0' + "x\""},
                    Case{"surrogate_pair", R"("\Ud83d\UDE00")", "\"\xF0\x9F\x98\x80\""},
                    Case{"lone_high_surrogate", R"("\Ud83dx")", "\"\xEF\xBF\xBDx\""},
                    Case{"high_surrogate_then_non_low", R"("\UD83D\U0041")",
                         "\"\xEF\xBF\xBD"
                         "A\""},
                    Case{"lone_low_surrogate", R"("\UDE00")", "\"\xEF\xBF\xBD\""},
                    Case{"high_surrogate_then_private_use", R"("\UD800\UE000")", "\"\xEF\xBF\xBD\xEE\x80\x80\""},
                    Case{"two_high_surrogates", R"("\UD83D\UD83D\UDE00")", "\"\xEF\xBF\xBD\xF0\x9F\x98\x80\""},
                    Case{"escape_in_key", R"({ "a\tb" = c; })", "{\"a\tb\"=\"c\";}"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// One reading that must fail. The entry starts with the line and column, both counted from 1,
// followed by the message; the test puts the source's name in front of it.
struct ErrorCase {
  const char* name;
  std::string text;
  std::string entry;  // the one system-log entry, after "<string>:"
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RejectsText : public testing::TestWithParam<ErrorCase> {};

// The second argument is just the name used in the log entry; the text itself comes from memory.
// Comparing the whole list makes a second entry fail the test as much as a missing one, so one
// mistake must not set off follow-up messages.
TEST_P(RejectsText, WithOneLogEntry) {
  testsupport::LogCapture log;
  EXPECT_EQ(propertyListFromString(GetParam().text, "/p/project.pbxproj"), nullptr);
  EXPECT_EQ(log.entries(), std::vector<std::string>{"/p/project.pbxproj:" + GetParam().entry});
}

// A missing token is reported where it was wanted: in "{ a = b }" the brace at column 9 stands
// where ';' should be, and "a = b" reports column 6, one past its end. Something left unclosed is
// reported where it opened, so "(<00" names column 2. Columns count characters, not bytes: é is
// two bytes but one column, which puts the brace of the accented-key case at 11. A byte order mark
// takes no column, and a lone carriage return ends a line. The NUL case gives its length, 11,
// since the literal would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Errors, RejectsText,
    testing::Values(
        ErrorCase{"missing_semicolon", "{ a = b }", "1:9: expected ';' after dictionary entry"},
        ErrorCase{"missing_semicolon_later_line", "{\n\ta = b;\n\tc = d\n}\n",
                  "4:1: expected ';' after dictionary entry"},
        ErrorCase{"missing_semicolon_strings_file", "a = b", "1:6: expected ';' after dictionary entry"},
        ErrorCase{"unclosed_dictionary", "{ a = b;\n", "1:1: expected '}' to close the dictionary"},
        ErrorCase{"key_without_equals", "{ a b; }", "1:5: expected '=' or ';' after dictionary key"},
        ErrorCase{"no_key", "{ = b; }", "1:3: expected a key or '}' in dictionary"},
        ErrorCase{"dictionary_as_key", "{ {} = b; }", "1:3: expected a key or '}' in dictionary"},
        ErrorCase{"missing_value", "{ a = ; }", "1:7: expected a value"},
        ErrorCase{"value_at_end", "{ a = ", "1:7: expected a value before the end of the file"},
        ErrorCase{"array_missing_comma", "( a b )", "1:5: expected ',' or ')' after array element"},
        ErrorCase{"array_lone_comma", "(,)", "1:2: expected a value"},
        ErrorCase{"array_double_comma", "(a,,b)", "1:4: expected a value"},
        ErrorCase{"unclosed_array", "( a,\n", "1:1: expected ')' to close the array"},
        ErrorCase{"data_odd_digits", "<abc>", "1:4: expected a pair of hex digits or '>' in data"},
        ErrorCase{"data_split_pair", "<a bc>", "1:2: expected a pair of hex digits or '>' in data"},
        ErrorCase{"data_not_hex", "{ d = <0g>; }", "1:8: expected a pair of hex digits or '>' in data"},
        ErrorCase{"data_comment", "<00 /* x */>", "1:5: expected a pair of hex digits or '>' in data"},
        ErrorCase{"data_unclosed", "(<00", "1:2: expected '>' to close the data"},
        ErrorCase{"string_unclosed", "{ a = \"abc; }", "1:7: expected a closing quote to end the string"},
        ErrorCase{"string_escaped_quote_unclosed", "( 'ab\\' )", "1:3: expected a closing quote to end the string"},
        ErrorCase{"string_backslash_at_end", "\"ab\\", "1:1: expected a closing quote to end the string"},
        ErrorCase{"comment_unclosed", "{ a = b; /* x", "1:10: expected '*/' to end the comment"},
        ErrorCase{"comment_glued_to_unquoted", "{ a = b/*c*/; }", "1:9: expected ';' after dictionary entry"},
        ErrorCase{"trailing_garbage", "{ a = b; } x", "1:12: expected the end of the file after the top-level value"},
        ErrorCase{"two_top_level_arrays", "() ()", "1:4: expected the end of the file after the top-level value"},
        ErrorCase{"stray_closing_brace", "}", "1:1: expected a value"},
        ErrorCase{"nul_byte", std::string("{ a = b;\0 }", 11), "1:9: expected a key or '}' in dictionary"},
        ErrorCase{"column_counts_characters", "{ \"\xC3\xA9\" = x }", "1:11: expected ';' after dictionary entry"},
        ErrorCase{"column_after_bom", "\xEF\xBB\xBF{ a }", "1:5: expected '=' or ';' after dictionary key"},
        ErrorCase{"lone_cr_ends_line", "{\ra = b\r}", "3:1: expected ';' after dictionary entry"},
        ErrorCase{"line_after_quoted_line_feeds", "{ a = \"x\ny\"; b }",
                  "2:7: expected '=' or ';' after dictionary key"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(PropertyListNesting, AllowsFiveHundredTwelveLevelsAndRejectsMore) {
  testsupport::LogCapture log;
  // Gives depth opening and then depth closing brackets, so nested(3) is ((())), and the column of
  // an opening bracket equals its level.
  const auto nested = [](std::size_t depth) { return std::string(depth, '(') + std::string(depth, ')'); };
  EXPECT_NE(propertyListFromString(nested(512)), nullptr);
  EXPECT_TRUE(log.entries().empty());

  // The bracket that goes one level too deep is itself the reported place, hence column 513.
  EXPECT_EQ(propertyListFromString(nested(513)), nullptr);
  EXPECT_EQ(log.entries(), std::vector<std::string>{"<string>:1:513: expected at most 512 levels of nesting"});

  // Dictionaries count towards the same limit as arrays. The string b inside the 512th dictionary
  // adds no level, or this text would be refused.
  std::string dicts;
  for (int i = 0; i < 512; ++i) dicts += "{a=";
  dicts += "b";
  for (int i = 0; i < 512; ++i) dicts += ";}";
  EXPECT_NE(propertyListFromString(dicts), nullptr);

  // The entry from the 513-level case is still held; without clearing, the count below would be
  // two.
  log.clear();
  // None of these brackets is closed, yet one entry must come out: the depth error ends the parse,
  // with no report for the 512 arrays still open around it and no recursion a million calls deep.
  EXPECT_EQ(propertyListFromString(std::string(1'000'000, '(')), nullptr);
  EXPECT_EQ(log.entries().size(), 1u);
}

TEST(PropertyListDictionary, LooksUpAndKeepsOrderInSmallAndLargeDictionaries) {
  // The sizes lie just on both sides of eight entries and far above it, so that lookups are tried
  // in small and in large dictionaries.
  for (int n : {3, 8, 9, 1000}) {
    std::string text = "{";
    // 7919 shares no factor with these sizes, so i * 7919 % n gives each number below n once but
    // out of rising order. For n = 3 the keys are written as k0, k2, k1. A dictionary that sorted
    // its keys would fail the keyAt checks below.
    for (int i = 0; i < n; ++i) text += " k" + std::to_string(i * 7919 % n) + " = v" + std::to_string(i) + ";";
    // Repeat a few keys: each keeps its first place and takes the last value.
    text += " k0 = last; k" + std::to_string(n - 1) + " = end; }";
    PlistRef d = propertyListFromString(text);
    ASSERT_NE(d, nullptr);
    // The text holds n + 2 entries, but the two repeats replace values in place, so the size stays
    // n.
    ASSERT_EQ(d->size(), static_cast<std::size_t>(n)) << n;
    for (int i = 0; i < n; ++i) {
      const std::string key = "k" + std::to_string(i * 7919 % n);
      EXPECT_EQ(d->keyAt(i), key);
      const PlistValue* v = d->find(key);
      ASSERT_NE(v, nullptr) << key;
      // The addresses are compared, not the texts: a lookup must return the very value stored at
      // that place.
      EXPECT_EQ(v, &d->valueAt(i));
      std::string expected = "v" + std::to_string(i);
      if (key == "k0") expected = "last";
      if (key == "k" + std::to_string(n - 1)) expected = "end";
      EXPECT_EQ(v->string(), expected) << key;
    }
    // The key k is the beginning of each stored key and must not match one; a comparison over the
    // shorter length alone would find it, and the empty key too.
    EXPECT_EQ(d->find("k"), nullptr);
    EXPECT_EQ(d->find("missing"), nullptr);
    EXPECT_EQ(d->find(""), nullptr);
  }
}

// Several keys looked up in one pass give what a lookup of each gives: keys of one length
// ("path", "name", "kind"), keys longer than 32 bytes, an empty key, missing keys, in small
// and indexed dictionaries; a value that is no dictionary gives nothing.
TEST(PropertyListDictionary, SeveralKeysInOnePassAreFoundAsEachAlone) {
  // Both keys have 40 bytes and differ in the last one alone, so comparing just their beginnings
  // would mix them up. The dictionary holds longB but not longA, which makes such a mix-up visible
  // in found[2].
  const std::string longA(40, 'a'), longB = std::string(39, 'a') + "b";
  // Five entries are fixed, so the dictionaries have 5, 9, 13, 14 and 35 entries.
  for (int n : {0, 4, 8, 9, 30}) {
    std::string text = "{ path = p; \"\" = e; " + longB + " = lb; kind = k;";
    for (int i = 0; i < n; ++i) text += " x" + std::to_string(i) + " = v" + std::to_string(i) + ";";
    text += " name = nm; }";
    PlistRef d = propertyListFromString(text);
    ASSERT_NE(d, nullptr);
    // The key x3 is stored in each round except n = 0, while pat and x are just beginnings of
    // stored keys. The order differs from the one in the text: name is asked for first but written
    // last, so a result must land at the place of its key and not in the order it was found.
    const std::string_view keys[] = {"name", "kind", longA, "path", "", longB, "x3", "missing", "pat", "x"};
    // The array is left unset on purpose of the check: find must write each slot, a null for a
    // missing key included, since the loop below reads all ten.
    const PlistValue* found[std::size(keys)];
    d->find(keys, found);
    for (std::size_t j = 0; j < std::size(keys); ++j) EXPECT_EQ(found[j], d->find(keys[j])) << n << " " << keys[j];
    EXPECT_EQ(found[0]->string(), "nm");
    EXPECT_EQ(found[5]->string(), "lb");
    EXPECT_EQ(found[2], nullptr);
  }
  PlistRef list = propertyListFromString("(path, name)");
  const std::string_view keys[] = {"path"};
  // The slot starts with a pointer that is not null, so the null expected below shows that find
  // wrote it and did not merely return early.
  const PlistValue* found[1] = {list.get()};
  list->find(keys, found);
  EXPECT_EQ(found[0], nullptr);
}

TEST(PropertyListDictionary, ManyRepeatsShrinkALargeDictionaryBelowTheIndexSize) {
  std::string text = "{";
  // Three rounds over the same five keys write 15 entries, of which 5 remain, each with the value
  // r2 of the last round. The size before repeats are merged and the size after it thus lie on
  // different sides of the index limit.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5; ++i) text += " k" + std::to_string(i) + " = r" + std::to_string(round) + ";";
  }
  text += "}";
  PlistRef d = propertyListFromString(text);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dump(*d), "{\"k0\"=\"r2\";\"k1\"=\"r2\";\"k2\"=\"r2\";\"k3\"=\"r2\";\"k4\"=\"r2\";}");
  EXPECT_NE(d->find("k3"), nullptr);
}

// An empty key in a dictionary big enough for a hash index: its bytes may be a null pointer
// (XML keys are copied, an empty one to nowhere), and a lookup of it, or of a key given as a
// default string_view, compares zero bytes without handing memcmp a null pointer.
TEST(PropertyListDictionary, EmptyKeysAreFoundInSmallAndIndexedDictionaries) {
  for (int n : {3, 9, 40}) {
    std::string text = "{ \"\" = empty;";
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key></key><string>empty</string>";
    // Counting starts at 1 because the empty key is already one of the n entries; the size check
    // below relies on this.
    for (int i = 1; i < n; ++i) {
      text += " k" + std::to_string(i) + " = v;";
      xml += "<key>k" + std::to_string(i) + "</key><string>v</string>";
    }
    text += " }";
    xml += "</dict></plist>";
    for (const std::string& source : {text, xml}) {
      PlistRef d = propertyListFromString(source);
      ASSERT_NE(d, nullptr) << source;
      ASSERT_EQ(d->size(), static_cast<std::size_t>(n));
      // Both views have length zero, but the first points at a literal and the second holds a null
      // pointer. They are equal as keys, so both must find the same entry.
      for (std::string_view key : {std::string_view(""), std::string_view()}) {
        const PlistValue* v = d->find(key);
        ASSERT_NE(v, nullptr) << n;
        EXPECT_EQ(v->string(), "empty");
      }
      // The stored key's own bytes serve as the lookup key here, which covers the case where the
      // two sides share one pointer, null or not.
      EXPECT_EQ(d->find(d->keyAt(0)), &d->valueAt(0));
    }
  }
}

// The repeated keys are listed by the place of their first entry, not by when the repeat was met.
// In { b = 1; a = 2; b = 3; c = 4; a = 5; b = 6; } the key b has place 0 and a has place 1, which
// gives b, a.
struct RepeatCase {
  const char* name;
  std::string text;
  std::vector<std::string> repeated;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class RepeatedKeys : public testing::TestWithParam<RepeatCase> {};

// Each key given more than once is named once, in the order of the entries' places, and the
// lookups of every kept entry still work after the list was written behind them.
TEST_P(RepeatedKeys, AreListedOnceInTheOrderOfTheirPlaces) {
  PlistRef d = propertyListFromString(GetParam().text);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> repeated;
  for (const PlistValue& key : d->repeatedKeys()) repeated.emplace_back(key.string());
  EXPECT_EQ(repeated, GetParam().repeated);
  for (std::size_t i = 0; i < d->size(); ++i) EXPECT_EQ(d->find(d->keyAt(i)), &d->valueAt(i)) << d->keyAt(i);
}

// Writes k0 to k(n-1), each with the value v, and puts extra before the closing brace. Naming one
// of these keys in extra is what makes a repeat.
std::string manyKeys(int n, const std::string& extra) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += " k" + std::to_string(i) + " = v;";
  return text + extra + " }";
}

// In the case "indexed", k29 is repeated first and twice, yet the list is k3, k29: the places
// decide the order, and a third entry adds no second mention. The shrinking cases go from 10
// entries to 5 and from 14 to 12, so the lookups are checked after entries were dropped.
INSTANTIATE_TEST_SUITE_P(
    PropertyListDictionary, RepeatedKeys,
    testing::Values(RepeatCase{"none", manyKeys(20, ""), {}},
                    RepeatCase{"small", "{ b = 1; a = 2; b = 3; c = 4; a = 5; b = 6; }", {"b", "a"}},
                    RepeatCase{"smallFull", "{ a=1; b=2; c=3; d=4; e=5; f=6; g=7; h=8; }", {}},
                    RepeatCase{"indexed", manyKeys(30, " k29 = x; k3 = y; k29 = z;"), {"k3", "k29"}},
                    RepeatCase{"indexedShrinksBelowTheIndex",
                               manyKeys(5, " k0 = a; k1 = b; k2 = c; k3 = d; k4 = e;"),
                               {"k0", "k1", "k2", "k3", "k4"}},
                    RepeatCase{"indexedShrinksButKeepsAnIndex", manyKeys(12, " k11 = a; k0 = b;"), {"k0", "k11"}}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

TEST(PropertyListDictionary, RepeatedKeysOfANestedDictionaryAreItsOwn) {
  // The first inner dictionary repeats x, but the second a replaces it as a whole. What is left is
  // the outer repeat of a and the inner repeat of y; an x showing up anywhere would mean that a
  // dropped value's list had leaked into another.
  PlistRef d = propertyListFromString("{ a = { x = 1; x = 2; y = 3; }; a = { x = 1; y = 2; y = 3; }; }");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->repeatedKeys().size(), 1u);
  EXPECT_EQ(d->repeatedKeys()[0].string(), "a");
  const PlistValue& inner = *d->find("a");
  ASSERT_EQ(inner.repeatedKeys().size(), 1u);
  EXPECT_EQ(inner.repeatedKeys()[0].string(), "y");
  // The value of x is a string, and asking a string for repeated keys gives an empty list rather
  // than an error.
  EXPECT_TRUE(d->find("a")->find("x")->repeatedKeys().empty());
}

TEST(PropertyListValue, AccessorsOfTheWrongKindGiveEmptyResults) {
  PlistRef d = propertyListFromString("{ s = x; a = (y); d = <01>; }");
  ASSERT_NE(d, nullptr);
  // These references point into the document that d holds, so d has to stay alive for as long as
  // they are used.
  const PlistValue& s = *d->find("s");
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.find("x"), nullptr);
  EXPECT_TRUE(s.data().empty());
  const PlistValue& a = *d->find("a");
  EXPECT_EQ(a.string(), "");
  EXPECT_EQ(a.keyAt(0), "");
  EXPECT_EQ(a.at(1).string(), "");  // out of range
  EXPECT_EQ(d->find("d")->string(), "");
  EXPECT_EQ(d->find("d")->data().size(), 1u);
  // The dictionary has three entries, so index 3 is the first one past the end.
  EXPECT_EQ(d->keyAt(3), "");
}

TEST(PropertyListValue, StringsWithoutEscapesPointIntoTheDocumentText) {
  PlistRef d = propertyListFromString("{ a = plain; b = \"quoted\"; c = \"esc\\n\"; }");
  ASSERT_NE(d, nullptr);
  // Taking the difference of the two pointers has a meaning just when both point into one buffer.
  // From the p of plain to the q of quoted there are 12 characters: plain, the semicolon, a space,
  // b, a space, the equals sign, a space and the opening quote. Copies made separately would
  // hardly lie at that distance.
  const char* a = d->find("a")->string().data();
  const char* b = d->find("b")->string().data();
  // Both lie in the one text buffer, at their places in it.
  EXPECT_EQ(b - a, std::string_view("plain; b = \"").size());
  // This string has an escape, so its decoded bytes differ from those in the text and its content
  // is compared instead of its address.
  EXPECT_EQ(d->find("c")->string(), "esc\n");
}

TEST(PropertyListValue, ASharedValueKeepsItsDocumentAlive) {
  // Declared outside the block so that it outlives d, the one reference to the root. After the
  // block, inner alone must keep the strings, the array and the data below it readable.
  PlistRef inner;
  {
    PlistRef d = propertyListFromString("{ a = { b = \"text\"; c = (d, <beef>); }; }");
    ASSERT_NE(d, nullptr);
    inner = plist::valueForKey(d, "a");
  }
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(plist::stringValue(plist::valueForKey(inner, "b")), "text");
  EXPECT_EQ(dump(*inner->find("c")), "(\"d\",<beef>)");
  // A missing key gives a null reference, which the caller can compare without a separate check.
  EXPECT_EQ(plist::valueForKey(inner, "zz"), nullptr);
}

// ---- encodings ----

std::string utf16(std::u16string_view s, bool bigEndian) {
  // The byte order mark comes first and tells the reader which byte of each pair is the high one:
  // FE FF for big-endian, FF FE for little-endian.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : s) {
    // Each code unit is split into two bytes. U+20AC becomes 20 AC in big-endian order and AC 20
    // in little-endian. A character above U+FFFF is already two units in the u16string, and each
    // of them is swapped on its own.
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(PropertyListEncoding, ReadsUtf16WithEitherByteOrderMark) {
  // U+00E9 and U+20AC take one UTF-16 unit and U+1F600 takes two. As UTF-8 they have two, three
  // and four bytes, so the conversion is tried at each of those lengths.
  const std::u16string text = u"// !$*UTF8*$!\n{ a = \"\u00e9\U0001F600\"; b = (\"\u20ac\"); }";
  for (bool bigEndian : {false, true}) {
    PlistRef v = propertyListFromString(utf16(text, bigEndian));
    ASSERT_NE(v, nullptr) << bigEndian;
    EXPECT_EQ(dump(*v), "{\"a\"=\"\xC3\xA9\xF0\x9F\x98\x80\";\"b\"=(\"\xE2\x82\xAC\");}");
  }
}

TEST(PropertyListEncoding, Utf16UnpairedSurrogatesAndErrorPositions) {
  testsupport::LogCapture log;
  std::u16string lone = u"( \"x\" )";
  lone[3] = 0xD800;
  PlistRef v = propertyListFromString(utf16(lone, false));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(dump(*v), "(\"\xEF\xBF\xBD\")");

  EXPECT_EQ(propertyListFromString(utf16(u"{\n  \u00e9 = b; }", true), "f"), nullptr);
  EXPECT_EQ(log.entries(), std::vector<std::string>{"f:2:3: expected a key or '}' in dictionary"});
}

// ---- XML and binary, through libplist ----

struct PlistTree {
  // The root owns each node put into it, so a single plist_free at the end releases the whole
  // tree; nodes that were added must not be freed on their own.
  plist_t root = plist_new_dict();
  ~PlistTree() { plist_free(root); }
};

PlistTree sampleTree() {
  PlistTree t;
  // The key zeta goes in before alpha, so a reader that sorted the keys would not match the
  // expected dump. Setting an item hands its ownership to the dictionary.
  plist_dict_set_item(t.root, "zeta", plist_new_string("first"));
  plist_dict_set_item(t.root, "alpha", plist_new_uint(42));
  // The cast turns -5 into 2^64 - 5, the same 64 bits seen as an unsigned number. The reading is
  // expected to give the text -5 and not the large number.
  plist_dict_set_item(t.root, "negative", plist_new_uint(static_cast<std::uint64_t>(-5)));
  plist_dict_set_item(t.root, "real", plist_new_real(3.5));
  plist_dict_set_item(t.root, "yes", plist_new_bool(1));
  plist_dict_set_item(t.root, "no", plist_new_bool(0));
  // The seconds count from the start of 2001, in UTC. That year has 365 days, so 366 days lead to
  // 2 January 2002, and 3661 seconds are one hour, one minute and one second:
  // 2002-01-02T01:01:01Z.
  plist_dict_set_item(t.root, "date", plist_new_date(86400 * 366 + 3661, 0));
  plist_dict_set_item(t.root, "data", plist_new_data("\x0f\xbd\x77\x65", 4));
  plist_t array = plist_new_array();
  plist_array_append_item(array, plist_new_string("caf\xC3\xA9"));
  plist_t inner = plist_new_dict();
  plist_dict_set_item(inner, "k", plist_new_string(""));
  plist_array_append_item(array, inner);
  plist_dict_set_item(t.root, "list", array);
  return t;
}

// Numbers, booleans and the date appear between quotes because the reader turns them into strings,
// with YES and NO for the booleans. Data stays data. One text serves for the XML and the binary
// form, so both must give the same values in the same order.
const char* const kSampleDump =
    "{\"zeta\"=\"first\";\"alpha\"=\"42\";\"negative\"=\"-5\";\"real\"=\"3.5\";\"yes\"=\"YES\";"
    "\"no\"=\"NO\";\"date\"=\"2002-01-02T01:01:01Z\";\"data\"=<0fbd7765>;"
    "\"list\"=(\"caf\xC3\xA9\",{\"k\"=\"\";});}";

TEST(PropertyListLibplist, ReadsXmlAndBinaryWithScalarsAsText) {
  PlistTree t = sampleTree();
  char* xml = nullptr;
  std::uint32_t xmlSize = 0;
  plist_to_xml(t.root, &xml, &xmlSize);
  char* bin = nullptr;
  std::uint32_t binSize = 0;
  plist_to_bin(t.root, &bin, &binSize);
  // The sizes are passed because the binary form contains NUL bytes. The copies must be made
  // before the two buffers are given back to libplist just below.
  const std::string xmlText(xml, xmlSize), binText(bin, binSize);
  plist_to_xml_free(xml);
  plist_to_bin_free(bin);

  testsupport::TempFolder folder;
  // The reader is not told the format and has to find it from the content, also when a byte order
  // mark or white space stands before the XML declaration. Each text is read from memory and from
  // a file.
  for (const std::string& text : {xmlText, binText, "\xEF\xBB\xBF" + xmlText, "\n  " + xmlText}) {
    PlistRef v = propertyListFromString(text);
    ASSERT_NE(v, nullptr) << text.substr(0, 20);
    EXPECT_EQ(dump(*v), kSampleDump);
    const std::string path = folder.write("p.plist", text);
    PlistRef d = plist::dictionaryWithContentsOfFile(path);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dump(*d), kSampleDump);
  }
}

// A binary property list with the one entry k = "a\0b", laid out by hand.
std::string binaryWithNulInString() {
  std::string b = "bplist00";
  // The eight bytes of the header put object 0 at offset 8. It takes three bytes, the next object
  // two and the last one four, which gives the offsets 8, 11 and 13 and the table at 17. Changing
  // the length of an object means changing the offsets after it and the last byte of the trailer.
  b += std::string("\xD1\x01\x02", 3);  // object 0 at 8: dictionary, key 1, value 2
  b += std::string("\x51k", 2);         // object 1 at 11: "k"
  // The length byte stands in a literal of its own because the a after it is a hex digit and would
  // be read as part of the \x escape. The explicit length 4 keeps the b behind the NUL byte.
  b += std::string(
      "\x53"
      "a\0b",
      4);                               // object 2 at 13: "a\0b"
  b += std::string("\x08\x0B\x0D", 3);  // offsets, at 17
  std::string trailer(32, '\0');
  // The fields set here are one-byte offsets, one-byte object references, three objects, and an
  // offset table at 17. The last two are big-endian numbers of eight bytes, so a small value sits
  // in their last byte. The index of the top object stays zero, which is the dictionary.
  trailer[6] = 1;
  trailer[7] = 1;
  trailer[15] = 3;
  trailer[31] = 17;
  return b + trailer;
}

// libplist's copying accessors assert on such strings (and abort); the reader takes what
// libplist keeps of them, which ends at the NUL byte.
TEST(PropertyListLibplist, StringsWithNulBytesDoNotAbort) {
  PlistRef v = propertyListFromString(binaryWithNulInString());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(plist::stringValue(v->find("k")), "a");
}

TEST(PropertyListLibplist, MalformedXmlOrBinaryIsOneLogEntry) {
  testsupport::LogCapture log;
  EXPECT_EQ(propertyListFromString("<?xml version=\"1.0\"?><plist><dict><key>a", "x.plist"), nullptr);
  EXPECT_EQ(propertyListFromString("bplist00\x01\x02", "b.plist"), nullptr);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"x.plist:1:1: expected a well-formed XML property list",
                                                     "b.plist:1:1: expected a well-formed binary property list"}));
  // XML has no NUL character; libplist would take one into a key and abort.
  log.clear();
  // The NUL comes as a decimal reference, as a hexadecimal one and as a raw byte. Each must be
  // refused before libplist builds a key from it, and the log must then hold one entry for each of
  // the three.
  for (const std::string& nul : {std::string("&#0;"), std::string("&#x00;"), std::string(1, '\0')}) {
    const std::string xml =
        "<?xml version=\"1.0\"?><plist><dict><key>a" + nul + "b</key><string>x</string></dict></plist>";
    EXPECT_EQ(propertyListFromString(xml), nullptr) << nul;
  }
  EXPECT_EQ(log.entries().size(), 3u);
  // These references contain the digit 0 but stand for a line feed and for the character 0 (number
  // 48). A check for NUL must work out the number, since a search for "&#0" would wrongly refuse
  // &#048;.
  EXPECT_NE(propertyListFromString(
                "<?xml version=\"1.0\"?><plist><dict><key>a&#10;&#048;</key><string>x</string></dict></plist>"),
            nullptr);
}

TEST(PropertyListLibplist, XmlNestedDeeperThanTheLimitIsRejected) {
  testsupport::LogCapture log;
  // The plist element around the arrays does not count as a level, so xml(512) has exactly the 512
  // levels allowed.
  const auto xml = [](int depth) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</plist>";
  };
  EXPECT_NE(propertyListFromString(xml(512)), nullptr);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(propertyListFromString(xml(513)), nullptr);
  EXPECT_EQ(log.entries(), std::vector<std::string>{"<string>:1:1: expected at most 512 levels of nesting"});
  // Far deeper than any stack would take if the XML reader saw it, also behind a quote.
  EXPECT_EQ(propertyListFromString(xml(1'000'000)), nullptr);
  // The 100,000 opening tags stand inside an attribute's value, and the elements outside it are
  // just one array deep. XML allows no '<' in such a value, so the text is refused whether or not
  // a depth check counts the tags; the test asks for a null result and not for a certain message.
  std::string quoted = "<?xml version=\"1.0\"?><plist><array x=\"";
  for (int i = 0; i < 100'000; ++i) quoted += "<array>";
  EXPECT_EQ(propertyListFromString(quoted + "\"></array></plist>"), nullptr);
}

TEST(PropertyListLibplist, BinaryNestedDeeperThanTheLimitOrCyclicIsRejected) {
  testsupport::LogCapture log;
  // Builds depth arrays inside one another with the string leaf in the innermost, and returns the
  // binary form. Appending a node hands it to its parent, so freeing the root frees the whole
  // chain, and the bytes are copied into out before libplist's buffer is released.
  const auto binary = [](int depth) {
    plist_t root = plist_new_array();
    plist_t inner = root;
    // The root is already the first level, so the loop adds depth - 1 arrays. For depth 1 it adds
    // none and the leaf goes straight into the root.
    for (int i = 1; i < depth; ++i) {
      plist_t next = plist_new_array();
      plist_array_append_item(inner, next);
      inner = next;
    }
    plist_array_append_item(inner, plist_new_string("leaf"));
    char* bin = nullptr;
    std::uint32_t size = 0;
    plist_to_bin(root, &bin, &size);
    std::string out(bin, size);
    plist_to_bin_free(bin);
    plist_free(root);
    return out;
  };
  PlistRef ok = propertyListFromString(binary(512));
  ASSERT_NE(ok, nullptr);
  const PlistValue* v = ok.get();
  // Takes 511 steps, from the first array to the 512th, so that the dump covers the innermost
  // level alone. The reference ok must stay alive meanwhile, since v points into its document.
  for (int i = 1; i < 512; ++i) v = &v->at(0);
  EXPECT_EQ(dump(*v), "(\"leaf\")");
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(propertyListFromString(binary(513)), nullptr);

  // An array that holds itself: object 0 = array of one reference to object 0.
  std::string cyclic = "bplist00";
  // The array takes two bytes after the eight of the header, so the offset table begins at 10, and
  // its single entry, 8, leads back to the array. The zero reference is added as a character
  // because a C string literal holding it would count as empty.
  cyclic += "\xA1";
  cyclic += '\0';
  const std::size_t table = cyclic.size();
  cyclic += '\x08';
  std::string trailer(32, '\0');
  trailer[6] = 1;   // offset size
  trailer[7] = 1;   // reference size
  trailer[15] = 1;  // one object
  trailer[31] = static_cast<char>(table);
  EXPECT_EQ(propertyListFromString(cyclic + trailer), nullptr);
  // The entries come in the order of the readings: first the 513 levels, then the cycle. An array
  // that holds itself is reported as malformed rather than as nested too deeply.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"<string>:1:1: expected at most 512 levels of nesting",
                                                     "<string>:1:1: expected a well-formed binary property list"}));
}

// ---- files ----

TEST(PropertyListFiles, AbsentForMissingFilesFoldersAndNonDictionaries) {
  testsupport::LogCapture log;
  testsupport::TempFolder folder;
  EXPECT_EQ(plist::dictionaryWithContentsOfFile(folder.path() + "/missing"), nullptr);
  EXPECT_EQ(plist::dictionaryWithContentsOfFile(folder.path()), nullptr);
  EXPECT_EQ(plist::propertyListWithContentsOfFile(folder.path()), nullptr);

  // The file is well formed but holds an array. The dictionary form gives null for it without a
  // log entry, and the general form returns the array.
  const std::string array = folder.write("array.plist", "( a, b )");
  EXPECT_EQ(plist::dictionaryWithContentsOfFile(array), nullptr);
  PlistRef any = plist::propertyListWithContentsOfFile(array);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(dump(*any), "(\"a\",\"b\")");
  EXPECT_TRUE(log.entries().empty());

  // Called with the path alone, the reader gives an empty dictionary for a file without content.
  // ReadErrors below covers the call with an error to fill in, where the same file is a failure of
  // the kind Empty.
  PlistRef empty = plist::dictionaryWithContentsOfFile(folder.write("empty.plist", ""));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isDictionary());
  EXPECT_EQ(empty->size(), 0u);
}

TEST(PropertyListFiles, SyntaxErrorNamesTheFile) {
  testsupport::LogCapture log;
  testsupport::TempFolder folder;
  const std::string path =
      folder.write("X.xcodeproj/project.pbxproj", "// !$*UTF8*$!\n{\n\tobjects = {\n\t};\n\tx = y\n}\n");
  EXPECT_EQ(plist::dictionaryWithContentsOfFile(path), nullptr);
  EXPECT_EQ(log.entries(), std::vector<std::string>{path + ":6:1: expected ';' after dictionary entry"});
}

// One file, or something else at the path, with what each of the two readers says about it. The
// two kinds differ where a value exists that is no dictionary, or where the file holds no value.
struct ReadErrorCase {
  const char* name;
  // Lays out the case in `folder` and returns the path to read.
  std::function<std::string(const testsupport::TempFolder& folder)> make;
  plist::ReadError::Kind dictionaryKind;  // what dictionaryWithContentsOfFile says
  plist::ReadError::Kind anyKind;         // what propertyListWithContentsOfFile says
  std::string why;                        // the message after "PATH: " (of the dictionary form)
  // Zero means that the failure has no place in the text. Just the syntax cases set these, so the
  // others can leave them out of their initializer.
  int line = 0, column = 0;
};

void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadErrors : public testing::TestWithParam<ReadErrorCase> {};

// Each failure names the path and why, in one line, and writes nothing to the system log; a
// success leaves the error alone. A file without a value is an empty dictionary to the
// reading of any value and "is empty" to the reading of a dictionary.
TEST_P(ReadErrors, NameThePathAndWhyWithoutALogEntry) {
  using Kind = plist::ReadError::Kind;
  const ReadErrorCase& c = GetParam();
  testsupport::LogCapture log;
  testsupport::TempFolder folder;
  // The path is laid out in a folder made for this one test, so the cases cannot see each other's
  // files even though most use the same name.
  const std::string path = c.make(folder);

  plist::ReadError error;
  PlistRef dict = plist::dictionaryWithContentsOfFile(path, &error);
  // Null and a kind other than None must go together: a caller may rely on either to tell that
  // reading failed.
  EXPECT_EQ(dict == nullptr, c.dictionaryKind != Kind::None);
  EXPECT_EQ(error.kind, c.dictionaryKind);
  EXPECT_EQ(error.message(), c.dictionaryKind == Kind::None ? "" : path + ": " + c.why);
  EXPECT_EQ(error.line, c.line);
  EXPECT_EQ(error.column, c.column);

  // A second, fresh error object keeps the result of the first reading out of the checks on the
  // general form, since a success leaves the object as it was.
  plist::ReadError anyError;
  PlistRef any = plist::propertyListWithContentsOfFile(path, &anyError);
  EXPECT_EQ(any == nullptr, c.anyKind != Kind::None);
  EXPECT_EQ(anyError.kind, c.anyKind);
  // Where both forms fail for the same reason, they must also say it in the same words. For an
  // array the kinds are NotDictionary and None, so the messages are not compared.
  if (c.anyKind == c.dictionaryKind) EXPECT_EQ(anyError.message(), error.message());
  if (c.dictionaryKind == Kind::Empty) {
    ASSERT_NE(any, nullptr);
    EXPECT_TRUE(any->isDictionary());
    EXPECT_EQ(any->size(), 0u);
  }
  // The forms without an error pointer read as they always did, and need none.
  EXPECT_EQ(plist::dictionaryWithContentsOfFile(path, nullptr) == nullptr, dict == nullptr);
  EXPECT_EQ(plist::propertyListWithContentsOfFile(path, nullptr) == nullptr, any == nullptr);
  // The streamed part is evaluated just when the expectation fails, and then the log has at least
  // one entry, so front() is not called on an empty list.
  EXPECT_TRUE(log.entries().empty()) << log.entries().front();
}

using RK = plist::ReadError::Kind;
// Shared by the pipe case and the two cases that link to a device.
constexpr const char* kNotRegular = "is not a regular file (a device, pipe or socket); nothing was read";

// A path that runs through a regular file counts as not found, just like one whose parent folder
// is missing. A file with nothing but comments, white space or a byte order mark is Empty, while
// "{ }" does hold a value and succeeds. The expected message leaves out the path, which the test
// adds because the temporary folder is not known here.
INSTANTIATE_TEST_SUITE_P(
    PropertyListFiles, ReadErrors,
    testing::Values(
        ReadErrorCase{"missing", [](const auto& f) { return f.path() + "/App.xcodeproj/project.pbxproj"; },
                      RK::NotFound, RK::NotFound, "not found"},
        ReadErrorCase{"throughAFile", [](const auto& f) { return f.write("App.xcodeproj", "{}") + "/project.pbxproj"; },
                      RK::NotFound, RK::NotFound, "not found"},
        ReadErrorCase{"folder",
                      [](const auto& f) {
                        // The folder is made at the very path that is then read, so the path
                        // exists but cannot be opened as a file.
                        std::filesystem::create_directories(f.path() + "/App.xcodeproj/project.pbxproj");
                        return f.path() + "/App.xcodeproj/project.pbxproj";
                      },
                      RK::IsFolder, RK::IsFolder, "is a folder"},
        ReadErrorCase{"empty", [](const auto& f) { return f.write("project.pbxproj", ""); }, RK::Empty, RK::None,
                      "is empty"},
        ReadErrorCase{"onlyCommentsAndSpace",
                      [](const auto& f) { return f.write("project.pbxproj", "// !$*UTF8*$!\n/* nothing */\n\t \n"); },
                      RK::Empty, RK::None, "is empty"},
        ReadErrorCase{"utf16ByteOrderMarkOnly", [](const auto& f) { return f.write("project.pbxproj", "\xFF\xFE"); },
                      RK::Empty, RK::None, "is empty"},
        ReadErrorCase{"syntax",
                      [](const auto& f) {
                        return f.write("project.pbxproj", "// !$*UTF8*$!\n{\n\tobjects = {\n\t};\n\tx = y\n}\n");
                      },
                      RK::Syntax, RK::Syntax, "line 6, column 1: expected ';' after dictionary entry", 6, 1},
        ReadErrorCase{"binaryGarbage", [](const auto& f) { return f.write("project.pbxproj", "bplist00\x01\x02"); },
                      RK::Syntax, RK::Syntax, "line 1, column 1: expected a well-formed binary property list", 1, 1},
        ReadErrorCase{"array", [](const auto& f) { return f.write("project.pbxproj", "( a, b )"); }, RK::NotDictionary,
                      RK::None, "not a dictionary: its top-level value is an array"},
        ReadErrorCase{"string", [](const auto& f) { return f.write("project.pbxproj", "\"text\""); }, RK::NotDictionary,
                      RK::None, "not a dictionary: its top-level value is a string"},
        ReadErrorCase{"emptyBraces", [](const auto& f) { return f.write("project.pbxproj", "{ }"); }, RK::None,
                      RK::None, ""},
        // Devices, pipes and sockets are refused before a byte is read (nothing blocks on a
        // FIFO without a writer, nothing reads /dev/zero for ever), links to them too.
        ReadErrorCase{"fifo",
                      [](const auto& f) {
                        const std::string path = f.path("project.pbxproj");
                        ::mkfifo(path.c_str(), 0600);
                        return path;
                      },
                      RK::Other, RK::Other, kNotRegular},
        ReadErrorCase{"linkToDevZero",
                      [](const auto& f) {
                        std::filesystem::create_symlink("/dev/zero", f.path("project.pbxproj"));
                        return f.path("project.pbxproj");
                      },
                      RK::Other, RK::Other, kNotRegular},
        ReadErrorCase{"linkToDevUrandom",
                      [](const auto& f) {
                        std::filesystem::create_symlink("/dev/urandom", f.path("project.pbxproj"));
                        return f.path("project.pbxproj");
                      },
                      RK::Other, RK::Other, kNotRegular},
        // A sparse file past the bound is refused by its size, unread.
        ReadErrorCase{"tooLarge",
                      [](const auto& f) {
                        const std::string path = f.write("project.pbxproj", "{");
                        // Growing the file sets its length without writing the bytes, so the case
                        // is cheap. One byte over the bound is the smallest size that must be
                        // refused. The content starts with an unclosed brace, so a reader that did
                        // look at it would report Syntax and not Other.
                        std::filesystem::resize_file(path, plist::kMaxPropertyListBytes + 1);
                        return path;
                      },
                      RK::Other, RK::Other, "is larger than the 1 GB a property list may be"}),
    [](const testing::TestParamInfo<ReadErrorCase>& info) { return std::string(info.param.name); });

// A file that may not be read. Root reads everything, so as root the reading is done by a
// child that has given up root for an unprivileged user.
TEST(PropertyListFiles, PermissionDeniedNamesThePath) {
  testsupport::TempFolder folder;
  const std::string path = folder.write("App.xcodeproj/project.pbxproj", "{ }");
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // Returns one bool in place of using expectations, because a failed expectation in a forked
  // child would be recorded in the child's memory and not reach the parent. A bool fits into an
  // exit status.
  auto kindAndMessage = [&path] {
    plist::ReadError error;
    const bool absent = plist::dictionaryWithContentsOfFile(path, &error) == nullptr;
    return absent && error.kind == plist::ReadError::Kind::PermissionDenied &&
           error.message() == path + ": permission denied";
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(kindAndMessage());
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on both paths, so no destructor or exit handler runs in it.
  // Otherwise it would clean up its copy of the test's state, and the folder with it, while the
  // parent still uses it.
  if (child == 0) {
    // The group has to be given up first: after setuid the process is no longer root and may not
    // change its group. If either call fails, status 2 tells the parent that the check could not
    // be made.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(kindAndMessage() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status has a meaning just when the child ended by itself and not through a signal, so
  // this must hold before WEXITSTATUS is read.
  ASSERT_TRUE(WIFEXITED(status));
  // Status 2 skips the test, 1 means that the error was not the expected one, and 0 is success.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- big files: strings copied next to their values, the text given back as the parse goes ----

// About `bytes` of dictionary entries, one a line, with strings of every length up to 30 (the
// short ones repeat, so that they are held once), escapes, empty strings and multi-byte
// characters, the lines ended by `eol`.
std::string bigEntries(std::size_t bytes, const std::string& eol, std::size_t seed = 0) {
  // The length is tested before each line is added, so the result has at least the wanted size and
  // goes past it by less than one line. The seed is the number of the first line, and through it
  // decides which keys and values appear.
  std::string text;
  for (std::size_t i = seed; text.size() < bytes; ++i) {
    const std::string value(1 + i % 30, static_cast<char>('a' + i % 26));
    // The quoted value drops the first i % 5 characters. With r = i % 30, value has r + 1
    // characters and i % 5 equals r % 5, which is at most r, so substr stays in range and leaves
    // at least one character. The keys starting with k and e are new on each line, while p, q0 to
    // q6 and the three accented keys come back and exercise the handling of repeats in a large
    // dictionary.
    text += "\tk" + std::to_string(i) + " = " + value + "; q" + std::to_string(i % 7) + " = \"" + value.substr(i % 5) +
            "\"; e" + std::to_string(i) + " = \"x\\ty\"; p = sharedPrefix0123" + std::to_string(i % 1000) +
            "; \"\xC3\xA9" + std::to_string(i % 3) + "\" = (\"\", 24CHARACTERSAAAAAAAAAAAAA);" + eol;
  }
  return text;
}

// About `bytes` of array elements, one a line.
std::string bigElements(std::size_t bytes) {
  // Each line holds two elements and ends with a comma, so the result can follow an opening
  // bracket directly. The closing bracket is left to the caller.
  std::string text;
  for (std::size_t i = 0; text.size() < bytes; ++i) text += "\t\"item " + std::to_string(i) + "\", { a = b; },\n";
  return text;
}

struct BigCase {
  const char* name;
  std::string text;
};

void PrintTo(const BigCase& c, std::ostream* os) { *os << c.name; }

class BigFiles : public testing::TestWithParam<BigCase> {};

// A file big enough to be given back page by page reads to the same values as the same text
// in memory, and a syntax error anywhere in it (also one that names where a container opened,
// long before) is at the same line and column.
TEST_P(BigFiles, ReadAsTheTextInMemoryDoes) {
  const std::string& text = GetParam().text;
  testsupport::TempFolder folder;
  const std::string path = folder.write("big.plist", text);
  testsupport::LogCapture log;
  PlistRef inMemory = propertyListFromString(text);
  plist::ReadError error;
  PlistRef fromFile = plist::propertyListWithContentsOfFile(path, &error);
  // Both readings must agree on success before either is used. Past this line, a value in memory
  // means that fromFile can be dereferenced too.
  ASSERT_EQ(inMemory == nullptr, fromFile == nullptr) << error.message();
  if (inMemory) {
    // The dumps are megabytes long; EXPECT_EQ would print both on a mismatch, whereas a bool
    // prints neither.
    EXPECT_TRUE(dump(*inMemory) == dump(*fromFile));
    EXPECT_TRUE(log.entries().empty());
    return;
  }
  ASSERT_EQ(log.entries().size(), 1u);
  // "<string>:L:C: message" against "PATH: line L, column C: message".
  const std::string& entry = log.entries()[0];
  const std::size_t lineEnd = entry.find(':', 9), columnEnd = entry.find(':', lineEnd + 1);
  const std::string expected = path + ": line " + entry.substr(9, lineEnd - 9) + ", column " +
                               entry.substr(lineEnd + 1, columnEnd - lineEnd - 1) + ":" + entry.substr(columnEnd + 1);
  EXPECT_EQ(error.kind, plist::ReadError::Kind::Syntax);
  EXPECT_EQ(error.message(), expected);
  EXPECT_GT(error.line, 0);
}

const std::size_t kBig = std::size_t(9) << 20;  // past two steps of giving text back

INSTANTIATE_TEST_SUITE_P(
    PropertyListFiles, BigFiles,
    testing::Values(BigCase{"valid", "{\n" + bigEntries(kBig, "\n") + "}\n"},
                    BigCase{"validCrLf", "{\r\n" + bigEntries(kBig, "\r\n") + "}\r\n"},
                    BigCase{"errorNearTheEnd", "{\n" + bigEntries(kBig, "\n") + "\tlast = \xC3\xA9t\xC3\xA9 x;\n}\n"},
                    BigCase{"unclosedTopLevel", "// header\n  {\n" + bigEntries(kBig, "\n")},
                    BigCase{"unclosedArrayOpenedLongBefore",
                            "{\n" + bigEntries(kBig / 2, "\n") + "\tlist = ( \"\xC3\xA9\",\n" + bigElements(kBig / 2)},
                    BigCase{"unclosedCommentAfterCrLf", "{\r\n" + bigEntries(kBig, "\r\n") + "/* no end"},
                    BigCase{"loneCarriageReturns", "{\r" + bigEntries(kBig, "\r") + "\tx = y z;\r}\r"},
                    BigCase{"oneLongLine", "{" + bigEntries(kBig, " ") + "\tx = ;}"},
                    BigCase{"unclosedStringFile", bigEntries(kBig, "\n") + "\tlast = \"open\n"}),
    [](const testing::TestParamInfo<BigCase>& info) { return std::string(info.param.name); });

TEST(PropertyListFiles, ValuesOutliveTheirRootAndTheFile) {
  testsupport::TempFolder folder;
  const std::string path = folder.write("p.plist", "{ objects = { A = { isa = PBXGroup; name = \"Main\"; }; }; }");
  PlistRef group;
  {
    PlistRef root = plist::dictionaryWithContentsOfFile(path);
    ASSERT_NE(root, nullptr);
    // The reference to objects is a temporary that is gone after this statement, and root ends
    // with the block, so group is the last one left to hold the document.
    group = plist::valueForKey(plist::valueForKey(root, "objects"), "A");
  }
  std::filesystem::remove(path);
  EXPECT_EQ(plist::stringValue(plist::valueForKey(group, "name")), "Main");
}

// ---- the real project files ----

const PlistValue* findPath(const PlistValue* v, std::initializer_list<std::string_view> keys) {
  // Once a key is missing, v stays null for the rest of the keys, so a path broken at any step
  // gives null. An empty list of keys gives v itself.
  for (std::string_view k : keys) v = v ? v->find(k) : nullptr;
  return v;
}

// Every string stored under `key` anywhere below `v`.
void collect(const PlistValue& v, std::string_view key, std::vector<std::string>& out) {
  // Strings and data fall through both branches, which is where the recursion ends. The values are
  // added in stored order and repeats are kept.
  if (v.isArray()) {
    for (std::size_t i = 0; i < v.size(); ++i) collect(v.at(i), key, out);
  } else if (v.isDictionary()) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      // A match counts just when its value is a string; an array or dictionary under the same key
      // is not added, but the call below still searches inside it.
      if (v.keyAt(i) == key && v.valueAt(i).isString()) out.emplace_back(v.valueAt(i).string());
      collect(v.valueAt(i), key, out);
    }
  }
}

// What is known of one project file. The prefix is compared with the start of the file's name, and
// a null key means that no decoded string is checked for that file.
struct CorpusFact {
  const char* prefix;
  std::size_t objects;
  const char* rootObject;
  const char* key = nullptr;  // a key whose value has escapes in the file
  std::string value = {};     // one of its values, decoded
};

TEST(PropertyListCorpus, EveryRealProjectFileReads) {
  const std::filesystem::path corpus = BINDLE_CORPUS;
  if (!std::filesystem::is_directory(corpus)) BINDLE_CORPUS_ABSENT("no corpus at " << corpus);

  const std::vector<CorpusFact> facts = {
      {"01-", 7, "8C18C7DB00C5722F06CA2AC8"},
      {"02-", 56, "08FB7793FE84155DC02AAC07"},
      {"03-", 34, "29B97313FDCFA39411CA2CEA"},
      {"04-", 261, "08FB7793FE84155DC02AAC07"},
      {"05-", 47, "08FB7793FE84155DC02AAC07"},
      {"06-", 263, "29B97313FDCFA39411CA2CEA"},
      {"07-", 213, "29B97313FDCFA39411CA2CEA"},
      {"08-", 440, "F537552A016C352C01DC9062"},
      {"09-", 487, "F537552A016C352C01DC9062", "OTHER_LDFLAGS", "\x01-prebind"},
      {"10-", 492, "F537552A016C352C01DC9062"},
      {"11-", 204, "0867D690FE84028FC02AAC07"},
      {"12-", 330, "0867D690FE84028FC02AAC07"},
      {"13-", 429, "08FB7793FE84155DC02AAC07"},
      {"14-", 975, "E29ADD3017848E8500E55842", "shellScript",
       "\"${PODS_ROOT}/Target Support Files/Pods-Automattic-Simplenote/"
       "Pods-Automattic-Simplenote-resources.sh\"\n"},
      {"15-", 169, "6E40494A29CCA19C006E3F1B", "DEVELOPMENT_ASSET_PATHS", "\"Whisky/Preview Content\""},
      {"16-", 174, "B658FB2427DA9E0F00EA4DBD"},
      {"17-", 86, "F7B09D77DB7447B17DCDA3C4", "shellScript",
       "ditto \"${SCRIPT_INPUT_FILE_0}\" \"${SCRIPT_OUTPUT_FILE_0}\"\n"},
      {"18-", 5260, "0867D690FE84028FC02AAC07", "script", "exec \"${SRCROOT}/Scripts/postprocess-header-rule\"\n"},
  };

  testsupport::LogCapture log;
  std::size_t read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // Files of other types are passed over before they are counted, so the total below is one of
    // project files alone.
    if (entry.path().extension() != ".pbxproj") continue;
    const std::string name = entry.path().filename().string();
    PlistRef root = plist::dictionaryWithContentsOfFile(entry.path().string());
    ASSERT_NE(root, nullptr) << name << (log.entries().empty() ? "" : ": " + log.entries()[0]);
    ++read;
    EXPECT_EQ(plist::stringValue(root->find("archiveVersion")), "1") << name;
    for (const CorpusFact& f : facts) {
      // Searching backwards from position 0 can match just at the very start, so this asks whether
      // the name begins with the prefix.
      if (name.rfind(f.prefix, 0) != 0) continue;
      const PlistValue* objects = root->find("objects");
      ASSERT_NE(objects, nullptr) << name;
      EXPECT_EQ(objects->size(), f.objects) << name;
      EXPECT_EQ(plist::stringValue(root->find("rootObject")), f.rootObject) << name;
      EXPECT_TRUE(objects->find(f.rootObject)) << name;
      EXPECT_EQ(plist::stringValue(findPath(root.get(), {"objects", f.rootObject, "isa"})), "PBXProject") << name;
      // Every object has its isa and is found by its ID through the index.
      for (std::size_t i = 0; i < objects->size(); ++i) {
        // The lookup must lead to the same address as the index, so two objects with one ID, or a
        // lookup that lands on a neighbour, would fail. ASSERT stops at the first failure instead
        // of reporting thousands of objects.
        ASSERT_EQ(objects->find(objects->keyAt(i)), &objects->valueAt(i)) << name;
        ASSERT_TRUE(objects->valueAt(i).find("isa")) << name << " " << objects->keyAt(i);
      }
      if (f.key) {
        std::vector<std::string> values;
        collect(*root, f.key, values);
        // One of the collected values has to equal the expected one; a project may hold many
        // others under the same key.
        EXPECT_NE(std::find(values.begin(), values.end(), f.value), values.end()) << name << " " << f.key;
      }
    }
  }
  // The table has 18 rows, one for each number. The loop runs over the files and not over the
  // table, so a missing file would go unnoticed without this count.
  EXPECT_EQ(read, 18u);
  EXPECT_TRUE(log.entries().empty());
}

TEST(PropertyListCorpus, EscapedStringsOfAModernFile) {
  const std::filesystem::path file =
      std::filesystem::path(BINDLE_CORPUS) / "16-CodeEditApp-CodeEdit-CodeEdit.xcodeproj.pbxproj";
  if (!std::filesystem::exists(file)) BINDLE_CORPUS_ABSENT("no corpus file " << file);
  PlistRef root = plist::dictionaryWithContentsOfFile(file.string());
  ASSERT_NE(root, nullptr);
  std::vector<std::string> scripts;
  collect(*root, "shellScript", scripts);
  // In the file: shellScript = "TAGS=\"\\/\\/ swiftlint:disable all\"\necho ...
  const auto it = std::find_if(scripts.begin(), scripts.end(), [](const std::string& s) {
    // The file writes each backslash as two and each quote as \", so after decoding one backslash
    // stands before each slash, and \n has become a real line feed. The C++ literal doubles the
    // backslashes once more. The search from position 0 asks for this beginning and leaves the
    // rest of the script open.
    return s.rfind("TAGS=\"\\/\\/ swiftlint:disable all\"\necho \"searching ${SRCROOT} for ${TAGS}\"\n", 0) == 0;
  });
  EXPECT_NE(it, scripts.end());
}

// ---- inputs that once crashed or misbehaved ----

TEST(PropertyListRegressions, EveryKeptInputReadsOrFailsCleanly) {
  const std::filesystem::path folder = std::filesystem::path(BINDLE_FIXTURES) / "plist" / "regressions";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no regression inputs";
  testsupport::LogCapture log;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Markdown files may lie beside the inputs without being read as one of them.
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    // The log is shared by the whole loop, so it is emptied for each input; otherwise the count of
    // one entry would include earlier failures.
    log.clear();
    PlistRef v = plist::propertyListWithContentsOfFile(entry.path().string());
    // Either a value or exactly one entry naming the file.
    if (!v) {
      ASSERT_EQ(log.entries().size(), 1u) << entry.path();
      // A result of 0 means that the entry begins with the path and a colon, so a failure can be
      // traced to its input.
      EXPECT_EQ(log.entries()[0].rfind(entry.path().string() + ":", 0), 0u) << log.entries()[0];
    } else {
      EXPECT_TRUE(log.entries().empty()) << entry.path();
    }
  }
}

}  // namespace
