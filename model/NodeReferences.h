// Resolving a node's references through the archive, and letting go of them at teardown.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/ProjectNode.h"
#include "plist/PropertyList.h"

using NodeList = std::vector<std::shared_ptr<ProjectNode>>;

// The node at index of list; nullptr outside 0 to size - 1.
inline std::shared_ptr<ProjectNode> nodeAt(const NodeList& list, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)];
}

// Appends the nodes for the object IDs listed under `key` of objData, in list order. A value
// that is no list inflates nothing.
void inflateList(const plist::PlistRef& objData, std::string_view key, PBXArchive& archive, NodeList& into);
// The node for the object ID under `key`; the archive is asked also when the key is absent.
std::shared_ptr<ProjectNode> inflateNode(const plist::PlistRef& objData, std::string_view key, PBXArchive& archive);
// The same for the ID value objectID of objData (nullptr when the key is absent), already
// looked up.
std::shared_ptr<ProjectNode> inflateNodeAt(const plist::PlistRef& objData, const plist::PlistValue* objectID,
                                           PBXArchive& archive);
// The same, but nullptr without asking the archive when objData has no `key`: for the keys
// that only newer files write, so that an older file gets no placeholder for them.
std::shared_ptr<ProjectNode> inflatePresentNode(const plist::PlistRef& objData, std::string_view key,
                                                PBXArchive& archive);
// Every inflated node learns the ID it was reached by (ProjectNode::objectID).

// Let go of referenced nodes without recursing into their teardown: a node whose last holder
// goes is destroyed from a work list, so tearing down a graph of any depth uses a bounded
// stack. Every node class that holds nodes calls these from its destructor.
void releaseNode(std::shared_ptr<ProjectNode>& node);
void releaseNodes(NodeList& nodes);
