/*
 * Turns the text of an "isa" value into a function that makes a node of the matching class. A
 * constant array pairs each name with one instance of a function template; classNamed copies the
 * array into a hash map on its first call and answers from that map from then on. The arena is
 * passed to the function found, not to the lookup, so one table serves every archive as well as
 * nodes on the heap. The node comes back default-constructed.
 */
#include "model/NodeRegistry.h"

#include <unordered_map>

#include "model/PBXAggregateTarget.h"
#include "model/PBXAppleScriptBuildPhase.h"
#include "model/PBXApplicationTarget.h"
#include "model/PBXBuildFile.h"
#include "model/PBXBuildPhase.h"
#include "model/PBXBuildRule.h"
#include "model/PBXBuildStyle.h"
#include "model/PBXContainerItemProxy.h"
#include "model/PBXCopyFilesBuildPhase.h"
#include "model/PBXDummyObject.h"
#include "model/PBXFileReference.h"
#include "model/PBXFileSystemSynchronizedExceptionSet.h"
#include "model/PBXFileSystemSynchronizedRootGroup.h"
#include "model/PBXGroup.h"
#include "model/PBXLegacyTarget.h"
#include "model/PBXNativeTarget.h"
#include "model/PBXProject.h"
#include "model/PBXReferenceProxy.h"
#include "model/PBXShellScriptBuildPhase.h"
#include "model/PBXTargetDependency.h"
#include "model/XCBuildConfiguration.h"
#include "model/XCConfigurationList.h"
#include "model/XCLocalSwiftPackageReference.h"
#include "model/XCRemoteSwiftPackageReference.h"
#include "model/XCSwiftPackageProductDependency.h"

namespace NodeRegistry {
namespace {

// Gives each class a plain function of the Factory type, whose address can stand in a constant
// table. Node must be a complete, default-constructible class derived from ProjectNode. The
// pointer converts to the base class on return but keeps its counts, so the last release still
// destroys a Node.
template <class Node>
std::shared_ptr<ProjectNode> make(NodeArena* arena) {
  // In an arena the node and its counts share one room. That room holds the arena until the last
  // shared or weak pointer to the node goes, so a node may outlive the archive's own hold.
  return makeNode<Node>(arena);
}

// The name views a string literal, which lives as long as the program, so the map can borrow it as
// its key without copying the text.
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
    {"PBXFileSystemSynchronizedBuildFileExceptionSet", &make<PBXFileSystemSynchronizedBuildFileExceptionSet>},
    {"PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet",
     &make<PBXFileSystemSynchronizedGroupBuildPhaseMembershipExceptionSet>},
    {"XCConfigurationList", &make<XCConfigurationList>},
    {"XCBuildConfiguration", &make<XCBuildConfiguration>},
    {"PBXTargetDependency", &make<PBXTargetDependency>},
    {"PBXContainerItemProxy", &make<PBXContainerItemProxy>},
    {"PBXReferenceProxy", &make<PBXReferenceProxy>},
    {"PBXBuildRule", &make<PBXBuildRule>},
    {"PBXShellScriptBuildPhase", &make<PBXShellScriptBuildPhase>},
    {"PBXCopyFilesBuildPhase", &make<PBXCopyFilesBuildPhase>},
    {"PBXJavaArchiveBuildPhase", &make<PBXJavaArchiveBuildPhase>},
    {"PBXAppleScriptBuildPhase", &make<PBXAppleScriptBuildPhase>},
    {"PBXAggregateTarget", &make<PBXAggregateTarget>},
    {"PBXLegacyTarget", &make<PBXLegacyTarget>},
    {"PBXToolTarget", &make<PBXToolTarget>},
    {"PBXLibraryTarget", &make<PBXLibraryTarget>},
    {"PBXBundleTarget", &make<PBXBundleTarget>},
    {"XCRemoteSwiftPackageReference", &make<XCRemoteSwiftPackageReference>},
    {"XCLocalSwiftPackageReference", &make<XCLocalSwiftPackageReference>},
    {"XCSwiftPackageProductDependency", &make<XCSwiftPackageProductDependency>},
};

}  // namespace

Factory classNamed(std::string_view name) {
  // The language runs this initializer once, even when several threads make the first call
  // together. After that the map is only read, so lookups need no lock.
  static const std::unordered_map<std::string_view, Factory> table = [] {
    std::unordered_map<std::string_view, Factory> byName;
    // emplace keeps the first entry for a key: a second row with the same name would be ignored
    // without an error.
    for (const Row& row : kRows) byName.emplace(row.name, row.factory);
    return byName;
  }();
  // The match is exact, including case: "PBXGroup" gives make<PBXGroup>, while "pbxgroup" gives
  // nullptr, which the caller must test for before calling the result.
  const auto found = table.find(name);
  return found == table.end() ? nullptr : found->second;
}

}  // namespace NodeRegistry
