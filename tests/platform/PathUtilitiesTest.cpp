/*
 * Checks path functions that work on text alone, and the reading of a leading integer from a
 * string. Each test runs a table of inputs and expected results, printing the input when one
 * fails. Across the path tables, repeated slashes count as one, the root stays "/", and "." and
 * ".." are kept as ordinary components and never resolved.
 */
#include "platform/PathUtilities.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

struct UnaryCase {
  const char* in;
  const char* out;
};

TEST(PathUtilities, LastPathComponent) {
  // Trailing slashes are dropped before the last component is taken, so "/tmp/" gives "tmp". A
  // path of slashes alone gives "/", and only the empty path gives an empty result.
  const UnaryCase cases[] = {
      {"/tmp/scratch.tiff", "scratch.tiff"},
      {"/tmp/scratch", "scratch"},
      {"/tmp/", "tmp"},
      {"scratch///", "scratch"},
      {"a//b", "b"},
      {"/", "/"},
      {"//", "/"},
      {"", ""},
      {"lock", "lock"},
      {"/a/..", ".."},
      {"./", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::lastPathComponent(c.in), c.out) << c.in;
}

TEST(PathUtilities, PathExtension) {
  // Only the last component counts, so the dot in "/a.b/c" gives nothing. A dot that starts the
  // name doesn't begin an extension: ".DS_Store" has none, while ".scratch.tiff" has "tiff" from
  // its second dot.
  const UnaryCase cases[] = {
      {"/tmp/scratch.tiff", "tiff"},
      {"a.b.pbxuser", "pbxuser"},
      {"/p/me.mode2", "mode2"},
      {".scratch.tiff", "tiff"},
      {"scratch..tiff", "tiff"},
      {"/p/App.xcodeproj/", "xcodeproj"},
      {".DS_Store", ""},
      {"x.", ""},
      {"/tmp/scratch", ""},
      {"/tmp/", ""},
      {"/a.b/c", ""},
      {"..", ""},
      {".", ""},
      {"/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::pathExtension(c.in), c.out) << c.in;
}

TEST(PathUtilities, StringByAppendingPathComponent) {
  struct Case {
    const char* path;
    const char* component;
    const char* out;
  };
  // The joined result is tidied as a whole: slashes inside either part collapse and a trailing one
  // goes, even when the component is empty. An empty path adds no leading slash, so the result
  // stays relative.
  const Case cases[] = {
      {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
      {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
      {"/", "scratch.tiff", "/scratch.tiff"},
      {"", "scratch.tiff", "scratch.tiff"},
      {"/p/App", "App", "/p/App/App"},
      {"/tmp", "", "/tmp"},
      {"/tmp/", "", "/tmp"},
      {"/", "", "/"},
      {"", "", ""},
      {"/tmp", "/x", "/tmp/x"},
      {"/tmp", "x/", "/tmp/x"},
      {"/tmp//a", "b", "/tmp/a/b"},
      {"/tmp", "a//b//", "/tmp/a/b"},
      {"/tmp", "..", "/tmp/.."},
      {"a", "./b", "a/./b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::stringByAppendingPathComponent(c.path, c.component), c.out)
        << '"' << c.path << "\" + \"" << c.component << '"';
  }
}

TEST(PathUtilities, StringByDeletingLastPathComponent) {
  // A relative path with one component gives "", not ".", while "/tmp" gives "/". Appending a
  // component to either result gives a valid path again.
  const UnaryCase cases[] = {
      {"/tmp/scratch.tiff", "/tmp"},
      {"/tmp/lock/", "/tmp"},
      {"/tmp/", "/"},
      {"/tmp", "/"},
      {"//tmp", "/"},
      {"/", "/"},
      {"x", ""},
      {"x/", ""},
      {"", ""},
      {"a/b", "a"},
      {"a/b/", "a"},
      {"/a//b", "/a"},
      {"/a/..", "/a"},
      {"/a/./b", "/a/."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::stringByDeletingLastPathComponent(c.in), c.out) << c.in;
  }
}

TEST(PathUtilities, PathComponents) {
  struct Case {
    const char* in;
    std::vector<std::string> out;
  };
  // A leading slash is a component of its own, and so is a trailing one: "a/" gives "a" and "/".
  // The root alone gives a single "/", not two.
  const Case cases[] = {
      {"/tmp/scratch", {"/", "tmp", "scratch"}},
      {"tmp/scratch", {"tmp", "scratch"}},
      {"/tmp/scratch/", {"/", "tmp", "scratch", "/"}},
      {"a/", {"a", "/"}},
      {"/", {"/"}},
      {"", {}},
      {"a//b", {"a", "b"}},
      {"//a", {"/", "a"}},
      {"/a/../b/./c", {"/", "a", "..", "b", ".", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::pathComponents(c.in), c.out) << c.in;
}

TEST(PathUtilities, IntValue) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* in;
    std::int32_t out;
  };
  // White space, one sign and then digits are read, stopping at the first other character: "0x1A"
  // stops at the x and gives 0. The sign must touch the digits, so "- 3" gives 0. Values out of
  // range are held at the nearest limit instead of wrapping.
  const Case cases[] = {
      {"42", 42},
      {"4", 4},
      {"007", 7},
      {"  -17abc", -17},
      {"\t\n\r 3", 3},
      {"+8", 8},
      {"3.9", 3},
      {"0x1A", 0},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"- 3", 0},
      {"x12", 0},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"99999999999999999999999999999", kMax},
      {"-99999999999999999999999999999", kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::intValue(c.in), c.out) << c.in;

  // A missing string, as an empty optional or a null pointer, reads as 0, just like text without a
  // number.
  EXPECT_EQ(platform::intValue(std::optional<std::string>()), 0);
  EXPECT_EQ(platform::intValue(std::optional<std::string>("12")), 12);
  EXPECT_EQ(platform::intValue(std::string("-5")), -5);
  EXPECT_EQ(platform::intValue(static_cast<const char*>(nullptr)), 0);
}

}  // namespace
