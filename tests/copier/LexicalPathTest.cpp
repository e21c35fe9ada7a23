// The lexical path checks on one table: what each accepts, and that a path either check
// accepts is left as it is by lexicallyNormal (the reason the checks exist: to skip it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copier/LexicalPath.h"

namespace {

struct Case {
  std::string path;
  bool normalAbsolute;  // isNormalAbsolutePath
  bool noDotOrEmpty;    // hasNoDotOrEmptyParts
  std::string normal;   // lexicallyNormal
};

TEST(LexicalPath, EachCheckAcceptsWhatItsNameSays) {
  const std::vector<Case> cases = {
      {"/", true, true, "/"},           {"/a/b", true, true, "/a/b"},
      {"/a/b/", false, true, "/a/b"},   {"a/b", false, true, "a/b"},
      {"a", false, true, "a"},          {"", false, true, "."},
      {"/a//b", false, false, "/a/b"},  {"//a", false, false, "/a"},
      {"/a/./b", false, false, "/a/b"}, {"/a/..", false, false, "/"},
      {"./a", false, false, "a"},       {"a/..", false, false, "."},
      {"../a", false, false, "../a"},   {"/a/b..c/.d", true, true, "/a/b..c/.d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copier::isNormalAbsolutePath(c.path), c.normalAbsolute) << c.path;
    EXPECT_EQ(copier::hasNoDotOrEmptyParts(c.path), c.noDotOrEmpty) << c.path;
    EXPECT_EQ(copier::lexicallyNormal(c.path), c.normal) << c.path;
    if (c.normalAbsolute) EXPECT_EQ(c.normal, c.path);
  }
}

}  // namespace
