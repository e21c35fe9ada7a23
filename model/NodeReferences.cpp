#include "model/NodeReferences.h"

#include "model/PBXArchive.h"

namespace {

// Tells `node` the ID it was inflated from, when that ID is a string of objData's document.
void nameNode(ProjectNode* node, const plist::PlistRef& objData, const plist::PlistValue* objectID) {
  if (node && objectID && objectID->isString() && !node->objectID())
    node->nameObjectID(plist::share(objData, objectID));
}

}  // namespace

void inflateList(const plist::PlistRef& objData, std::string_view key, PBXArchive& archive, NodeList& into) {
  const plist::PlistValue* list = objData ? objData->find(key) : nullptr;
  if (!list || !list->isArray()) return;
  const std::size_t first = into.size();
  archive.inflateObjects(*list, into);
  // The archive gives a node for every element; should it ever leave one out, the nodes no
  // longer line up with the IDs, and none is named rather than some wrongly.
  if (into.size() - first != list->size()) return;
  for (std::size_t i = 0; i < list->size(); ++i) nameNode(into[first + i].get(), objData, &list->at(i));
}

std::shared_ptr<ProjectNode> inflateNode(const plist::PlistRef& objData, std::string_view key, PBXArchive& archive) {
  return inflateNodeAt(objData, objData ? objData->find(key) : nullptr, archive);
}

std::shared_ptr<ProjectNode> inflateNodeAt(const plist::PlistRef& objData, const plist::PlistValue* objectID,
                                           PBXArchive& archive) {
  std::shared_ptr<ProjectNode> node = archive.inflateObject(objectID);
  nameNode(node.get(), objData, objectID);
  return node;
}

std::shared_ptr<ProjectNode> inflatePresentNode(const plist::PlistRef& objData, std::string_view key,
                                                PBXArchive& archive) {
  const plist::PlistValue* objectID = objData ? objData->find(key) : nullptr;
  return objectID ? inflateNodeAt(objData, objectID, archive) : nullptr;
}

namespace {

// The work list of the teardown under way on this thread, if any. A plain pointer, so that
// nothing about it needs destroying at thread exit.
thread_local NodeList* pendingRelease = nullptr;

void drain(NodeList& pending) {
  pendingRelease = &pending;
  while (!pending.empty()) {
    std::shared_ptr<ProjectNode> node = std::move(pending.back());
    pending.pop_back();
    node.reset();  // may append the node's own references to `pending`
  }
  pendingRelease = nullptr;
}

}  // namespace

void releaseNode(std::shared_ptr<ProjectNode>& node) {
  if (!node) return;
  if (pendingRelease) {
    pendingRelease->push_back(std::move(node));
    return;
  }
  NodeList pending;
  pending.push_back(std::move(node));
  drain(pending);
}

void releaseNodes(NodeList& nodes) {
  if (nodes.empty()) return;
  if (pendingRelease) {
    for (auto& node : nodes) {
      if (node) pendingRelease->push_back(std::move(node));
    }
    nodes.clear();
    return;
  }
  NodeList pending = std::move(nodes);
  nodes.clear();
  drain(pending);
}
