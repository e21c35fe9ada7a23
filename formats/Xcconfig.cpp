/*
 * Reads a configuration file and, depth first, the files it includes, turning each line into a
 * setting, a nested read or a problem. readChainFile decides whether a path gets read, and
 * readLines calls back into it at each include, so an included file's settings land before those
 * of the lines after the include. Failures are recorded in the chain and reading goes on with the
 * next line. Settings are neither merged nor expanded here: a key defined twice appears twice.
 */
#include "formats/Xcconfig.h"

#include <set>

#include "formats/ResolvedPath.h"
#include "platform/PathUtilities.h"

namespace formats {
namespace {

// "\r" is here so that files with CRLF line ends parse: readLines cuts at "\n" alone and leaves
// the "\r" on the line.
constexpr std::string_view kSpace = " \t\v\f\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool isNameCharacter(char c, bool first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return letter || (!first && c >= '0' && c <= '9');
}

// One condition list "config=Debug,sdk=iphoneos*" (the text between the brackets).
bool parseConditions(std::string_view text, std::vector<SettingCondition>& conditions) {
  // A trailing or doubled comma leaves a piece without "=", which fails the whole list. Pairs
  // before the bad one are already in conditions by then, so callers must ignore it on false.
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view one = text.substr(0, comma);
    const std::size_t equals = one.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = trimmed(one.substr(0, equals));
    const std::string_view value = trimmed(one.substr(equals + 1));
    if (name.empty() || value.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (!isNameCharacter(name[i], i == 0)) return false;
    }
    conditions.push_back(SettingCondition{std::string(name), std::string(value)});
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

struct Include {
  std::string path;  // as written between the quotes
  bool optional = false;
};

// "#include "x"", "#include? <x>"; nullopt for any other directive or a malformed one.
std::optional<Include> parseInclude(std::string_view line) {
  constexpr std::string_view directive = "#include";
  if (!line.starts_with(directive)) return std::nullopt;
  line.remove_prefix(directive.size());
  Include include;
  if (line.starts_with('?')) {
    include.optional = true;
    line.remove_prefix(1);
  }
  line = trimmed(line);
  // Guards front() against an empty line, and size() - 2 below against wrapping around.
  if (line.size() < 2) return std::nullopt;
  const char close = line.front() == '"' ? '"' : line.front() == '<' ? '>' : '\0';
  if (close == '\0' || line.back() != close) return std::nullopt;
  include.path = std::string(line.substr(1, line.size() - 2));
  // A closing mark inside the path means more than one quoted piece, as in "a" "b", and is
  // refused.
  if (include.path.empty() || include.path.find(close) != std::string::npos) return std::nullopt;
  return include;
}

// Where a file was named from: the including file and the line of its #include.
struct IncludeSite {
  const std::string* file;
  std::uint32_t line;
};

class ChainReader {
 public:
  ChainReader(const FileReader& readFile, XcconfigChain& chain) : readFile_(readFile), chain_(chain) {}

  void readBase(const std::string& path) { readChainFile(resolvedPath("", path), std::nullopt, false); }

 private:
  void report(ProblemKind kind, const std::optional<IncludeSite>& site, const std::string& path, std::string reason) {
    Problem problem{kind, site ? *site->file : path, site ? site->line : 0, site ? 1u : 0u, std::move(reason), {}};
    if (site) problem.named = path;
    chain_.problems.push_back(std::move(problem));
  }

  void readChainFile(const std::string& path, const std::optional<IncludeSite>& site, bool optional) {
    // Must come before the met_ test: a file still being read is in met_ too, so the other order
    // would skip cycles silently.
    for (const std::string& open : reading_) {
      if (open == path) {
        report(ProblemKind::includeCycle, site, path, "includes a file that is already being read");
        return;
      }
    }
    if (met_.contains(path)) return;
    if (chain_.files.size() >= kXcconfigMaxFiles) {
      report(ProblemKind::tooManyFiles, site, path,
             "the chain names more than " + std::to_string(kXcconfigMaxFiles) + " files");
      return;
    }
    FileText read = readFile_(path, kXcconfigMaxBytes);
    // Holds the limit even when the reader returns more than it was asked for. tooLarge is tested
    // before the missing text, so an oversized optional include is still reported.
    if (read.text && read.text->size() > kXcconfigMaxBytes) {
      read.text.reset();
      read.tooLarge = true;
    }
    if (read.tooLarge) {
      report(ProblemKind::tooLarge, site, path, "larger than " + std::to_string(kXcconfigMaxBytes) + " bytes");
      return;
    }
    if (!read.text) {
      if (!optional) report(site ? ProblemKind::missingInclude : ProblemKind::unreadable, site, path, read.reason);
      return;
    }
    // Only files that were read count as met or towards kXcconfigMaxFiles; a missing one is tried,
    // and reported, again at its next #include. As every open file is in chain_.files, that bound
    // also limits the recursion depth.
    met_.insert(path);
    chain_.files.push_back(path);
    reading_.push_back(path);
    readLines(path, *read.text);
    reading_.pop_back();
  }

  void readLines(const std::string& path, std::string_view text) {
    const std::string folder = platform::stringByDeletingLastPathComponent(path);
    std::uint32_t number = 0;
    // Left in place, the mark would make the first line's key or #include unrecognizable.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark some editors write
    while (!text.empty()) {
      ++number;
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      line = trimmed(line.substr(0, line.find("//")));
      if (line.empty()) continue;
      // Holds a pointer to path, which stays valid because the nested read returns before this
      // call does.
      const IncludeSite site{&path, number};
      if (line.front() == '#') {
        if (const std::optional<Include> include = parseInclude(line)) {
          readChainFile(resolvedPath(folder, include->path), site, include->optional);
        } else {
          chain_.problems.push_back(
              Problem{ProblemKind::malformedLine, path, number, 1, "not an #include \"file\" line", {}});
        }
        continue;
      }
      readSetting(path, number, line);
    }
  }

  void readSetting(const std::string& path, std::uint32_t number, std::string_view line) {
    XcconfigSetting setting;
    // The first "=" outside a condition's brackets ends the key.
    std::size_t split = std::string_view::npos;
    // In "KEY[sdk=iphoneos*] = x" the "=" at index 7 is at depth 1 and passed over; the one at 19
    // splits. Later ones stay in the value: "A = b=c" gives "b=c".
    int depth = 0;
    for (std::size_t i = 0; i < line.size() && split == std::string_view::npos; ++i) {
      if (line[i] == '[') ++depth;
      if (line[i] == ']') --depth;
      if (line[i] == '=' && depth == 0) split = i;
    }
    if (split == std::string_view::npos || !parseSettingKey(line.substr(0, split), setting.key, setting.conditions)) {
      chain_.problems.push_back(Problem{ProblemKind::malformedLine, path, number, 1, "not a KEY = value line", {}});
      return;
    }
    // Nothing after the "=" is a valid setting with an empty value, not a malformed line.
    setting.value = std::string(trimmed(line.substr(split + 1)));
    setting.file = path;
    setting.line = number;
    chain_.settings.push_back(std::move(setting));
  }

  const FileReader& readFile_;
  XcconfigChain& chain_;
  std::vector<std::string> reading_;  // the files being read, base first: a cycle returns to one
  // Every file read so far, finished or still open; entries are never removed, which is what makes
  // a second #include a no-op.
  std::set<std::string> met_;
};

}  // namespace

XcconfigChain readXcconfigChain(const std::string& baseFile, const FileReader& readFile) {
  XcconfigChain chain;
  ChainReader(readFile, chain).readBase(baseFile);
  return chain;
}

bool parseSettingKey(std::string_view text, std::string& key, std::vector<SettingCondition>& conditions) {
  text = trimmed(text);
  std::size_t length = 0;
  while (length < text.size() && isNameCharacter(text[length], length == 0)) ++length;
  if (length == 0) return false;
  key = std::string(text.substr(0, length));
  // Cleared once, then each bracket appends, so "[a=1][b=2]" and "[a=1,b=2]" give equal lists.
  conditions.clear();
  text.remove_prefix(length);
  while (!text.empty()) {
    const std::size_t close = text.find(']');
    // Whatever follows the name must be a bracket at once: "KEY [sdk=x]" is refused for its space,
    // "KEY[]" for its empty condition.
    if (text.front() != '[' || close == std::string_view::npos) return false;
    if (!parseConditions(text.substr(1, close - 1), conditions)) return false;
    text.remove_prefix(close + 1);
  }
  return true;
}

}  // namespace formats
