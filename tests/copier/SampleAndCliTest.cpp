// The shipped sample project gathered by bindle-cli, and the lexical reading of destinations.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "copier/CopierFixture.h"
#include "copier/LexicalPath.h"

namespace {

using Lines = std::vector<std::string>;

// Runs the real executable on a copy of the samples, so argument handling, the output and the
// copied files are checked together. The copy is needed because the gathered folder is written
// inside the project folder.
TEST(Sample, BindleCliGathersTheSampleProject) {
  testsupport::TempFolder scratch;
  scratch.copyFrom(std::string(BINDLE_SOURCE_DIR) + "/samples");
  const std::string p = scratch.path("Tools/App");

  // The single quotes keep a space in either path from splitting it into two arguments. Standard
  // error is dropped, so only what the tool prints to standard output is compared.
  const std::string command = std::string("'") + BINDLE_CLI + "' '" + p + "/App.xcodeproj' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads to the end of the output before pclose, so the tool can't be cut off while still
  // writing. The count goes to append because fread adds no terminating null.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // This is a wait status, not a plain exit code; zero means the tool exited normally with code 0.
  const int status = ::pclose(pipe);

  EXPECT_EQ(status, 0);
  // The library and the product are listed but get no "Copied File" line. Since util.c lies beside
  // the project folder, the gathered tree starts one level higher: App/main.c next to
  // Shared/util.c.
  EXPECT_EQ(out, copiertest::expand("\n$P/main.c"
                                    "\nClasses\n\t$P/Classes/Greeter.c\n\t$P/Classes/Greeter.h"
                                    "\n$Q/Shared/util.c"
                                    "\nFrameworks\n\t/usr/lib/libz.dylib"
                                    "\nProducts\n\t$P/build/App"
                                    "\n\n--------------------\n"
                                    "\nDest Folder: $P/App/App"
                                    "\nCopied File: $P/App/App/main.c"
                                    "\nCopied File: $P/App/App/Classes/Greeter.c"
                                    "\nCopied File: $P/App/App/Classes/Greeter.h"
                                    "\nCopied File: $P/App/Shared/util.c"
                                    "\nCopied File: $P/App/App/App.xcodeproj",
                                    p));
  // The package arrives without .DS_Store, .svn, *.pbxuser and *.mode2.
  Lines names;
  // Cuts file contents off, so "f App/main.c = ..." becomes "f App/main.c". Folder entries have no
  // " = ", and substr with npos keeps them whole.
  for (const std::string& line : scratch.tree("Tools/App/App")) names.push_back(line.substr(0, line.find(" = ")));
  EXPECT_EQ(names, (Lines{"d App/", "d App/App.xcodeproj/", "d App/Classes/", "d Shared/",
                          "f App/App.xcodeproj/project.pbxproj", "f App/Classes/Greeter.c", "f App/Classes/Greeter.h",
                          "f App/main.c", "f Shared/util.c"}));
}

TEST(LexicalPath, ResolvesDotsOnTheCharacters) {
  // A ".." removes the name before it. In "a/../../b" the first one cancels "a" and the second
  // stays, giving "../b", whereas at the root it is dropped. "..." is an ordinary name.
  const std::vector<std::pair<std::string, std::string>> cases = {{"/a/./b/../c", "/a/c"},
                                                                  {"/a//b/", "/a/b"},
                                                                  {"/..", "/"},
                                                                  {"/../x", "/x"},
                                                                  {"a/../../b", "../b"},
                                                                  {"", "."},
                                                                  {"./", "."},
                                                                  {"/a/b/..", "/a"},
                                                                  {"a/./b", "a/b"},
                                                                  {"..", ".."},
                                                                  {"/a/.../b", "/a/.../b"}};
  for (const auto& [path, normal] : cases) EXPECT_EQ(copier::lexicallyNormal(path), normal) << path;
}

TEST(LexicalPath, FolderContainsOnlyWhatLiesBelowIt) {
  const copier::LexicalFolder gathered("/p/App/App");
  // Paths are judged after their dots are resolved: "App/App/../../App/z" below /p/App comes back
  // inside, while "App/x/../../y" ends at /p/App/y. "/p/App/Apps" shows that a shared run of
  // leading characters is not enough.
  const std::vector<std::pair<std::string, bool>> cases = {{"/p/App/App", true},
                                                           {"/p/App/App/", true},
                                                           {"/p/App/App/x/../y", true},
                                                           {"/p/App/App/App/../../App/z", true},
                                                           {"/p/App/App/../x", false},
                                                           {"/p/App/Apps", false},
                                                           {"/p/App", false},
                                                           {"/p/App/App/x/../../y", false},
                                                           {"/x.c", false},
                                                           {"p/App/App/x", false}};
  for (const auto& [path, inside] : cases) EXPECT_EQ(gathered.contains(path), inside) << path;
}

}  // namespace
