#include "formats/PackageManifest.h"

#include <optional>

#include "formats/ResolvedPath.h"

namespace formats {
namespace {

enum class TokenKind { word, string, punctuation };

// How a string literal read: decoded, or why its value is not known.
enum class StringForm { decoded, interpolated, unsupported };

struct Token {
  TokenKind kind;
  std::string text;  // the word, the punctuation character, or the string's decoded value
  StringForm form = StringForm::decoded;
  std::uint32_t line;
  std::uint32_t column;
};

bool isWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Splits the manifest into words, punctuation and string literals, dropping white space and
// comments. Numbers and operators come out as words and punctuation: nothing looks at them.
class Lexer {
 public:
  Lexer(std::string_view path, std::string_view text, PackagePathDependencies& read)
      : path_(path), text_(text), read_(read) {}

  std::vector<Token> tokens() {
    std::vector<Token> tokens;
    while (skipSpaceAndComments()) {
      const std::uint32_t line = line_;
      const std::uint32_t column = this->column();
      const char c = text_[at_];
      if (c == '"' || (c == '#' && rawStringHashes() > 0)) {
        Token token{TokenKind::string, {}, StringForm::decoded, line, column};
        if (!readString(token)) break;
        tokens.push_back(std::move(token));
      } else if (isWordCharacter(c)) {
        const std::size_t start = at_;
        while (at_ < text_.size() && isWordCharacter(text_[at_])) ++at_;
        tokens.push_back(Token{TokenKind::word, std::string(text_.substr(start, at_ - start)), {}, line, column});
      } else {
        tokens.push_back(Token{TokenKind::punctuation, std::string(1, c), {}, line, column});
        advance();
      }
    }
    return tokens;
  }

 private:
  std::uint32_t column() const { return static_cast<std::uint32_t>(at_ - lineStart_ + 1); }
  bool startsWith(std::string_view s) const { return text_.substr(at_).starts_with(s); }

  void advance() {
    if (text_[at_] == '\n') {
      ++line_;
      lineStart_ = at_ + 1;
    }
    ++at_;
  }

  void problem(ProblemKind kind, std::uint32_t line, std::uint32_t column, std::string reason) {
    read_.problems.push_back(Problem{kind, std::string(path_), line, column, std::move(reason), {}});
  }

  // Moves past white space and comments; false at the end of the text, or at a block comment
  // that never ends.
  bool skipSpaceAndComments() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        advance();
      } else if (startsWith("//")) {
        while (at_ < text_.size() && text_[at_] != '\n') advance();
      } else if (startsWith("/*")) {
        if (!skipBlockComment()) return false;
      } else {
        return true;
      }
    }
    return false;
  }

  // Swift's block comments nest: "/* a /* b */ c */" is one comment.
  bool skipBlockComment() {
    const std::uint32_t line = line_;
    const std::uint32_t column = this->column();
    std::size_t depth = 0;
    while (at_ < text_.size()) {
      if (startsWith("/*")) {
        ++depth;
        at_ += 2;
      } else if (startsWith("*/")) {
        at_ += 2;
        if (--depth == 0) return true;
      } else {
        advance();
      }
    }
    problem(ProblemKind::unterminated, line, column, "a block comment that never ends");
    return false;
  }

  // The number of '#' before a '"' at the reading point: 0 when it starts no raw string.
  std::size_t rawStringHashes() const {
    std::size_t hashes = 0;
    while (at_ + hashes < text_.size() && text_[at_ + hashes] == '#') ++hashes;
    return at_ + hashes < text_.size() && text_[at_ + hashes] == '"' ? hashes : 0;
  }

  // Reads the literal at the reading point into token; false when it never ends, which ends
  // the reading too (the rest of the text is inside it).
  bool readString(Token& token) {
    const std::size_t hashes = rawStringHashes();
    at_ += hashes;
    const std::string closing = "\"" + std::string(hashes, '#');
    if (startsWith("\"\"\"")) return skipMultiLineString(token, "\"\"" + closing);
    ++at_;
    while (at_ < text_.size() && text_[at_] != '\n') {
      if (startsWith(closing)) {
        at_ += closing.size();
        return true;
      }
      if (text_[at_] == '\\' && text_.substr(at_ + 1).starts_with(std::string(hashes, '#'))) {
        at_ += 1 + hashes;
        if (!readEscape(token)) return false;
        continue;
      }
      token.text.push_back(text_[at_]);
      ++at_;
    }
    problem(ProblemKind::unterminated, token.line, token.column, "a string literal that does not end on its line");
    return false;
  }

  bool skipMultiLineString(Token& token, const std::string& closing) {
    at_ += 3;
    token.form = StringForm::unsupported;
    while (at_ < text_.size()) {
      if (text_[at_] == '\\') {
        advance();
        if (at_ < text_.size()) advance();
      } else if (startsWith(closing)) {
        at_ += closing.size();
        return true;
      } else {
        advance();
      }
    }
    problem(ProblemKind::unterminated, token.line, token.column, "a multi-line string literal that never ends");
    return false;
  }

  // After the backslash (and a raw string's hashes): one escape, decoded into token.
  bool readEscape(Token& token) {
    if (at_ >= text_.size()) return true;
    const char c = text_[at_];
    const char* simple = nullptr;
    switch (c) {
      case '0':
        simple = "\0";
        break;
      case '\\':
        simple = "\\";
        break;
      case 't':
        simple = "\t";
        break;
      case 'n':
        simple = "\n";
        break;
      case 'r':
        simple = "\r";
        break;
      case '"':
        simple = "\"";
        break;
      case '\'':
        simple = "'";
        break;
      default:
        break;
    }
    if (simple) {
      token.text.push_back(*simple);
      ++at_;
      return true;
    }
    if (c == 'u' && startsWith("u{")) return readUnicodeEscape(token);
    if (c == '(') {
      token.form = StringForm::interpolated;
      return skipInterpolation(token);
    }
    token.form = StringForm::unsupported;
    return true;
  }

  bool readUnicodeEscape(Token& token) {
    const std::size_t close = text_.find('}', at_);
    std::uint32_t code = 0;
    bool valid = close != std::string_view::npos && close > at_ + 2 && close <= at_ + 10;
    for (std::size_t i = at_ + 2; valid && i < close; ++i) {
      const char h = text_[i];
      const int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
      valid = digit >= 0;
      code = code * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      token.form = StringForm::unsupported;
      ++at_;
      return true;
    }
    appendUtf8(token.text, code);
    at_ = close + 1;
    return true;
  }

  // "\(expression)": skipped to its closing parenthesis, strings inside it included.
  bool skipInterpolation(Token& token) {
    std::size_t depth = 0;
    while (skipSpaceAndComments()) {
      const char c = text_[at_];
      if (c == '"' || (c == '#' && rawStringHashes() > 0)) {
        Token inner{TokenKind::string, {}, StringForm::decoded, line_, column()};
        if (!readString(inner)) return false;
        continue;
      }
      advance();
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return true;
    }
    problem(ProblemKind::unterminated, token.line, token.column, "an interpolation that never ends");
    return false;
  }

  std::string_view path_;
  std::string_view text_;
  PackagePathDependencies& read_;
  std::size_t at_ = 0;
  std::size_t lineStart_ = 0;
  std::uint32_t line_ = 1;
};

bool isPunctuation(const Token& token, char c) {
  return token.kind == TokenKind::punctuation && token.text.size() == 1 && token.text[0] == c;
}

bool opens(const Token& token) {
  return isPunctuation(token, '(') || isPunctuation(token, '[') || isPunctuation(token, '{');
}
bool closes(const Token& token) {
  return isPunctuation(token, ')') || isPunctuation(token, ']') || isPunctuation(token, '}');
}

// The arguments of the .package( call whose "(" is at open: each path: argument becomes a
// dependency or a problem. Returns the index after the call.
std::size_t readPackageCall(const std::vector<Token>& tokens, std::size_t open, std::string_view path,
                            PackagePathDependencies& read) {
  std::size_t depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (opens(tokens[i])) ++depth;
    if (closes(tokens[i]) && --depth == 0) return i + 1;
    const bool argumentStart = depth == 1 && (isPunctuation(tokens[i - 1], '(') || isPunctuation(tokens[i - 1], ','));
    if (!argumentStart || tokens[i].kind != TokenKind::word || tokens[i].text != "path" || i + 2 >= tokens.size() ||
        !isPunctuation(tokens[i + 1], ':')) {
      continue;
    }
    const Token& value = tokens[i + 2];
    const bool alone =
        i + 3 < tokens.size() && (isPunctuation(tokens[i + 3], ',') || isPunctuation(tokens[i + 3], ')'));
    if (value.kind == TokenKind::string && alone && value.form == StringForm::decoded) {
      read.dependencies.push_back(PackagePathDependency{value.text, value.line, value.column});
    } else if (value.kind == TokenKind::string && alone && value.form == StringForm::unsupported) {
      read.problems.push_back(Problem{ProblemKind::unsupportedString,
                                      std::string(path),
                                      value.line,
                                      value.column,
                                      "a multi-line string or an escape that is not read",
                                      {}});
    } else {
      read.problems.push_back(Problem{ProblemKind::notStringLiteral,
                                      std::string(path),
                                      value.line,
                                      value.column,
                                      "the path is not a string literal",
                                      {}});
    }
  }
  return tokens.size();
}

}  // namespace

PackagePathDependencies readPackagePathDependencies(std::string_view manifestPath, std::string_view text) {
  PackagePathDependencies read;
  if (text.size() > kPackageManifestMaxBytes) {
    read.problems.push_back(Problem{ProblemKind::tooLarge,
                                    std::string(manifestPath),
                                    0,
                                    0,
                                    "larger than " + std::to_string(kPackageManifestMaxBytes) + " bytes",
                                    {}});
    return read;
  }
  const std::vector<Token> tokens = Lexer(manifestPath, text, read).tokens();
  std::size_t i = 0;
  while (i + 2 < tokens.size()) {
    if (isPunctuation(tokens[i], '.') && tokens[i + 1].kind == TokenKind::word && tokens[i + 1].text == "package" &&
        isPunctuation(tokens[i + 2], '(')) {
      i = readPackageCall(tokens, i + 2, manifestPath, read);
    } else {
      ++i;
    }
  }
  return read;
}

std::vector<std::string> resolvedDependencyPaths(const PackagePathDependencies& read, std::string_view packageFolder) {
  std::vector<std::string> paths;
  paths.reserve(read.dependencies.size());
  for (const PackagePathDependency& dependency : read.dependencies) {
    paths.push_back(resolvedPath(packageFolder, dependency.path));
  }
  return paths;
}

}  // namespace formats
