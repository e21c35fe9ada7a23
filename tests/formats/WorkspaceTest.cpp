/*
 * Runs workspace XML through readWorkspace and checks both sides of its contract: a good document
 * gives file references and groups with resolved paths, a refused one gives a single problem and
 * nothing else. The reader needs the package path besides the text, because locations are resolved
 * against it. For good documents describe turns each reference into one line, following its group
 * indexes into the document's group list. For refused ones the tests compare the kind of problem
 * and the exact line and column, which are worked out from the widths of the generated text.
 */
#include "formats/Workspace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::NotCollected;
using formats::ProblemKind;
using formats::readWorkspace;
using formats::WorkspaceDocument;

// The switch has no default, so a compiler that checks enum switches can point out a value added
// later; the final return is for values outside the listed ones.
const char* notCollectedName(NotCollected why) {
  switch (why) {
    case NotCollected::developerLocation:
      return "developer";
    case NotCollected::unknownKind:
      return "unknown kind";
    case NotCollected::missingLocation:
      return "no location";
    case NotCollected::relativeAbsolute:
      return "relative absolute";
    case NotCollected::groupNotCollected:
      return "group not collected";
  }
  return "?";
}

// One line per file reference: "location -> path [project] in Group/Group", or
// "location -x (why)" for one that names nothing to collect.
std::vector<std::string> describe(const WorkspaceDocument& document) {
  std::vector<std::string> lines;
  for (const auto& ref : document.fileRefs) {
    std::string line = ref.location.location;
    // A location must carry either a path or a notCollected reason, since the else branch
    // dereferences the reason.
    if (ref.location.path) {
      line += " -> " + *ref.location.path;
    } else {
      line += std::string(" -x (") + notCollectedName(*ref.location.notCollected) + ")";
    }
    // The project mark does not depend on having a path: absolute:Relative.xcodeproj is not
    // collected and is still marked.
    if (ref.isProjectPackage) line += " [project]";
    for (std::size_t i = 0; i < ref.groups.size(); ++i) {
      // ref.groups holds indexes into document.groups, outermost first, so a file in Net within
      // Modules prints "in Modules/Net".
      const auto& group = document.groups[ref.groups[i]];
      line += (i == 0 ? " in " : "/") + group.name.value_or("?");
    }
    lines.push_back(line);
  }
  return lines;
}

std::string workspace(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Workspace\n   version = \"1.0\">\n" + body + "</Workspace>\n";
}

struct Case {
  const char* name;
  // Path of the workspace package itself, not of the data file inside it.
  const char* package;
  std::string text;
  std::vector<std::string> refs;
};

// What self: means depends on the package. In /w/App.xcodeproj/project.xcworkspace it is
// /w/App.xcodeproj, with or without the project's name after it. In /w/A.xcworkspace it is the
// workspace, so self:Notes.txt gives /w/A.xcworkspace/Notes.txt.
TEST(Workspace, LocationsResolveToPaths) {
  // group: builds on the enclosing group's folder, container: on the folder holding the workspace.
  // Inside Modules and Net, group:Net.pbproj gives /w/Modules/Net/Net.pbproj, but
  // container:Top.txt gives /w/Top.txt. The group Loose has no location, so its file stays under
  // /w/Modules. A developer: group has no path to build on, so its group: file is not collected,
  // while its absolute: file still is.
  const Case cases[] = {
      {"CocoaPods",
       "/w/App.xcworkspace",
       workspace("   <FileRef\n      location = \"group:App.xcodeproj\">\n   </FileRef>\n"
                 "   <FileRef\n      location = \"group:Pods/Pods.xcodeproj\">\n   </FileRef>\n"),
       {"group:App.xcodeproj -> /w/App.xcodeproj [project]",
        "group:Pods/Pods.xcodeproj -> /w/Pods/Pods.xcodeproj [project]"}},
      {"inside a project package",
       "/w/App.xcodeproj/project.xcworkspace",
       workspace("<FileRef location = \"self:\"></FileRef>"),
       {"self: -> /w/App.xcodeproj [project]"}},
      {"older self: with the project's name",
       "/w/App.xcodeproj/project.xcworkspace",
       workspace("<FileRef location = \"self:App.xcodeproj\"></FileRef>"),
       {"self:App.xcodeproj -> /w/App.xcodeproj [project]"}},
      {"self: outside a project package is the workspace",
       "/w/A.xcworkspace",
       workspace("<FileRef location = \"self:Notes.txt\"/>"),
       {"self:Notes.txt -> /w/A.xcworkspace/Notes.txt"}},
      {"every kind",
       "/w/App.xcworkspace",
       workspace("<FileRef location = \"container:\"/>"
                 "<FileRef location = \"container:Podfile\"/>"
                 "<FileRef location = \"absolute:/opt/Shared/Shared.xcodeproj/\"/>"
                 "<FileRef location = \"absolute:Relative.xcodeproj\"/>"
                 "<FileRef location = \"developer:Platforms/Kit.xcodeproj\"/>"
                 "<FileRef location = \"bogus:README.md\"/>"
                 "<FileRef location = \"README.md\"/>"
                 "<FileRef/>"),
       {"container: -> /w", "container:Podfile -> /w/Podfile",
        "absolute:/opt/Shared/Shared.xcodeproj/ -> /opt/Shared/Shared.xcodeproj [project]",
        "absolute:Relative.xcodeproj -x (relative absolute) [project]",
        "developer:Platforms/Kit.xcodeproj -x (developer) [project]", "bogus:README.md -x (unknown kind)",
        "README.md -x (unknown kind)", " -x (no location)"}},
      {"paths climbing above the workspace folder",
       "/w/ws/App.xcworkspace",
       workspace("<FileRef location = \"group:../Lib/./a/../Lib.xcode\"/>"
                 "<FileRef location = \"container:../../../../etc\"/>"),
       {"group:../Lib/./a/../Lib.xcode -> /w/Lib/Lib.xcode [project]", "container:../../../../etc -> /etc"}},
      {"nested groups",
       "/w/App.xcworkspace",
       workspace("<Group location = \"container:Modules\" name = \"Modules\">"
                 "  <FileRef location = \"group:Core/Core.xcodeproj\"></FileRef>"
                 "  <Group location = \"group:Net\" name = \"Net\">"
                 "    <FileRef location = \"group:Net.pbproj\"/>"
                 "    <FileRef location = \"container:Top.txt\"/>"
                 "  </Group>"
                 "  <Group name = \"Loose\">"
                 "    <FileRef location = \"group:Loose.txt\"/>"
                 "  </Group>"
                 "  <FileRef location = \"group:After\"/>"
                 "</Group>"
                 "<Group location = \"developer:Tools\" name = \"Dev\">"
                 "  <FileRef location = \"group:x.txt\"/>"
                 "  <FileRef location = \"absolute:/abs/y.txt\"/>"
                 "</Group>"
                 "<Group location = \"absolute:/abs\" name = \"Abs\"><FileRef location = \"group:z\"/></Group>"
                 "<FileRef location = \"group:Outside.txt\"/>"),
       {"group:Core/Core.xcodeproj -> /w/Modules/Core/Core.xcodeproj [project] in Modules",
        "group:Net.pbproj -> /w/Modules/Net/Net.pbproj [project] in Modules/Net",
        "container:Top.txt -> /w/Top.txt in Modules/Net", "group:Loose.txt -> /w/Modules/Loose.txt in Modules/Loose",
        "group:After -> /w/Modules/After in Modules", "group:x.txt -x (group not collected) in Dev",
        "absolute:/abs/y.txt -> /abs/y.txt in Dev", "group:z -> /abs/z in Abs", "group:Outside.txt -> /w/Outside.txt"}},
      {"other elements and attributes are ignored",
       "/w/App.xcworkspace",
       workspace("<!-- a comment --><?pi x?><Other><FileRef location=\"group:a &amp; b.txt\" extra=\"1\"/></Other>"),
       {"group:a & b.txt -> /w/a & b.txt"}},
      {"an empty workspace", "/w/App.xcworkspace", workspace(""), {}},
  };
  for (const Case& c : cases) {
    const WorkspaceDocument document = readWorkspace(c.package, c.text);
    // The message is evaluated only when the check fails, which is when problem is set, so the
    // dereference has a value.
    EXPECT_FALSE(document.problem) << c.name << ": " << document.problem->reason;
    EXPECT_EQ(describe(document), c.refs) << c.name;
  }
}

TEST(Workspace, GroupsKeepTheirAttributesAndNesting) {
  const WorkspaceDocument document =
      readWorkspace("/w/App.xcworkspace", workspace("<Group location = \"container:Modules\" name = \"Modules\">\n"
                                                    "<Group location = \"group:Inner\">\n</Group>\n</Group>\n"));
  ASSERT_EQ(document.groups.size(), 2u);
  EXPECT_EQ(document.groups[0].location.path, "/w/Modules");
  EXPECT_EQ(document.groups[0].name, "Modules");
  EXPECT_EQ(document.groups[0].parent, std::nullopt);
  EXPECT_EQ(document.groups[0].line, 4u);
  EXPECT_EQ(document.groups[1].location.kind, formats::LocationKind::group);
  EXPECT_EQ(document.groups[1].location.path, "/w/Modules/Inner");
  EXPECT_EQ(document.groups[1].name, std::nullopt);
  // parent is an index into groups, so 0 is a real parent; a top-level group has nullopt.
  EXPECT_EQ(document.groups[1].parent, 0u);
}

struct Refused {
  const char* name;
  std::string text;
  ProblemKind kind;
  std::uint32_t line;
  std::uint32_t column;
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  // Reserves the full length at once, as callers ask for up to 100000 copies or more.
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

TEST(Workspace, MalformedAndHostileDocumentsAreRefused) {
  // lol0 is three characters and each later entity names the one before it ten times, so lol9
  // would expand to 10^9 copies, about 3 GB. The refusal is expected at 2:16, the opening bracket,
  // before any entity is declared.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    laughs +=
        " <!ENTITY lol" + std::to_string(i) + " \"" + repeated("&lol" + std::to_string(i - 1) + ";", 10) + "\">\n";
  }
  laughs += "]>\n<Workspace><FileRef location=\"group:&lol9;\"/></Workspace>\n";
  const std::string deep = "<Workspace>" + repeated("<Group>", 100000) + repeated("</Group>", 100000) + "</Workspace>";
  // The "group:" prefix comes on top of kWorkspaceMaxAttribute letters, so the value is six
  // characters over the limit.
  const std::string longAttribute =
      "<Workspace><FileRef location=\"group:" + std::string(formats::kWorkspaceMaxAttribute, 'a') + "\"/></Workspace>";
  // A declaration is refused where expat has read its head: the end of "<!DOCTYPE name [".
  const std::string many =
      "<Workspace>\n" + repeated("<FileRef location=\"group:a\"/>", formats::kWorkspaceMaxItems + 1) + "</Workspace>";
  const Refused cases[] = {
      {"billion laughs", laughs, ProblemKind::documentTypeRefused, 2, 16},
      {"external entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE w [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
       "<Workspace><FileRef location=\"&x;\"/></Workspace>",
       ProblemKind::documentTypeRefused, 2, 13},
      {"external document type", "<!DOCTYPE Workspace SYSTEM \"http://example.org/w.dtd\"><Workspace/>",
       ProblemKind::documentTypeRefused, 1, 54},
      {"an undeclared entity", "<Workspace><FileRef location=\"&x;\"/></Workspace>", ProblemKind::malformedXml, 1, 12},
      {"deep nesting", deep, ProblemKind::tooDeep, 1, 12 + 7 * 255},
      {"a huge attribute", longAttribute, ProblemKind::attributeTooLong, 1, 12},
      {"too many items", many, ProblemKind::tooLarge, 2, 1 + 29 * formats::kWorkspaceMaxItems},
      {"unclosed element", "<Workspace>\n  <FileRef location=\"group:a\">\n</Workspace>", ProblemKind::malformedXml, 3,
       3},
      {"bad attribute quoting", "<Workspace>\n<FileRef location=group:a/>", ProblemKind::malformedXml, 2, 19},
      {"not XML", "Workspace", ProblemKind::malformedXml, 1, 1},
      {"empty", "", ProblemKind::malformedXml, 1, 1},
      {"another root", "<plist><Workspace/></plist>", ProblemKind::notAWorkspace, 1, 1},
  };
  for (const Refused& c : cases) {
    const WorkspaceDocument document = readWorkspace("/w/App.xcworkspace", c.text);
    // ASSERT, because the checks below dereference problem.
    ASSERT_TRUE(document.problem) << c.name;
    EXPECT_EQ(document.problem->kind, c.kind) << c.name << ": " << document.problem->reason;
    // The problem names the data file inside the package, though the caller passed only the
    // package.
    EXPECT_EQ(document.problem->path, "/w/App.xcworkspace/contents.xcworkspacedata") << c.name;
    EXPECT_EQ(document.problem->line, c.line) << c.name;
    EXPECT_EQ(document.problem->column, c.column) << c.name;
    EXPECT_FALSE(document.problem->reason.empty()) << c.name;
    // Nothing partial is handed out, even where valid references came before the refusal, as in
    // the case with too many items.
    EXPECT_TRUE(document.fileRefs.empty() && document.groups.empty()) << c.name;
  }
}

TEST(Workspace, TextPastTheBoundIsNotParsed) {
  // Well-formed but a byte too long: refused before expat sees it.
  std::string text = workspace("");
  // The padding goes before the 13 characters of "</Workspace>" and its newline, where blanks are
  // legal, so length is the only ground for refusal. Max - size + 1 blanks added to size
  // characters make max + 1.
  text.insert(text.size() - 13, std::string(formats::kWorkspaceMaxBytes - text.size() + 1, ' '));
  ASSERT_EQ(text.size(), formats::kWorkspaceMaxBytes + 1);
  const WorkspaceDocument document = readWorkspace("/w/App.xcworkspace", text);
  ASSERT_TRUE(document.problem);
  EXPECT_EQ(document.problem->kind, ProblemKind::tooLarge);
  EXPECT_EQ(document.problem->line, 0u);
}

}  // namespace
