/*
 * Pins how a base and a second path become one normalized path: an absolute second path replaces
 * the base, and empty, "." and ".." parts are folded away.
 */
#include "formats/ResolvedPath.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolvedPath, JoinsAndNormalizesOnCharacters) {
  struct Case {
    const char* base;
    const char* relative;
    const char* out;
  };
  // A surplus ".." is dropped at the root but kept in a relative result: a with ../../b gives
  // ../b. A relative path with nothing left becomes ".".
  const Case cases[] = {
      {"/w/a", "b/../c", "/w/a/c"},
      {"/w/a", "/x/./y", "/x/y"},
      {"/w/a", "../../../x", "/x"},
      {"/w/a", "", "/w/a"},
      {"/w/a/", "b/", "/w/a/b"},
      {"/w//a", "./b//c", "/w/a/b/c"},
      {"/", "..", "/"},
      {"/", "", "/"},
      {"a", "../../b", "../b"},
      {"", "a/..", "."},
      {"/w", "a b/ü.txt", "/w/a b/ü.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formats::resolvedPath(c.base, c.relative), c.out) << '"' << c.base << "\" + \"" << c.relative << '"';
  }
}

}  // namespace
