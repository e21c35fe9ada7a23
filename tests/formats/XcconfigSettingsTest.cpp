/*
 * Checks how one setting's values are worked out from a chain of xcconfig settings, the target's
 * own settings and a set of builtins. chainOf builds the chain from short texts, valuesOfSetting
 * resolves it, and describe prints each value with its conditions and the line that defined it.
 * Later definitions win, the target comes after the chain, and builtins serve only names that
 * neither defines. What can't be expanded stays in the value as written and is flagged, and the
 * last test holds this to bounded work and size.
 */
#include "formats/XcconfigSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::KeyValues;
using formats::valuesOfSetting;
using formats::XcconfigChain;

// A chain of settings as the reader would leave them, one "KEY[c=v] = value" text each, all
// from one file, line by line.
XcconfigChain chainOf(const std::vector<std::string>& lines) {
  XcconfigChain chain;
  chain.files.push_back("/c/A.xcconfig");
  std::uint32_t number = 0;
  for (const std::string& line : lines) {
    formats::XcconfigSetting setting;
    // Splits at the first equals sign with a space on each side, so the one in [sdk=iphoneos*] is
    // left for parseSettingKey. Each text must hold this separator, even with an empty value, as
    // in "V40 = ".
    const std::size_t equals = line.find(" = ");
    EXPECT_TRUE(formats::parseSettingKey(line.substr(0, equals), setting.key, setting.conditions)) << line;
    setting.value = line.substr(equals + 3);
    setting.file = "/c/A.xcconfig";
    // Numbers start at 1, which leaves 0 to mark values from the target.
    setting.line = ++number;
    chain.settings.push_back(setting);
  }
  return chain;
}

// "[c=v] value" with " (unexpanded)" and " @line" (0 for the target's settings).
std::vector<std::string> describe(const std::vector<formats::SettingValue>& values) {
  std::vector<std::string> lines;
  for (const auto& value : values) {
    std::string line;
    for (const auto& condition : value.conditions) line += "[" + condition.name + "=" + condition.value + "]";
    // The space only parts conditions from the value, so a plain value starts the line.
    line += (line.empty() ? "" : " ") + value.value;
    if (value.unexpanded) line += " (unexpanded)";
    line += " @" + std::to_string(value.line);
    lines.push_back(line);
  }
  return lines;
}

struct Case {
  const char* name;
  std::vector<std::string> chain;
  KeyValues target;
  std::vector<std::string> values;  // of SETTING
};

// A variable is looked up with the conditions of the value that uses it. With DIR = all and
// DIR[config=Debug] = debug, the Debug variant of SETTING gets debug, and the Release variant, for
// which DIR has no match, falls back to all.
TEST(XcconfigSettings, ValuesAcrossVariantsAndLayers) {
  const KeyValues none;
  const Case cases[] = {
      {"one plain value", {"SETTING = Info.plist"}, none, {"Info.plist @1"}},
      {"nothing defines it", {"OTHER = x"}, none, {}},
      {"a later definition replaces an earlier one", {"SETTING = a", "SETTING = b"}, none, {"b @2"}},
      {"each conditional variant is a value",
       {"SETTING = base", "SETTING[sdk=iphoneos*] = device", "SETTING[config=Debug][sdk=iphoneos*] = debug device"},
       none,
       {"base @1", "[sdk=iphoneos*] device @2", "[config=Debug][sdk=iphoneos*] debug device @3"}},
      {"$(inherited) keeps the earlier text in its place",
       {"SETTING = -a", "SETTING = $(inherited) -b", "SETTING = ${inherited} -c"},
       none,
       {"-a -b -c @3"}},
      {"a new variant inherits the value without conditions",
       {"SETTING = -a", "SETTING[config=Debug] = $(inherited) -d"},
       none,
       {"-a @1", "[config=Debug] -a -d @2"}},
      {"$(inherited) with nothing before is empty", {"SETTING = $(inherited) x"}, none, {"x @1"}},
      {"variables from the chain, defined before or after",
       {"DIR = App", "SETTING = $(DIR)/${NAME}.plist", "NAME = Info"},
       none,
       {"App/Info.plist @2"}},
      {"the final value of a variable is the one used",
       {"DIR = Old", "SETTING = $(DIR)", "DIR = New"},
       none,
       {"New @2"}},
      {"a variable's variant with the same conditions wins",
       {"DIR = all", "DIR[config=Debug] = debug", "SETTING[config=Debug] = $(DIR)", "SETTING[config=Release] = $(DIR)"},
       none,
       {"[config=Debug] debug @3", "[config=Release] all @4"}},
      {"nested references",
       {"CONFIGURATION = Debug", "PLIST_Debug = D.plist", "SETTING = $(PLIST_$(CONFIGURATION))"},
       none,
       {"D.plist @3"}},
      {"the target's settings override the chain",
       {"SETTING = chain", "DIR = chain"},
       {{"SETTING", "$(inherited) $(DIR)"}, {"DIR", "target"}},
       {"chain target @0"}},
      {"the target's conditional keys are variants",
       {"SETTING = chain"},
       {{"SETTING[sdk=macosx*]", "mac"}, {"not a key!", "x"}},
       {"chain @1", "[sdk=macosx*] mac @0"}},
      {"a builtin expands what no layer defines",
       {"SETTING = $(SRCROOT)/$(PROJECT_DIR)"},
       {{"PROJECT_DIR", "from target"}},
       {"/src/from target @1"}},
      {"an unknown variable is kept and flagged",
       {"SETTING = $(SRCROOT_MISSING)/x $(DIR)", "DIR = d"},
       none,
       {"$(SRCROOT_MISSING)/x d (unexpanded) @1"}},
      {"an operator is not evaluated",
       {"NAME = App", "SETTING = $(NAME:lower).plist"},
       none,
       {"$(NAME:lower).plist (unexpanded) @2"}},
      {"a cycle is kept and flagged", {"A = $(B)", "B = $(A)", "SETTING = $(A)"}, none, {"$(A) (unexpanded) @3"}},
      {"a reference to itself is a cycle", {"SETTING = x$(SETTING)"}, none, {"x$(SETTING) (unexpanded) @1"}},
      {"text that only looks like a reference", {"SETTING = $ $x $( a$"}, none, {"$ $x $( a$ @1"}},
  };
  // PROJECT_DIR is also set by the target in one case, to show that a builtin gives way; SRCROOT
  // is defined by no layer and so comes from here.
  const KeyValues builtins = {{"SRCROOT", "/src"}, {"PROJECT_DIR", "builtin"}};
  for (const Case& c : cases) {
    EXPECT_EQ(describe(valuesOfSetting(chainOf(c.chain), "SETTING", c.target, builtins)), c.values) << c.name;
  }
}

TEST(XcconfigSettings, ValuesKeepTheirDefinitionsFile) {
  XcconfigChain chain = chainOf({"SETTING = a"});
  const auto values = valuesOfSetting(chain, "SETTING", {{"SETTING", "b $(inherited)"}});
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].value, "b a");
  // A value set by the target has no file, even though part of its text was inherited from the
  // chain.
  EXPECT_EQ(values[0].file, "");
  EXPECT_EQ(valuesOfSetting(chain, "SETTING")[0].file, "/c/A.xcconfig");
}

TEST(XcconfigSettings, ExpansionThatWouldExplodeIsCutShort) {
  // Each level names the next twice: 2^40 references, or a value of 2^40 bytes, if followed.
  std::vector<std::string> doubling;
  // V0 names V1 twice, V1 names V2 twice, and so on to V39, which names V40 twice.
  for (int i = 0; i < 40; ++i)
    doubling.push_back("V" + std::to_string(i) + " = $(V" + std::to_string(i + 1) + ")$(V" + std::to_string(i + 1) +
                       ")");
  std::vector<std::string> empty = doubling;
  // With V40 empty the value never grows, so a limit on length alone would not stop the expansion;
  // the number of steps has to be bounded too.
  empty.push_back("V40 = ");
  empty.push_back("SETTING = $(V0)");
  std::vector<std::string> wide = doubling;
  wide.push_back("V40 = xxxxxxxx");
  wide.push_back("SETTING = $(V0)");
  std::vector<std::string> inherited = {"SETTING = xxxxxxxx"};
  // Here the doubling comes from redefinition: each line repeats the text inherited so far twice,
  // with no other variable involved.
  for (int i = 0; i < 40; ++i) inherited.push_back("SETTING = $(inherited)$(inherited)");
  for (const auto& lines : {empty, wide, inherited}) {
    const auto values = valuesOfSetting(chainOf(lines), "SETTING");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].unexpanded);
    // The cut may come after the cap is passed, so up to twice kSettingMaxValue is accepted.
    EXPECT_LE(values[0].value.size(), 2 * formats::kSettingMaxValue);
  }
}

}  // namespace
