// The buffered JSON writer and the JSON of a mapped file: the same text as toJson, whatever
// the buffer size, and the file's end read correctly wherever it falls in a page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "plist/Json.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using plist::JsonFileResult;
using plist::JsonWriter;

// Deep nesting (indentation wider than a small buffer), a string longer than any buffer
// below, escapes, invalid UTF-8, data, and empty containers.
std::string sampleText() {
  std::string text = "{ a = (";
  for (int i = 0; i < 40; ++i) text += "(";
  text += "\"deep \\\"quoted\\\" \\n\"";
  for (int i = 0; i < 40; ++i) text += ")";
  text += "); long = \"" + std::string(5000, 'x') + "\"; bad = \"\xC3(\"; d = <0fbd 7765>; e = {}; f = (); }";
  return text;
}

TEST(JsonWriter, WritesWhatToJsonReturnsInPiecesNoLargerThanTheBuffer) {
  plist::PlistRef v = plist::propertyListFromString(sampleText());
  ASSERT_NE(v, nullptr);
  const std::string expected = plist::toJson(*v);
  for (std::size_t size : {64, 100, 4096, 1 << 16}) {
    std::string got;
    std::size_t largest = 0;
    JsonWriter writer(
        [&](std::string_view piece) {
          got.append(piece);
          largest = std::max(largest, piece.size());
          return true;
        },
        size);
    EXPECT_TRUE(writer.write(*v)) << size;
    EXPECT_EQ(got, expected) << size;
    EXPECT_LE(largest, size);
  }
}

TEST(JsonWriter, StopsFlushingOnceAFlushFails) {
  plist::PlistRef v = plist::propertyListFromString(sampleText());
  ASSERT_NE(v, nullptr);
  int calls = 0;
  JsonWriter writer([&](std::string_view) { return ++calls < 2; }, 64);
  EXPECT_FALSE(writer.write(*v));
  EXPECT_EQ(calls, 2);
}

// A project-like document with containers large enough to be written in parts: an objects
// table, a long array, and inside the table an element that is itself large.
std::string largeText() {
  std::string text = "{ archiveVersion = 1; objects = {";
  for (int i = 0; i < 9000; ++i) {
    text += "K" + std::to_string(i) + " = {isa = PBXFileReference; path = \"f" + std::to_string(i) +
            (i % 97 == 0 ? ".c\\t\\\"q\\\"" : ".c") + "\"; list = (a, b); };";
    if (i == 4500) {
      text += "Big = (";
      for (int j = 0; j < 5000; ++j) text += "e" + std::to_string(j) + ",";
      text += ");";
    }
  }
  text += "}; tail = (";
  for (int i = 0; i < 4200; ++i) text += "\"s" + std::to_string(i) + "\",";
  text += "); rootObject = K0; }";
  return text;
}

TEST(JsonWriter, LargeContainersWrittenInPartsGiveTheSameTextInOrderOnTheCallingThread) {
  plist::PlistRef v = plist::propertyListFromString(largeText());
  ASSERT_NE(v, nullptr);
  const std::string expected = plist::toJson(*v);
  const std::thread::id caller = std::this_thread::get_id();
  for (unsigned threads : {2u, 8u}) {
    for (std::size_t size : {64, 4096, 1 << 16}) {
      std::string got;
      std::size_t largest = 0;
      bool elsewhere = false;
      JsonWriter writer(
          [&](std::string_view piece) {
            got.append(piece);
            largest = std::max(largest, piece.size());
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            return true;
          },
          size, threads);
      EXPECT_TRUE(writer.write(*v)) << threads << " threads, buffer " << size;
      // Compared whole, not by EXPECT_EQ, whose report of a difference in a megabyte of text
      // would take far more memory than the test.
      const std::size_t at = static_cast<std::size_t>(
          std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), expected.size())),
                        expected.begin())
              .first -
          got.begin());
      EXPECT_TRUE(got == expected) << threads << " threads, buffer " << size << ": first difference at byte " << at
                                   << ", \"" << got.substr(at, 60) << "\" against \"" << expected.substr(at, 60)
                                   << "\"";
      EXPECT_LE(largest, size);
      EXPECT_FALSE(elsewhere);
    }
  }
}

TEST(JsonWriter, AFailedFlushStopsThePartsAndTheWrite) {
  plist::PlistRef v = plist::propertyListFromString(largeText());
  ASSERT_NE(v, nullptr);
  for (int failAt : {1, 2, 40, 400}) {
    int calls = 0;
    JsonWriter writer([&](std::string_view) { return ++calls < failAt; }, 1024, 8);
    EXPECT_FALSE(writer.write(*v)) << failAt;
    EXPECT_EQ(calls, failAt);
  }
}

TEST(JsonOfFile, MatchesTheReaderWhereverTheFileEndsInAPage) {
  testsupport::TempFolder dir;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // Big enough to be mapped. An unquoted string running to the very end makes the scanner
  // look past the last byte, which must read as NUL even when the file fills its last page.
  for (std::size_t size : {64 * page, 64 * page - 1, 64 * page + 1, 64 * page - 8}) {
    const std::string bare = dir.write("bare.plist", std::string(size, 'u'));
    const std::string unclosed = dir.write("unclosed.plist", "(" + std::string(size - 1, 'w'));

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(plist::writeJsonOfFile(bare, out), JsonFileResult::Written) << size;
    std::string got(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), out), got.size());
    std::fclose(out);
    EXPECT_EQ(got, "\"" + std::string(size, 'u') + "\"\n") << size;

    testsupport::LogCapture log;
    out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(plist::writeJsonOfFile(unclosed, out), JsonFileResult::Unreadable) << size;
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    ASSERT_EQ(log.entries().size(), 1u) << size;
    EXPECT_EQ(log.entries()[0], unclosed + ":1:1: expected ')' to close the array");
  }
}

TEST(JsonOfFile, ReportsUnreadableFilesAndFailedWrites) {
  testsupport::TempFolder dir;
  testsupport::LogCapture log;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(plist::writeJsonOfFile(dir.path() + "/missing", out), JsonFileResult::Unreadable);
  EXPECT_EQ(plist::writeJsonOfFile(dir.path(), out), JsonFileResult::Unreadable);
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);

  // A small file is read, a big one mapped; both fail to write to a full device.
  const std::string small = dir.write("small.plist", "{ a = b; }");
  const std::string big = dir.write("big.plist", "\"" + std::string(1 << 20, 'b') + "\"");
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(plist::writeJsonOfFile(big, full), JsonFileResult::WriteFailed);
  EXPECT_EQ(plist::writeJsonOfFile(small, full), JsonFileResult::WriteFailed);
  std::fclose(full);
  EXPECT_TRUE(log.entries().empty());
}

// With an error to fill, each unreadable file says why and nothing is logged; a file with no
// value is an empty dictionary. Small files are read and big ones mapped: both say the same.
TEST(JsonOfFile, SaysWhyAFileIsUnreadable) {
  using Kind = plist::ReadError::Kind;
  testsupport::TempFolder dir;
  testsupport::LogCapture log;
  const std::string bigSyntax = dir.write("big.plist", "(" + std::string(1 << 20, 'w') + " ]");
  const struct {
    std::string path;
    Kind kind;
    std::string message;
  } cases[] = {
      {dir.path() + "/missing", Kind::NotFound, dir.path() + "/missing: not found"},
      {dir.path(), Kind::IsFolder, dir.path() + ": is a folder"},
      {dir.write("small.plist", "{ a = b;\n  c }"), Kind::Syntax,
       dir.path() + "/small.plist: line 2, column 5: expected '=' or ';' after dictionary key"},
      {bigSyntax, Kind::Syntax, bigSyntax + ": line 1, column 1048579: expected ',' or ')' after array element"},
  };
  for (const auto& c : cases) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    plist::ReadError error;
    EXPECT_EQ(plist::writeJsonOfFile(c.path, out, &error), JsonFileResult::Unreadable) << c.path;
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
  }
  for (const std::string& text : {std::string(), std::string("// only a comment\n")}) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    plist::ReadError error;
    EXPECT_EQ(plist::writeJsonOfFile(dir.write("empty.plist", text), out, &error), JsonFileResult::Written);
    EXPECT_EQ(error.kind, Kind::None);
    EXPECT_EQ(std::ftell(out), 3);  // "{}\n"
    std::fclose(out);
  }
  EXPECT_TRUE(log.entries().empty());
}

}  // namespace

namespace {

// A project file's text with `count` objects in its table, each laid out by `object`: big
// enough that the table is read in pieces on several threads.
std::string projectText(std::size_t count, const std::function<std::string(std::size_t)>& object) {
  std::string text = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjects = {\n\n";
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 20000 == 0) text += "/* Begin Section" + std::to_string(i) + " section */\n";
    text += object(i);
  }
  text += "\t};\n\trootObject = 0000000000000000000001;\n}\n";
  return text;
}

std::string id(std::size_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "%024zX", i);
  return text;
}

// The JSON of the file as --json writes it, or "" with `error` set.
std::string jsonOfFile(const std::string& path, plist::ReadError* error) {
  std::FILE* out = std::tmpfile();
  if (!out) return "no temporary file";
  const JsonFileResult result = plist::writeJsonOfFile(path, out, error);
  std::string got(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  if (std::fread(got.data(), 1, got.size(), out) != got.size()) got = "short read";
  std::fclose(out);
  return result == JsonFileResult::Written ? got : std::string();
}

}  // namespace

// A large table read in pieces gives exactly what reading it in order gives, wherever the
// pieces are cut: objects on one line or on many, strings that hold lines that look like
// objects (a cut there must be found out), keys given again far apart (the first place, the
// last value), and a syntax error near the end (the same line, column and reason).
TEST(JsonOfFile, ALargeTableReadInPiecesIsTheTableReadInOrder) {
  struct Case {
    const char* name;
    std::function<std::string(std::size_t)> object;
  };
  const Case cases[] = {
      {"one line each",
       [](std::size_t i) {
         return "\t\t" + id(i) + " /* f" + std::to_string(i) + ".m */ = {isa = PBXFileReference; path = \"f" +
                std::to_string(i) + ".m\"; sourceTree = \"<group>\"; };\n";
       }},
      {"many lines each",
       [](std::size_t i) {
         return "\t\t" + id(i) + " = {\n\t\t\tisa = PBXGroup;\n\t\t\tchildren = (\n\t\t\t\t" + id(i + 1) +
                ",\n\t\t\t);\n\t\t\tname = G;\n\t\t};\n";
       }},
      {"strings that look like objects",
       [](std::size_t i) {
         return "\t\t" + id(i) + " = {isa = PBXShellScriptBuildPhase; shellScript = \"echo\n\t\t" + id(i + 7) +
                " = {\n\t\t};\n\"; };\n";
       }},
      {"a long string of lines that look like objects",
       [](std::size_t i) {
         if (i != 20000) return "\t\t" + id(i) + " = {isa = PBXBuildFile; };\n";
         std::string script;
         for (int n = 0; n < 200000; ++n) script += "\n\t\tFAKE" + std::to_string(n) + " = value;";
         return "\t\t" + id(i) + " = {isa = PBXShellScriptBuildPhase; shellScript = \"" + script + "\"; };\n";
       }},
      {"keys given again far apart",
       [](std::size_t i) {
         return "\t\t" + id(i % 5000) + " = {isa = PBXBuildFile; n = " + std::to_string(i) + "; };\n";
       }},
  };
  testsupport::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = projectText(80000, c.object);
    ASSERT_GT(text.size(), std::size_t(4) << 20);
    const plist::PlistRef inOrder = plist::propertyListFromString(text, "text");
    ASSERT_NE(inOrder, nullptr);
    plist::ReadError error;
    EXPECT_EQ(jsonOfFile(dir.write("p.pbxproj", text), &error), plist::toJson(*inOrder)) << error.message();
  }

  // A syntax error in the last piece: reported as reading in order reports it.
  std::string broken = projectText(80000, cases[0].object);
  const std::size_t at = broken.rfind("sourceTree", broken.size() - 200);
  broken.erase(broken.find(';', at), 1);
  const std::string path = dir.write("broken.pbxproj", broken);
  plist::ReadError inOrder, inPieces;
  EXPECT_EQ(plist::propertyListWithContentsOfFile(path, &inOrder), nullptr);
  EXPECT_EQ(jsonOfFile(path, &inPieces), "");
  EXPECT_EQ(inPieces.kind, plist::ReadError::Kind::Syntax);
  EXPECT_EQ(inPieces.message(), inOrder.message());
  EXPECT_EQ(inPieces.line, inOrder.line);
  EXPECT_EQ(inPieces.column, inOrder.column);
}
