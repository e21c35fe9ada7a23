/*
 * Feeds Swift manifest text to the reader and compares the local package paths it finds, with
 * their positions. A result keeps dependencies and problems in two lists, and describe flattens
 * both into strings so that one comparison covers order, position, decoded path and kind of
 * problem. The later tests cover what that form leaves out: the manifest's path and the reason in
 * a problem, the size limit, and turning the paths found into absolute ones.
 */
#include "formats/PackageManifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using formats::ProblemKind;
using formats::readPackagePathDependencies;

// "line:column path" for each dependency, "line:column !kind" for each problem, in that order.
std::vector<std::string> describe(const formats::PackagePathDependencies& read) {
  std::vector<std::string> lines;
  for (const auto& dependency : read.dependencies) {
    lines.push_back(std::to_string(dependency.line) + ":" + std::to_string(dependency.column) + " " + dependency.path);
  }
  for (const auto& problem : read.problems) {
    // Kinds without a name here, tooLarge among them, become "other", which no case expects, so an
    // unforeseen kind fails the comparison.
    const char* kind = problem.kind == ProblemKind::notStringLiteral    ? "not a literal"
                       : problem.kind == ProblemKind::unsupportedString ? "unsupported"
                       : problem.kind == ProblemKind::unterminated      ? "unterminated"
                                                                        : "other";
    lines.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.column) + " !" + kind);
  }
  return lines;
}

struct Case {
  const char* name;
  const char* text;
  std::vector<std::string> found;
};

TEST(PackageManifest, PathDependencies) {
  // Positions count from 1 and point at the start of the value after path:, which is the first #
  // for a raw string. In the first case eight spaces, ".package(" and "path: " take 8 + 9 + 6 = 23
  // columns, so ../Core is at 7:24. An unterminated comment is placed at its own opening instead,
  // and the dependencies read before it are kept.
  const Case cases[] = {
      {"two local packages and a remote one",
       "// swift-tools-version:5.7\n"
       "import PackageDescription\n"
       "\n"
       "let package = Package(\n"
       "    name: \"App\",\n"
       "    dependencies: [\n"
       "        .package(path: \"../Core\"),\n"
       "        .package(name: \"Net\", path: \"Modules/Net\"),\n"
       "        .package(url: \"https://example.org/remote.git\", from: \"1.0.0\"),\n"
       "    ],\n"
       "    targets: [.target(name: \"App\", dependencies: [\"Core\"], path: \"Sources\")]\n"
       ")\n",
       {"7:24 ../Core", "8:37 Modules/Net"}},
      {"comments hide fake dependencies",
       "// .package(path: \"../Line\")\n"
       "/* .package(path: \"../Block\")\n"
       "   /* nested */ .package(path: \"../StillComment\") */\n"
       "let p = [.package(path: /* inline */ \"../Real\")]\n",
       {"4:38 ../Real"}},
      {"path: inside other strings",
       "let s = \".package(path: \\\"../Fake\\\")\"\n"
       "let r = #\".package(path: \"../RawFake\")\"#\n"
       "let d = [.package(path: \"../A\" )]\n",
       {"3:25 ../A"}},
      {"escapes and raw strings are decoded",
       "[.package(path: \"../Caf\\u{E9}\\t\\\\x\"), .package(path: #\"..\\Raw\"#), .package(path: ##\"a\"#b\"##)]",
       {"1:17 ../Caf\xC3\xA9\t\\x", "1:54 ..\\Raw", "1:82 a\"#b"}},
      {"a label path: of something nested is not the package's",
       ".package(url: \"u\", requirement: f(path: \"../NotMine\"))\n.package(path: cond ? \"a\" : \"b\")\n",
       {"2:16 !not a literal"}},
      {"expressions and interpolations are not literals",
       "let root = \"..\"\n"
       ".package(path: root + \"/Core\")\n"
       ".package(path: \"\\(root)/Core\")\n"
       ".package(path: root)\n",
       {"2:16 !not a literal", "3:16 !not a literal", "4:16 !not a literal"}},
      {"multi-line strings are refused with a note",
       ".package(path: \"\"\"\n  ../Core\n  \"\"\")\n.package(path: #\"\"\"\nx\n\"\"\"#)\n.package(path: \"ok\")",
       {"7:16 ok", "1:16 !unsupported", "4:16 !unsupported"}},
      {"an escape the reader does not decode", ".package(path: \"a\\qb\")", {"1:16 !unsupported"}},
      {"an unterminated comment ends the reading",
       ".package(path: \"a\")\n/* never closed .package(path: \"b\")",
       {"1:16 a", "2:1 !unterminated"}},
      {"an unterminated string ends the reading", ".package(path: \"a)\n.package(path: \"b\")", {"1:16 !unterminated"}},
      {"a call cut short", ".package(path: \"a\"", {"1:16 !not a literal"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(readPackagePathDependencies("/p/App/Package.swift", c.text)), c.found) << c.name;
  }
}

TEST(PackageManifest, ProblemsNameTheManifest) {
  const auto read = readPackagePathDependencies("/p/App/Package.swift", ".package(path: x)");
  // ASSERT rather than EXPECT, since problems[0] is read next and must exist.
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].path, "/p/App/Package.swift");
  EXPECT_FALSE(read.problems[0].reason.empty());

  // One space over the limit; blank text has nothing else to report, so the single problem comes
  // from the length.
  const std::string huge(formats::kPackageManifestMaxBytes + 1, ' ');
  const auto big = readPackagePathDependencies("/p/App/Package.swift", huge);
  ASSERT_EQ(big.problems.size(), 1u);
  EXPECT_EQ(big.problems[0].kind, ProblemKind::tooLarge);
}

TEST(PackageManifest, PathsResolveAgainstThePackageFolder) {
  const auto read = readPackagePathDependencies(
      "/p/App/Package.swift",
      "[.package(path: \"../Core\"), .package(path: \"./Local/../Local/\"), .package(path: \"/abs/Kit\"), "
      ".package(path: \"../../../../Top\")]");
  // Relative paths start from the folder given and absolute ones ignore it. Climbing stops at the
  // root: from /p/App, ../../../../Top uses two steps on App and p, the other two change nothing,
  // and /Top is left.
  EXPECT_EQ(formats::resolvedDependencyPaths(read, "/p/App"),
            (std::vector<std::string>{"/p/Core", "/p/App/Local", "/abs/Kit", "/Top"}));
}

}  // namespace
