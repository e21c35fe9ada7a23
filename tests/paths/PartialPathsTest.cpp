/*
 * Pins down the purely textual rules for making a path relative to a base folder and for joining
 * such a partial path back onto a base. Tables of literal cases fix each edge: shared parts of
 * names, doubled and trailing slashes, empty strings, and "." and ".." in odd places. A seeded
 * random run then ties the two operations together, since combining a base with what subtraction
 * gave must return the starting path.
 */
#include "paths/ZQPartialPaths.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ZQPartialPaths::stringByCombiningWithPartialPath;
using ZQPartialPaths::stringBySubtractingBasePath;
using ZQPartialPaths::upwardsDepth;

// Each test hands left to its function first, so left is the path in the subtraction table but the
// base in the combining one.
struct BinaryCase {
  const char* left;
  const char* right;
  const char* out;
};

// The base counts as a folder, with "/" added if it lacks one. The common part ends at a "/", and
// each "/" left in the base becomes one "../". For "/a/x/y.m" and "/a/b/c" the common part is
// "/a/", "b/c/" remains, and the result is "../../x/y.m".
TEST(PartialPaths, SubtractingBasePath) {
  const BinaryCase cases[] = {
      // path, base, result
      {"/a/b/c.m", "/a/b", "c.m"},
      {"/a/b/c.m", "/a/b/", "c.m"},
      {"/a/x/y.m", "/a/b/c", "../../x/y.m"},
      {"/a/bd/x", "/a/bc", "../bd/x"},
      {"/a/Foobar/a.m", "/a/Foo", "../Foobar/a.m"},
      {"/a/b", "/a/b", "../b"},
      {"/a/b/", "/a/b", ""},
      {"/a", "/a/b", "../../a"},
      {"/x/y", "/", "x/y"},
      {"main.m", "/a/b", "main.m"},
      {"/a/./b", "/a", "./b"},
      // Case matters, and a base ending in several "/" keeps them all.
      {"/a/B/c.m", "/a/b", "../B/c.m"},
      {"/a/b//c.m", "/a/b//", "c.m"},
      {"/a/b/c.m", "/a/b//", "../c.m"},
      // An empty base has nothing in common with any path.
      {"/a/b", "", "/a/b"},
      {"", "/a", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stringBySubtractingBasePath(c.left, c.right), c.out)
        << "path \"" << c.left << "\" base \"" << c.right << '"';
  }
}

// Only "../" at the very front climbs, and climbing stops at the root: "/a" with "../../x" gives
// "/x". Later "..", or one without its slash, is appended as plain text.
TEST(PartialPaths, CombiningWithPartialPath) {
  const BinaryCase cases[] = {
      // base, partial path, result
      {"/a/b", "../c/d.m", "/a/c/d.m"},
      {"/a/b/c", "../../c", "/a/c"},
      {"/a/b/", "", "/a/b/"},
      {"/a/b", "", "/a/b/"},
      {"/a/b", "/x/y", "/x/y"},
      {"/", "x", "/x"},
      {"", "x", "/x"},
      {"/a/b", "../", "/a/"},
      {"/a", "../../x", "/x"},
      {"/", "../x", "/x"},
      {"/a/b//", "c", "/a/b//c"},
      {"/a/b", "./x", "/a/b/./x"},
      {"/a/b", "x/../y", "/a/b/x/../y"},
      {"/a/b", "..", "/a/b/.."},
      {"/a/b", "./../x", "/a/b/./../x"},
      {"a/b", "../../../x", "/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stringByCombiningWithPartialPath(c.left, c.right), c.out)
        << "base \"" << c.left << "\" partial \"" << c.right << '"';
  }
}

// The count covers whole leading "../" steps, so "../..x" gives 1 and a bare ".." gives 0.
TEST(PartialPaths, UpwardsDepth) {
  struct Case {
    const char* path;
    std::int32_t depth;
  };
  const Case cases[] = {
      {"", 0},       {"..", 0},     {"../", 1},   {"../../", 2}, {"../../x", 2}, {"../../../x", 3},
      {"./../x", 0}, {"../..x", 1}, {"..//x", 1}, {"x/../y", 0}, {"/../x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(upwardsDepth(c.path), c.depth) << c.path;
}

TEST(PartialPaths, MaxUpwardsDepth) {
  using ZQPathCombiningExtensions::maxUpwardsDepth;
  EXPECT_EQ(maxUpwardsDepth({}), 0);
  EXPECT_EQ(maxUpwardsDepth({"a.m", "../x", "../../y"}), 2);
  EXPECT_EQ(maxUpwardsDepth({"../../../y", "a.m", "../x"}), 3);
  EXPECT_EQ(maxUpwardsDepth({"a.m", "./../x"}), 0);
}

// An absolute path built from a small alphabet, so that paths and bases share prefixes of
// whole names and of parts of names; optionally with a trailing "/".
std::string randomAbsolutePath(std::mt19937& rng) {
  static const char* const kNames[] = {"a", "b", "ab", "ba", "a.m", "b.m", "Foo", "Foobar"};
  std::uniform_int_distribution<int> depth(0, 5);
  std::uniform_int_distribution<int> name(0, std::size(kNames) - 1);
  std::bernoulli_distribution trailing(0.25);
  std::string path;
  int n = depth(rng);
  for (int i = 0; i < n; ++i) {
    path += '/';
    path += kNames[name(rng)];
  }
  // A depth of 0 leaves the path empty, and this makes it "/", so the result is absolute in every
  // case.
  if (path.empty() || trailing(rng)) path += '/';
  return path;
}

// This is why a path equal to its base gives "../b" and not "": combining "/a/b" with "" would
// return "/a/b/", with a slash the path never had.
TEST(PartialPaths, SubtractingThenCombiningGivesThePathBack) {
  std::mt19937 rng(20240501);
  for (int i = 0; i < 5000; ++i) {
    std::string path = randomAbsolutePath(rng);
    std::string base = randomAbsolutePath(rng);
    std::string partial = stringBySubtractingBasePath(path, base);
    ASSERT_EQ(stringByCombiningWithPartialPath(base, partial), path)
        << "path \"" << path << "\" base \"" << base << "\" partial \"" << partial << '"';
  }
}

}  // namespace
