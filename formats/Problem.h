// The one shape of a problem the readers of formats/ report: what went wrong, in which file,
// where, and why, kept as fields until a front end formats them.
#pragma once

#include <cstdint>
#include <string>

namespace formats {

enum class ProblemKind {
  // Any reader.
  tooLarge,    // the text is longer than the reader's bound
  unreadable,  // the file could not be read; reason says why
  // The workspace document.
  malformedXml,         // expat's error; reason is expat's text
  documentTypeRefused,  // a DOCTYPE or entity declaration: a workspace never has one
  tooDeep,              // elements nested past the bound
  attributeTooLong,     // an attribute value past the bound
  notAWorkspace,        // the root element is not <Workspace>
  // The .xcconfig chain.
  missingInclude,  // a required #include could not be read; reason says why
  includeCycle,    // an #include of a file already being read: reported, not followed
  tooManyFiles,    // the chain names more files than the bound
  malformedLine,   // a line that is neither a setting, an #include nor a comment
  // The package manifest.
  notStringLiteral,   // .package(path:) given an expression, or an interpolated string
  unsupportedString,  // a multi-line string or an escape the reader does not decode
  unterminated,       // a string or block comment that runs to the end of the text
};

struct Problem {
  ProblemKind kind;
  std::string path;        // the file the problem is in
  std::uint32_t line = 0;  // 1-based; 0 when the problem has no place in a text
  std::uint32_t column = 0;
  std::string reason;  // a short human text; the kind is what code looks at
  std::string named;   // the file an #include names, for the chain's include problems
};

}  // namespace formats
