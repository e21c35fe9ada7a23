#include "model/NodeReferences.h"

#include "model/PBXArchive.h"

void inflateList(const plist::PlistRef& objData, std::string_view key, PBXArchive& archive, NodeList& into) {
  const plist::PlistValue* list = objData ? objData->find(key) : nullptr;
  if (!list || !list->isArray()) return;
  archive.inflateObjects(*list, into);
}

std::shared_ptr<ProjectNode> inflateNode(const plist::PlistRef& objData, std::string_view key, PBXArchive& archive) {
  return archive.inflateObject(objData ? objData->find(key) : nullptr);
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
