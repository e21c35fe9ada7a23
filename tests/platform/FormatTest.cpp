#include "platform/Format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plist/PropertyList.h"

namespace {

TEST(Format, FormatWithArgumentsReplacesEachMarkInTurn) {
  struct Case {
    const char* format;
    std::vector<std::string> args;
    const char* out;
  };
  const Case cases[] = {
      {"a %@ b %@", {"1", "2"}, "a 1 b 2"},
      {"%@%@", {"x", "y"}, "xy"},
      {"%@ and %@", {"x"}, "x and %@"},        // no argument left: the mark stays
      {"only %@", {"x", "y", "z"}, "only x"},  // extra arguments are ignored
      {"none", {"x"}, "none"},
      {"", {}, ""},
      {"%", {"x"}, "%"},
      {"100% %d %s %% %@", {"x"}, "100% %d %s %% x"},  // no other sequence is special
      {"%%@", {"x"}, "%x"},
      {"%@ %@", {"%@", "b"}, "%@ b"},  // an argument's own text is not scanned again
      {"%@!", {""}, "!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::formatWithArguments(c.format, c.args), c.out) << c.format;
  }
}

TEST(Format, StringWithFormatDescribesEachKindOfArgument) {
  plist::PlistRef list = plist::propertyListFromString("(a, \"b c\")");
  ASSERT_TRUE(list);
  const std::optional<std::string> absent;
  const std::optional<std::string> present("here");
  const char* nullText = nullptr;
  EXPECT_EQ(platform::stringWithFormat("%@|%@|%@|%@|%@|%@|%@", std::string("s"), "lit", absent, present, nullptr,
                                       nullText, list),
            "s|lit|(null)|here|(null)|(null)|(a, \"b c\")");
  EXPECT_EQ(platform::stringWithFormat("%@", plist::PlistRef()), "(null)");
  EXPECT_EQ(platform::stringWithFormat("[%@]", std::string_view("a \"q\"\n")), "[a \"q\"\n]");
}

// Each input is read with the project-file reader and described on one line.
TEST(Format, DescribeWritesPropertyListsOnOneLine) {
  struct Case {
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      // A string at the top is its bytes, never quoted.
      {"\"two words \\\"quoted\\\"\"", "two words \"quoted\""},
      {"\"\"", ""},
      {"(a, b)", "(a, b)"},
      {"()", "()"},
      {"{}", "{}"},
      {"{key = value; key2 = (x, y); }", "{key = value; key2 = (x, y); }"},
      {"{z = 1; a = 2; m = 3; }", "{z = 1; a = 2; m = 3; }"},  // file order, not sorted
      {"<0FBD 7765>", "<0fbd7765>"},
      {"<>", "<>"},
      {"(<00ff>, {d = <0a>; })", "(<00ff>, {d = <0a>; })"},
      {"{a = {b = {c = (d, (e)); }; }; }", "{a = {b = {c = (d, (e)); }; }; }"},
      // Bare: letters, digits and _ $ / : . - only.
      {"(a_b$c/d:e.f-g, 0123, \"/usr/lib\")", "(a_b$c/d:e.f-g, 0123, /usr/lib)"},
      // Everything else is quoted, with C-style escapes.
      {"(\"\", \"a b\", \"a+b\", \"<x>\", \"a;b\")", "(\"\", \"a b\", \"a+b\", \"<x>\", \"a;b\")"},
      {"(\"q\\\"q\", \"back\\\\slash\", \"l\\nf\", \"t\\tb\")",
       "(\"q\\\"q\", \"back\\\\slash\", \"l\\nf\", \"t\\tb\")"},
      {"(\"caf\xC3\xA9\")", "(\"caf\xC3\xA9\")"},  // UTF-8 quoted but kept as it is
      {"{\"a key\" = \"\"; \"\" = x; }", "{\"a key\" = \"\"; \"\" = x; }"},
  };
  for (const auto& c : cases) {
    plist::PlistRef v = plist::propertyListFromString(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(plist::describe(v), c.out) << c.text;
  }
  EXPECT_EQ(plist::describe(static_cast<const plist::PlistValue*>(nullptr)), "(null)");
}

TEST(Format, DescribeHandlesTheDeepestNestingTheReaderAccepts) {
  constexpr int kDepth = 500;
  std::string text = std::string(kDepth, '(') + "x" + std::string(kDepth, ')');
  plist::PlistRef v = plist::propertyListFromString(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(plist::describe(v), text);
}

}  // namespace
