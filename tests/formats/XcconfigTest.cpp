/*
 * Checks how an xcconfig file and its includes are flattened into one ordered list of settings
 * plus a list of problems. Most tests fill a MemoryFiles map, pass its reader to readXcconfigChain
 * and compare the returned chain with literal rows, which describeSettings and problemRows produce
 * in comparable form. The recorded reads show which paths were asked for, so skipped, repeated and
 * refused includes can be told apart. One test goes through a temporary folder and
 * formats::readFileText instead, and the last calls parseSettingKey directly.
 */
#include "formats/Xcconfig.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/FileText.h"
#include "support/TempFolder.h"

namespace {

using formats::ProblemKind;
using formats::readXcconfigChain;
using formats::XcconfigChain;

// Files in memory; every read is recorded, so a test sees what the reader asked for.
struct MemoryFiles {
  // Keys must be spelled as the chain reader asks for them, with "." and ".." already resolved,
  // because the lookup is by exact string.
  std::map<std::string, std::string> files;
  // Paths in the order asked for, misses and refusals included, with repeats kept.
  std::vector<std::string> reads;

  // The returned function holds this object's address, so the MemoryFiles must outlive every call
  // made through it.
  formats::FileReader reader() {
    return [this](const std::string& path, std::size_t maxBytes) {
      reads.push_back(path);
      formats::FileText read;
      const auto found = files.find(path);
      if (found == files.end()) {
        read.reason = "No such file or directory";
      } else if (found->second.size() > maxBytes) {
        // A file of exactly maxBytes is still handed over; one byte more is refused, with the flag
        // set and no text.
        read.tooLarge = true;
        read.reason = "too large";
      } else {
        read.text = found->second;
      }
      return read;
    };
  }
};

// "KEY[c=v][d=w] = value @file:line" for each setting.
std::vector<std::string> describeSettings(const XcconfigChain& chain) {
  std::vector<std::string> lines;
  for (const auto& setting : chain.settings) {
    std::string line = setting.key;
    // Conditions print one bracket each however they were written, so [sdk=macosx*,arch=x86_64]
    // comes out as [sdk=macosx*][arch=x86_64].
    for (const auto& condition : setting.conditions) line += "[" + condition.name + "=" + condition.value + "]";
    // An empty value leaves two spaces before the "@", as in the expected "KEY_ONLY =  @".
    line += " = " + setting.value + " @" + setting.file + ":" + std::to_string(setting.line);
    lines.push_back(line);
  }
  return lines;
}

struct ProblemRow {
  ProblemKind kind;
  std::string path;
  std::uint32_t line;
  std::string named;
};

std::vector<ProblemRow> problemRows(const XcconfigChain& chain) {
  std::vector<ProblemRow> rows;
  for (const auto& problem : chain.problems) rows.push_back({problem.kind, problem.path, problem.line, problem.named});
  return rows;
}

bool operator==(const ProblemRow& a, const ProblemRow& b) {
  return a.kind == b.kind && a.path == b.path && a.line == b.line && a.named == b.named;
}

// GoogleTest prints rows through this when a comparison fails; the kind appears as its number.
std::ostream& operator<<(std::ostream& out, const ProblemRow& row) {
  return out << static_cast<int>(row.kind) << " " << row.path << ":" << row.line << " named " << row.named;
}

// Settings of an included file land where the include stands, deepest first: Warnings, the rest of
// Base, the rest of App, then Last.
TEST(XcconfigChain, ThreeFilesDeepWithAnOptionalMissingInclude) {
  MemoryFiles disk;
  disk.files["/p/Config/App.xcconfig"] =
      "// App settings\n"
      "#include \"Shared/Base.xcconfig\"\n"
      "#include? \"Local.xcconfig\"   // absent on CI\n"
      "\n"
      "INFOPLIST_FILE = $(APP_DIR)/Info.plist\n"
      "OTHER_LDFLAGS[config=Debug][sdk=iphoneos*] = $(inherited) -ObjC\r\n"
      "  PRODUCT_NAME=App  \n"
      "HOMEPAGE = http://example.org/app\n"
      "#include \"/abs/Last.xcconfig\"";
  // An include in angle brackets resolves against the including file's folder:
  // /p/Config/Shared/../../Common becomes /p/Common.
  disk.files["/p/Config/Shared/Base.xcconfig"] =
      "#include <../../Common/Warnings.xcconfig>\n"
      "APP_DIR = $(SRCROOT)/App\n"
      "ARCHS[sdk=macosx*,arch=x86_64] = x86_64\n";
  // The text starts with a UTF-8 byte order mark, which must not become part of the first key. The
  // last hex escape ends only because G is no hex digit; a key starting with A to F would be
  // swallowed by it.
  disk.files["/p/Common/Warnings.xcconfig"] = "\xEF\xBB\xBFGCC_WARN = YES\nKEY_ONLY =\n";
  disk.files["/abs/Last.xcconfig"] = "LAST = 1";

  const XcconfigChain chain = readXcconfigChain("/p/Config/./App.xcconfig", disk.reader());
  EXPECT_EQ(chain.files, (std::vector<std::string>{"/p/Config/App.xcconfig", "/p/Config/Shared/Base.xcconfig",
                                                   "/p/Common/Warnings.xcconfig", "/abs/Last.xcconfig"}));
  EXPECT_EQ(describeSettings(chain),
            (std::vector<std::string>{
                "GCC_WARN = YES @/p/Common/Warnings.xcconfig:1",
                "KEY_ONLY =  @/p/Common/Warnings.xcconfig:2",
                "APP_DIR = $(SRCROOT)/App @/p/Config/Shared/Base.xcconfig:2",
                "ARCHS[sdk=macosx*][arch=x86_64] = x86_64 @/p/Config/Shared/Base.xcconfig:3",
                "INFOPLIST_FILE = $(APP_DIR)/Info.plist @/p/Config/App.xcconfig:5",
                "OTHER_LDFLAGS[config=Debug][sdk=iphoneos*] = $(inherited) -ObjC @/p/Config/App.xcconfig:6",
                "PRODUCT_NAME = App @/p/Config/App.xcconfig:7",
                // "//" starts a comment everywhere, as Xcode reads it.
                "HOMEPAGE = http: @/p/Config/App.xcconfig:8",
                "LAST = 1 @/abs/Last.xcconfig:1",
            }));
  EXPECT_TRUE(chain.problems.empty());
  EXPECT_EQ(disk.reads.size(), 5u);  // the optional include was asked for, once
}

TEST(XcconfigChain, ProblemsAreReportedWithTheirPlace) {
  MemoryFiles disk;
  disk.files["/c/A.xcconfig"] =
      "#include \"B.xcconfig\"\n"
      "#include \"Missing.xcconfig\"\n"
      "#include \"B.xcconfig\"\n"
      "NOT A SETTING\n"
      "#import \"x\"\n"
      "#include \"unclosed\n"
      "KEY[config] = v\n"
      "= v\n"
      "A_KEY = after problems\n";
  disk.files["/c/B.xcconfig"] = "#include \"C.xcconfig\"\nB = 1\n";
  // C includes A, which is still being read two levels up, and then itself; both are cycles. The
  // second include of B in A is not, since B is finished by then.
  disk.files["/c/C.xcconfig"] = "#include \"A.xcconfig\"\n#include \"C.xcconfig\"\nC = 1\n";

  const XcconfigChain chain = readXcconfigChain("/c/A.xcconfig", disk.reader());
  EXPECT_EQ(chain.files, (std::vector<std::string>{"/c/A.xcconfig", "/c/B.xcconfig", "/c/C.xcconfig"}));
  EXPECT_EQ(problemRows(chain), (std::vector<ProblemRow>{
                                    {ProblemKind::includeCycle, "/c/C.xcconfig", 1, "/c/A.xcconfig"},
                                    {ProblemKind::includeCycle, "/c/C.xcconfig", 2, "/c/C.xcconfig"},
                                    {ProblemKind::missingInclude, "/c/A.xcconfig", 2, "/c/Missing.xcconfig"},
                                    {ProblemKind::malformedLine, "/c/A.xcconfig", 4, ""},
                                    {ProblemKind::malformedLine, "/c/A.xcconfig", 5, ""},
                                    {ProblemKind::malformedLine, "/c/A.xcconfig", 6, ""},
                                    {ProblemKind::malformedLine, "/c/A.xcconfig", 7, ""},
                                    {ProblemKind::malformedLine, "/c/A.xcconfig", 8, ""},
                                }));
  // Index 2 follows the two cycle rows; the reader's own reason is passed on unchanged.
  EXPECT_EQ(chain.problems[2].reason, "No such file or directory");
  EXPECT_EQ(describeSettings(chain), (std::vector<std::string>{"C = 1 @/c/C.xcconfig:3", "B = 1 @/c/B.xcconfig:2",
                                                               "A_KEY = after problems @/c/A.xcconfig:9"}));
  // A second include of B was skipped without reading it again.
  EXPECT_EQ(disk.reads,
            (std::vector<std::string>{"/c/A.xcconfig", "/c/B.xcconfig", "/c/C.xcconfig", "/c/Missing.xcconfig"}));
}

TEST(XcconfigChain, BoundsAreReasonsNotReads) {
  MemoryFiles disk;
  // A chain of 70 files, each including the next.
  for (int i = 0; i < 70; ++i) {
    disk.files["/b/" + std::to_string(i) + ".xcconfig"] =
        "#include \"" + std::to_string(i + 1) + ".xcconfig\"\nK" + std::to_string(i) + " = 1\n";
  }
  const XcconfigChain chain = readXcconfigChain("/b/0.xcconfig", disk.reader());
  // Files 0 to 63 fill the limit, and 64 is refused before it is read, which is why the read count
  // below matches too.
  EXPECT_EQ(chain.files.size(), formats::kXcconfigMaxFiles);
  EXPECT_EQ(chain.settings.size(), formats::kXcconfigMaxFiles);
  EXPECT_EQ(problemRows(chain),
            (std::vector<ProblemRow>{{ProblemKind::tooManyFiles, "/b/63.xcconfig", 1, "/b/64.xcconfig"}}));
  EXPECT_EQ(disk.reads.size(), formats::kXcconfigMaxFiles);

  MemoryFiles big;
  big.files["/b/Base.xcconfig"] = "#include? \"Huge.xcconfig\"\nK = 1\n";
  big.files["/b/Huge.xcconfig"] = std::string(formats::kXcconfigMaxBytes + 1, '\n');
  const XcconfigChain huge = readXcconfigChain("/b/Base.xcconfig", big.reader());
  // Optional or not, a file past the bound is a problem, not something quietly skipped.
  EXPECT_EQ(problemRows(huge),
            (std::vector<ProblemRow>{{ProblemKind::tooLarge, "/b/Base.xcconfig", 1, "/b/Huge.xcconfig"}}));
  EXPECT_EQ(huge.settings.size(), 1u);
}

TEST(XcconfigChain, AnUnreadableBaseFileIsTheOnlyProblem) {
  MemoryFiles disk;
  const XcconfigChain chain = readXcconfigChain("/nowhere/App.xcconfig", disk.reader());
  EXPECT_TRUE(chain.files.empty());
  EXPECT_EQ(problemRows(chain), (std::vector<ProblemRow>{{ProblemKind::unreadable, "/nowhere/App.xcconfig", 0, ""}}));
}

TEST(XcconfigChain, ReadsTheDiskThroughTheBoundedRead) {
  testsupport::TempFolder folder;
  folder.write("Config/App.xcconfig", "#include \"../Shared/Base.xcconfig\"\n#include \"Sub\"\nAPP = 1\n");
  folder.write("Shared/Base.xcconfig", "BASE = 1\n");
  // The include names something that exists but is a folder; it is still reported as
  // missingInclude, and only the reason tells the difference.
  folder.makeFolder("Config/Sub");
  const XcconfigChain chain = readXcconfigChain(folder.path("Config/App.xcconfig"), formats::readFileText);
  EXPECT_EQ(chain.files,
            (std::vector<std::string>{folder.path("Config/App.xcconfig"), folder.path("Shared/Base.xcconfig")}));
  EXPECT_EQ(chain.settings.size(), 2u);
  EXPECT_EQ(problemRows(chain),
            (std::vector<ProblemRow>{
                {ProblemKind::missingInclude, folder.path("Config/App.xcconfig"), 2, folder.path("Config/Sub")}}));
  EXPECT_EQ(chain.problems[0].reason, "Is a directory");
}

TEST(XcconfigChain, SettingKeys) {
  struct KeyCase {
    const char* text;
    bool valid;
    const char* key;
    std::vector<formats::SettingCondition> conditions;
  };
  // Spaces are trimmed around the whole key and inside the brackets, but one between the name and
  // "[" is refused. Each condition needs both a name and a value, and nothing may follow the last
  // "]".
  const KeyCase cases[] = {
      {"KEY", true, "KEY", {}},
      {"  _k9 ", true, "_k9", {}},
      {"KEY[config=Debug][sdk=iphoneos*]", true, "KEY", {{"config", "Debug"}, {"sdk", "iphoneos*"}}},
      {"KEY[sdk=iphoneos*, arch=arm64]", true, "KEY", {{"sdk", "iphoneos*"}, {"arch", "arm64"}}},
      {"KEY[ config = Release ]", true, "KEY", {{"config", "Release"}}},
      {"9KEY", false, "", {}},
      {"KEY [config=Debug]", false, "", {}},
      {"KEY[config=]", false, "", {}},
      {"KEY[=Debug]", false, "", {}},
      {"KEY[config=Debug", false, "", {}},
      {"KEY[config=Debug]x", false, "", {}},
      {"", false, "", {}},
  };
  for (const KeyCase& c : cases) {
    // Fresh outputs for each case, so nothing from an earlier key can satisfy a later comparison.
    std::string key;
    std::vector<formats::SettingCondition> conditions;
    // A mismatch here ends the whole test, leaving the later cases unrun; the streamed text names
    // the key at fault.
    ASSERT_EQ(formats::parseSettingKey(c.text, key, conditions), c.valid) << c.text;
    // What a refused key leaves in the outputs is not checked, so the empty key in those table
    // rows is only a filler.
    if (!c.valid) continue;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(conditions, c.conditions) << c.text;
  }
}

}  // namespace
