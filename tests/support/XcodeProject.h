// The tests' one way to write project files: XcodeProject lays one out the way current Xcode
// writes it (24-hex-digit object IDs with a comment after each, "/* Begin X section */" blocks
// in class order, groups and file references with a "sourceTree" and no "refType", native
// targets with configuration lists whose build configurations hold the build settings);
// projectFileText wraps an objects table written by hand, for the shapes Xcode never writes
// (old classes, loops, missing objects, thousands of nested groups).
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// The text of a project file as Xcode writes one: its header, "archiveVersion", the
// "objects" table (`objects`, the entries between its braces) and "rootObject".
inline std::string projectFileText(std::string_view objects, std::string_view rootObject,
                                   std::string_view objectVersion = "77") {
  std::string text = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = ";
  text += objectVersion;
  text += ";\n\tobjects = {\n";
  text += objects;
  text += "\n\t};\n\trootObject = ";
  text += rootObject;
  text += ";\n}\n";
  return text;
}

// The objects table of a project whose root "R" has a main group over `levels` levels of two
// groups, each naming both of the next level's, ending in two files: walking it would list
// 2^levels paths.
inline std::string doublingGroupsObjects(int levels) {
  std::string objects =
      "R = {isa = PBXProject; mainGroup = M; };\nM = {isa = PBXGroup; children = (A0, B0); sourceTree = \"<group>\"; "
      "};\n";
  for (int i = 0; i < levels; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    for (const char* side : {"A", "B"}) {
      objects += side + n + " = {isa = PBXGroup; name = g" + n + "; sourceTree = \"<group>\"; children = (A" + next +
                 ", B" + next + "); };\n";
    }
  }
  const std::string last = std::to_string(levels);
  objects += "A" + last + " = {isa = PBXFileReference; path = a.c; sourceTree = \"<group>\"; };\n";
  objects += "B" + last + " = {isa = PBXFileReference; path = b.c; sourceTree = \"<group>\"; };\n";
  return objects;
}

class XcodeProject {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;

  explicit XcodeProject(std::string name) : name_(std::move(name)) {
    // These two take the first IDs, ending in 1 and 2, so the first object a caller adds ends in
    // 3.
    root_ = nextID();
    mainGroup_ = nextID();
  }

  // A group; `name` or `path` may be absent (Xcode writes only `path` when both agree).
  std::string group(std::optional<std::string> name, std::optional<std::string> path,
                    const std::vector<std::string>& children, const std::string& sourceTree = "<group>") {
    // The third part, the fields, starts empty; the comment text is the name, else the path, and
    // with neither the ID stands without a comment.
    Object object{"PBXGroup", name ? *name : path.value_or(""), {}};
    object.fields.emplace_back("children", list(children));
    if (name) object.fields.emplace_back("name", quoted(*name));
    if (path) object.fields.emplace_back("path", quoted(*path));
    object.fields.emplace_back("sourceTree", quoted(sourceTree));
    return add(std::move(object));
  }

  std::string file(const std::string& path, const std::string& sourceTree = "<group>",
                   const std::string& fileType = "sourcecode.c.c") {
    Object object{"PBXFileReference", path, {}};
    object.fields.emplace_back("lastKnownFileType", quoted(fileType));
    object.fields.emplace_back("path", quoted(path));
    object.fields.emplace_back("sourceTree", quoted(sourceTree));
    return add(std::move(object));
  }

  // A reference to another project package, as Xcode writes one dragged into the navigator.
  std::string subProject(const std::string& path) { return file(path, "<group>", "wrapper.pb-project"); }

  // Settings are written in the order given, repeated keys included. Values go through quoted()
  // but keys go in as they are, so a key that needs quotes must come already quoted.
  // `baseConfiguration` is the ID of a file reference, not a path.
  std::string configuration(const std::string& name, const Settings& settings,
                            const std::optional<std::string>& baseConfiguration = {}) {
    Object object{"XCBuildConfiguration", name, {}};
    if (baseConfiguration) object.fields.emplace_back("baseConfigurationReference", *baseConfiguration);
    std::string text = "{\n";
    for (const auto& [key, value] : settings) text += "\t\t\t\t" + key + " = " + quoted(value) + ";\n";
    object.fields.emplace_back("buildSettings", text + "\t\t\t}");
    object.fields.emplace_back("name", quoted(name));
    return add(std::move(object));
  }

  std::string configurationList(const std::vector<std::string>& configurations) {
    Object object{"XCConfigurationList", "Build configuration list", {}};
    object.fields.emplace_back("buildConfigurations", list(configurations));
    object.fields.emplace_back("defaultConfigurationIsVisible", "0");
    object.fields.emplace_back("defaultConfigurationName", "Release");
    return add(std::move(object));
  }

  // A target with Debug and Release configurations holding `settings`.
  std::string target(const std::string& name, const Settings& settings,
                     const std::optional<std::string>& productName = {}) {
    // Both configurations get the same settings but are separate objects. On a new builder Debug
    // ends in 3, Release in 4, their list in 5 and the target in 6.
    const std::string list = configurationList({configuration("Debug", settings), configuration("Release", settings)});
    Object object{"PBXNativeTarget", name, {}};
    object.fields.emplace_back("buildConfigurationList", list);
    object.fields.emplace_back("buildPhases", "(\n\t\t\t)");
    object.fields.emplace_back("name", quoted(name));
    object.fields.emplace_back("productName", quoted(productName.value_or(name)));
    object.fields.emplace_back("productType", quoted("com.apple.product-type.application"));
    const std::string id = add(std::move(object));
    // The project's "targets" list follows the order of these calls.
    targets_.push_back(id);
    return id;
  }

  // A local Swift package at `relativePath` from the project folder, in the project's
  // packageReferences.
  std::string localPackage(const std::string& relativePath) {
    Object object{"XCLocalSwiftPackageReference", "XCLocalSwiftPackageReference \"" + relativePath + "\"", {}};
    object.fields.emplace_back("relativePath", quoted(relativePath));
    const std::string id = add(std::move(object));
    packages_.push_back(id);
    return id;
  }

  void setMainGroupChildren(std::vector<std::string> children) { mainChildren_ = std::move(children); }
  // Without this call the project object has no "buildConfigurationList" field at all.
  void setProjectConfigurationList(std::string id) { projectConfigurationList_ = std::move(id); }

  std::string text() const {
    std::map<std::string, std::vector<std::pair<std::string, const Object*>>> sections;
    for (const auto& [id, object] : objects_) sections[object.isa].emplace_back(id, &object);
    Object root{"PBXProject", "Project object", {}};
    if (projectConfigurationList_) root.fields.emplace_back("buildConfigurationList", *projectConfigurationList_);
    root.fields.emplace_back("compatibilityVersion", quoted("Xcode 14.0"));
    root.fields.emplace_back("mainGroup", mainGroup_);
    if (!packages_.empty()) root.fields.emplace_back("packageReferences", list(packages_));
    root.fields.emplace_back("projectDirPath", quoted(""));
    root.fields.emplace_back("projectRoot", quoted(""));
    root.fields.emplace_back("targets", list(targets_));
    Object main{"PBXGroup", "", {}};
    main.fields.emplace_back("children", list(mainChildren_));
    main.fields.emplace_back("sourceTree", quoted("<group>"));
    sections["PBXProject"].emplace_back(root_, &root);
    sections["PBXGroup"].emplace_back(mainGroup_, &main);

    std::string out =
        "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = 56;\n\tobjects = {\n";
    for (auto& [isa, members] : sections) {
      std::sort(members.begin(), members.end());
      out += "\n/* Begin " + isa + " section */\n";
      for (const auto& [id, object] : members) {
        out += "\t\t" + id + comment(*object) + " = {\n\t\t\tisa = " + isa + ";\n";
        for (const auto& [key, value] : object->fields) out += "\t\t\t" + key + " = " + value + ";\n";
        out += "\t\t};\n";
      }
      out += "/* End " + isa + " section */\n";
    }
    out += "\t};\n\trootObject = " + root_ + " /* Project object */;\n}\n";
    return out;
  }

  // Writes folder/NAME.xcodeproj/project.pbxproj and returns the package's path.
  std::string writeInto(const std::string& folder) const {
    const std::filesystem::path package = std::filesystem::path(folder) / (name_ + ".xcodeproj");
    std::filesystem::create_directories(package);
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before the path is returned. An existing file is replaced.
    std::ofstream(package / "project.pbxproj", std::ios::binary) << text();
    return package.string();
  }

  // A string as the file holds it: bare when Xcode leaves it bare, quoted with escapes otherwise.
  static std::string quoted(const std::string& value) {
    // An empty value must become a pair of quotes, or nothing would stand between "=" and ";".
    bool bare = !value.empty();
    for (char c : value) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
      bare = bare && plain;
    }
    if (bare) return value;
    std::string out = "\"";
    for (char c : value) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += c;
      }
    }
    return out + "\"";
  }

 private:
  // Field values are kept in file syntax, already quoted or laid out as a list, and text() writes
  // them unchanged in this order, after "isa".
  struct Object {
    std::string isa;
    std::string comment;
    std::vector<std::pair<std::string, std::string>> fields;
  };

  std::string nextID() {
    // Eight fixed digits, sixteen from the counter and the closing null make 25.
    char id[25];
    std::snprintf(id, sizeof id, "A1B2C3D4%016llX", static_cast<unsigned long long>(++counter_));
    return id;
  }

  std::string add(Object object) {
    std::string id = nextID();
    objects_.emplace(id, std::move(object));
    return id;
  }

  std::string list(const std::vector<std::string>& ids) const {
    std::string out = "(\n";
    for (const std::string& id : ids) {
      auto it = objects_.find(id);
      // The comment is looked up now, so an ID that is not stored yet is listed without one.
      out += "\t\t\t\t" + id + (it != objects_.end() ? comment(it->second) : std::string()) + ",\n";
    }
    return out + "\t\t\t)";
  }

  static std::string comment(const Object& object) {
    std::string text;
    for (char c : object.comment) text += (c == '*' || c == '\n') ? '_' : c;
    return text.empty() ? std::string() : " /* " + text + " */";
  }

  std::string name_;
  unsigned long long counter_ = 0;
  std::string root_;
  std::string mainGroup_;
  std::vector<std::string> mainChildren_;
  std::vector<std::string> targets_;
  std::vector<std::string> packages_;
  std::optional<std::string> projectConfigurationList_;
  std::map<std::string, Object> objects_;
};

}  // namespace testsupport
