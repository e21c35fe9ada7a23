#include "formats/Workspace.h"

#include <expat.h>

#include <cstring>
#include <memory>

#include "formats/ResolvedPath.h"
#include "platform/PathUtilities.h"

namespace formats {
namespace {

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

LocationKind locationKindNamed(std::string_view kind) {
  if (kind == "group") return LocationKind::group;
  if (kind == "container") return LocationKind::container;
  if (kind == "absolute") return LocationKind::absolute;
  if (kind == "self") return LocationKind::self;
  if (kind == "developer") return LocationKind::developer;
  return LocationKind::unknown;
}

std::string withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// One pass of expat over the document, building the groups and file references as their
// elements open.
class WorkspaceReader {
 public:
  WorkspaceReader(std::string_view workspacePackage, WorkspaceDocument& document)
      : package_(resolvedPath("", workspacePackage)),
        folder_(platform::stringByDeletingLastPathComponent(package_)),
        selfBase_(platform::isProjectPackagePath(platform::lastPathComponent(folder_)) ? folder_ : package_),
        documentPath_(platform::stringByAppendingPathComponent(package_, kWorkspaceContentsName)),
        document_(document) {}

  void read(std::string_view text) {
    if (text.size() > kWorkspaceMaxBytes) {
      document_.problem = Problem{ProblemKind::tooLarge,
                                  documentPath_,
                                  0,
                                  0,
                                  "larger than " + std::to_string(kWorkspaceMaxBytes) + " bytes",
                                  {}};
      return;
    }
    ParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) {
      document_.problem = Problem{ProblemKind::unreadable, documentPath_, 0, 0, "out of memory", {}};
      return;
    }
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &WorkspaceReader::startElement, &WorkspaceReader::endElement);
    // Refusing the document type stops the parser before any entity is declared; the entity
    // handler and the refusal of parameter entities are there should a declaration still
    // reach the parser.
    XML_SetStartDoctypeDeclHandler(parser_, &WorkspaceReader::startDoctype);
    XML_SetEntityDeclHandler(parser_, &WorkspaceReader::entityDeclaration);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

    const XML_Status status = XML_Parse(parser_, text.data(), static_cast<int>(text.size()), XML_TRUE);
    if (status != XML_STATUS_OK && !document_.problem) {
      document_.problem = Problem{ProblemKind::malformedXml,
                                  documentPath_,
                                  currentLine(),
                                  currentColumn(),
                                  XML_ErrorString(XML_GetErrorCode(parser_)),
                                  {}};
    }
    if (!document_.problem && !sawRoot_) {
      document_.problem = Problem{ProblemKind::notAWorkspace, documentPath_, 0, 0, "no <Workspace> element", {}};
    }
    if (document_.problem) {
      document_.groups.clear();
      document_.fileRefs.clear();
    }
  }

 private:
  static void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<WorkspaceReader*>(data)->openElement(name, attributes);
  }
  static void XMLCALL endElement(void* data, const XML_Char*) { static_cast<WorkspaceReader*>(data)->closeElement(); }
  static void XMLCALL startDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<WorkspaceReader*>(data)->refuse(ProblemKind::documentTypeRefused,
                                                "a document type declaration is refused");
  }
  static void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                        const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<WorkspaceReader*>(data)->refuse(ProblemKind::documentTypeRefused, "an entity declaration is refused");
  }

  std::uint32_t currentLine() const { return static_cast<std::uint32_t>(XML_GetCurrentLineNumber(parser_)); }
  std::uint32_t currentColumn() const { return static_cast<std::uint32_t>(XML_GetCurrentColumnNumber(parser_)) + 1; }

  void refuse(ProblemKind kind, std::string reason) {
    if (document_.problem) return;
    document_.problem = Problem{kind, documentPath_, currentLine(), currentColumn(), std::move(reason), {}};
    XML_StopParser(parser_, XML_FALSE);
  }

  void openElement(std::string_view name, const XML_Char** attributes) {
    // Every element takes a place on the stack, so its end finds the group it opened, if any.
    openGroups_.push_back(std::nullopt);
    if (openGroups_.size() > kWorkspaceMaxDepth) {
      refuse(ProblemKind::tooDeep, "elements nested more than " + std::to_string(kWorkspaceMaxDepth) + " deep");
      return;
    }
    std::optional<std::string> location;
    std::optional<std::string> groupName;
    for (const XML_Char** attribute = attributes; attribute[0]; attribute += 2) {
      const std::size_t length = std::strlen(attribute[1]);
      if (length > kWorkspaceMaxAttribute) {
        refuse(ProblemKind::attributeTooLong,
               "an attribute longer than " + std::to_string(kWorkspaceMaxAttribute) + " bytes");
        return;
      }
      if (std::strcmp(attribute[0], "location") == 0) location.emplace(attribute[1], length);
      if (std::strcmp(attribute[0], "name") == 0) groupName.emplace(attribute[1], length);
    }
    if (openGroups_.size() == 1) {
      if (name != "Workspace") {
        refuse(ProblemKind::notAWorkspace, "the root element is <" + std::string(name) + ">, not <Workspace>");
        return;
      }
      sawRoot_ = true;
      return;
    }
    if ((name == "Group" || name == "FileRef") &&
        document_.groups.size() + document_.fileRefs.size() >= kWorkspaceMaxItems) {
      refuse(ProblemKind::tooLarge, "more than " + std::to_string(kWorkspaceMaxItems) + " groups and file references");
      return;
    }
    const std::optional<std::size_t> enclosing = innermostGroup();
    if (name == "Group") {
      openGroups_.back() = document_.groups.size();
      document_.groups.push_back(
          WorkspaceGroup{resolvedLocation(location, enclosing), std::move(groupName), enclosing, currentLine()});
    } else if (name == "FileRef") {
      WorkspaceFileRef ref;
      ref.location = resolvedLocation(location, enclosing);
      ref.isProjectPackage = platform::isProjectPackagePath(
          withoutTrailingSlashes(ref.location.path ? *ref.location.path : ref.location.relative));
      for (std::optional<std::size_t> group = enclosing; group; group = document_.groups[*group].parent) {
        ref.groups.insert(ref.groups.begin(), *group);
      }
      ref.line = currentLine();
      document_.fileRefs.push_back(std::move(ref));
    }
  }

  void closeElement() {
    if (!openGroups_.empty()) openGroups_.pop_back();
  }

  std::optional<std::size_t> innermostGroup() const {
    for (auto open = openGroups_.rbegin(); open != openGroups_.rend(); ++open) {
      if (*open) return *open;
    }
    return std::nullopt;
  }

  // The folder a group: location inside `group` is relative to. A group without a location
  // adds no folder of its own; one whose location names nothing leaves its contents nowhere.
  std::optional<std::string> groupFolder(std::optional<std::size_t> group) const {
    for (; group; group = document_.groups[*group].parent) {
      const WorkspaceLocation& location = document_.groups[*group].location;
      if (location.kind == LocationKind::missing) continue;
      return location.path;
    }
    return folder_;
  }

  WorkspaceLocation resolvedLocation(const std::optional<std::string>& attribute,
                                     std::optional<std::size_t> enclosing) const {
    WorkspaceLocation location;
    if (!attribute) {
      location.notCollected = NotCollected::missingLocation;
      return location;
    }
    location.location = *attribute;
    const std::size_t colon = attribute->find(':');
    if (colon == std::string::npos) {
      location.kind = LocationKind::unknown;
      location.relative = *attribute;
      location.notCollected = NotCollected::unknownKind;
      return location;
    }
    location.kindText = attribute->substr(0, colon);
    location.relative = attribute->substr(colon + 1);
    location.kind = locationKindNamed(location.kindText);
    switch (location.kind) {
      case LocationKind::group:
        if (const std::optional<std::string> folder = groupFolder(enclosing)) {
          location.path = resolvedPath(*folder, location.relative);
        } else {
          location.notCollected = NotCollected::groupNotCollected;
        }
        break;
      case LocationKind::container:
        location.path = resolvedPath(folder_, location.relative);
        break;
      case LocationKind::absolute:
        if (location.relative.starts_with('/')) {
          location.path = resolvedPath("/", location.relative);
        } else {
          location.notCollected = NotCollected::relativeAbsolute;
        }
        break;
      case LocationKind::self:
        // Older Xcode wrote the project's own name after "self:"; it names the project too.
        location.path =
            withoutTrailingSlashes(location.relative) == platform::lastPathComponent(selfBase_) && selfBase_ != package_
                ? selfBase_
                : resolvedPath(selfBase_, location.relative);
        break;
      case LocationKind::developer:
        location.notCollected = NotCollected::developerLocation;
        break;
      case LocationKind::unknown:
      case LocationKind::missing:
        location.notCollected = NotCollected::unknownKind;
        break;
    }
    return location;
  }

  const std::string package_;
  const std::string folder_;
  const std::string selfBase_;
  const std::string documentPath_;
  WorkspaceDocument& document_;
  XML_Parser parser_ = nullptr;
  std::vector<std::optional<std::size_t>> openGroups_;
  bool sawRoot_ = false;
};

}  // namespace

WorkspaceDocument readWorkspace(std::string_view workspacePackage, std::string_view text) {
  WorkspaceDocument document;
  WorkspaceReader(workspacePackage, document).read(text);
  return document;
}

}  // namespace formats
