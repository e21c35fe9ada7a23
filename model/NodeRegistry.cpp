#include "model/NodeRegistry.h"

#include <unordered_map>

#include "model/PBXApplicationTarget.h"
#include "model/PBXBuildFile.h"
#include "model/PBXBuildPhase.h"
#include "model/PBXBuildStyle.h"
#include "model/PBXDummyObject.h"
#include "model/PBXFileReference.h"
#include "model/PBXFileSystemSynchronizedRootGroup.h"
#include "model/PBXGroup.h"
#include "model/PBXNativeTarget.h"
#include "model/PBXProject.h"

namespace NodeRegistry {
namespace {

template <class Node>
std::shared_ptr<ProjectNode> make() {
  return std::make_shared<Node>();
}

struct Row {
  std::string_view name;
  Factory factory;
};

// Every node class under the "isa" value it stands for. A new class is one more row.
constexpr Row kRows[] = {
    {"PBXProject", &make<PBXProject>},
    {"PBXGroup", &make<PBXGroup>},
    {"PBXVariantGroup", &make<PBXVariantGroup>},
    {"PBXFileReference", &make<PBXFileReference>},
    {"PBXNativeTarget", &make<PBXNativeTarget>},
    {"PBXApplicationTarget", &make<PBXApplicationTarget>},
    {"PBXFrameworkTarget", &make<PBXFrameworkTarget>},
    {"PBXBuildPhase", &make<PBXBuildPhase>},
    {"PBXHeadersBuildPhase", &make<PBXHeadersBuildPhase>},
    {"PBXFrameworksBuildPhase", &make<PBXFrameworksBuildPhase>},
    {"PBXResourcesBuildPhase", &make<PBXResourcesBuildPhase>},
    {"PBXSourcesBuildPhase", &make<PBXSourcesBuildPhase>},
    {"PBXRezBuildPhase", &make<PBXRezBuildPhase>},
    {"PBXBuildFile", &make<PBXBuildFile>},
    {"PBXBuildStyle", &make<PBXBuildStyle>},
    {"PBXDummyObject", &make<PBXDummyObject>},
    {"PBXFolderReference", &make<PBXFolderReference>},
    {"PBXFrameworkReference", &make<PBXFrameworkReference>},
    {"PBXApplicationReference", &make<PBXApplicationReference>},
    {"PBXExecutableFileReference", &make<PBXExecutableFileReference>},
    {"PBXLibraryReference", &make<PBXLibraryReference>},
    {"PBXBundleReference", &make<PBXBundleReference>},
    {"PBXZipArchiveReference", &make<PBXZipArchiveReference>},
    {"XCVersionGroup", &make<XCVersionGroup>},
    {"PBXFileSystemSynchronizedRootGroup", &make<PBXFileSystemSynchronizedRootGroup>},
};

}  // namespace

Factory classNamed(std::string_view name) {
  static const std::unordered_map<std::string_view, Factory> table = [] {
    std::unordered_map<std::string_view, Factory> byName;
    for (const Row& row : kRows) byName.emplace(row.name, row.factory);
    return byName;
  }();
  const auto found = table.find(name);
  return found == table.end() ? nullptr : found->second;
}

}  // namespace NodeRegistry
