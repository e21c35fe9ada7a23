// The buffered JSON writer and the JSON of a mapped file: the same text as toJson, whatever
// the buffer size, and the file's end read correctly wherever it falls in a page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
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
    EXPECT_EQ(error.message, c.message);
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
